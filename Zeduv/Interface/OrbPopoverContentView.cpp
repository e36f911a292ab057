#include "Zeduv/Interface/OrbPopoverContentView.h"

#include <QMouseEvent>

namespace zeduv {

OrbPopoverContentView::OrbPopoverContentView(QWidget* parent) : QWidget(parent) {}

void OrbPopoverContentView::mousePressEvent(QMouseEvent* event) {
    // Outside the card and tail nothing here answers.
    if (!hits(event->position().toPoint())) event->ignore();
    else event->accept();
}

}  // namespace zeduv
