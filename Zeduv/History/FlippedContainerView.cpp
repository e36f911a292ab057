/*
 * Holds one CardTextLabel inset by 15 at top and bottom. fitToWidth sizes the view to the label's
 * wrapped height plus both insets, and resizeEvent keeps the label filling the space between them.
 */
#include "Zeduv/History/FlippedContainerView.h"

#include "Zeduv/History/CardTextLabel.h"

namespace zeduv {

FlippedContainerView::FlippedContainerView(QWidget* parent) : QWidget(parent), label_(new CardTextLabel(this)) {}

void FlippedContainerView::fitToWidth(int width) {
    const int h = label_->heightForWidth(width) + 2 * inset;
    if (size() != QSize(width, h)) resize(width, h);
    label_->setGeometry(0, inset, width, h - 2 * inset);
}

void FlippedContainerView::resizeEvent(QResizeEvent*) { label_->setGeometry(0, inset, width(), height() - 2 * inset); }

}  // namespace zeduv
