/*
 * Creates the card on first request and keeps its selection in step with the item's flag, even
 * when the flag was set before the card existed. The item deletes the card only when it was made
 * without a parent; otherwise the parent widget owns it.
 */
#include "Zeduv/History/HistoryCollectionViewItem.h"

#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/Interface/VLTooltipController.h"

namespace zeduv {

HistoryCollectionViewItem::~HistoryCollectionViewItem() {
    if (ownsCard_ && cardView_) delete cardView_.data();
}

HistoryCardView* HistoryCollectionViewItem::loadView(QWidget* parent) {
    if (!cardView_) {
        cardView_ = new HistoryCardView(parent);
        ownsCard_ = parent == nullptr;
        cardView_->setCardSelected(selected_);
    }
    return cardView_;
}

void HistoryCollectionViewItem::setSelected(bool selected) {
    selected_ = selected;
    if (cardView_) cardView_->setCardSelected(selected_);
}

void HistoryCollectionViewItem::prepareForReuse() {
    if (cardView_) VLTooltipController::shared().dismiss(cardView_);
}

}  // namespace zeduv
