// Drag and drop in the history strip: folder chips reordered along the folder bar, cards
// dropped on a folder chip or on the trash chip.
#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/History/FolderChipView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryDragTypes.h"
#include "kit/TranscriptionHistory.h"
#include "platform/core/Uuid.h"

#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPointer>
#include <QPropertyAnimation>

namespace zeduv {

bool HistoryWindowController::canDragFolderChip(int index) const {
    // Any index inside the current folder snapshot may start a drag. The same check guards the
    // snapshot indexing in folderDragData and folderDragBegan.
    return index >= 0 && index < int(foldersSnapshot_.size());
}

bool HistoryWindowController::canDragCard(int index) const {
    // While the trash is shown, no card starts a drag. Otherwise the index must lie within the
    // filtered entries.
    return !isTrashSelected_ && index >= 0 && index < int(filteredEntries_.size());
}

std::unique_ptr<QMimeData> HistoryWindowController::folderDragData(int index) const {
    // This returns null when the chip cannot be dragged. The payload carries the folder's id under
    // the folder-ID type, which validateFolderBarDrop uses to tell a chip reorder apart from a
    // card drop.
    if (!canDragFolderChip(index)) return nullptr;
    auto mime = std::make_unique<QMimeData>();
    mime->setData(HistoryDragTypes::folderID, QByteArray::fromStdString(foldersSnapshot_[std::size_t(index)].id));
    return mime;
}

std::unique_ptr<QMimeData> HistoryWindowController::cardDragData(int index) const {
    // The payload carries the entry's id under the entry-ID type, which acceptFolderBarDrop reads
    // back through uuidIn.
    if (!canDragCard(index)) return nullptr;
    auto mime = std::make_unique<QMimeData>();
    mime->setData(HistoryDragTypes::entryID, QByteArray::fromStdString(filteredEntries_[std::size_t(index)].id));
    return mime;
}

void HistoryWindowController::folderDragBegan(int index) {
    if (!canDragFolderChip(index)) return;
    // The dragged folder's id and the order before the drag are kept so that dragEnded can put the
    // chips back if no drop is accepted. Any acceptance left from an earlier drag is cleared.
    dragSourceID_ = foldersSnapshot_[std::size_t(index)].id;
    std::vector<std::string> order;
    for (const auto& f : foldersSnapshot_) order.push_back(f.id);
    dragOriginalOrder_ = order;
    dragDidAccept_ = false;
    showDropIndicator();
}

static std::optional<std::string> uuidIn(const QMimeData* mime, const char* type) {
    // A null payload or a missing type gives nullopt. Otherwise the id is passed through
    // Uuid::normalized.
    if (!mime || !mime->hasFormat(type)) return std::nullopt;
    return platform::core::Uuid::normalized(mime->data(type).toStdString());
}

bool HistoryWindowController::validateFolderBarDrop(const QMimeData* mime, std::optional<int> onItem, int gap,
                                                    bool fromThisProcess) {
    // Drags coming from other processes are always refused.
    if (!fromThisProcess || !mime) return false;
    const int n = int(foldersSnapshot_.size());
    // A card is valid only over a chip. The highlight moves only when the chip under the pointer
    // changes, so repeated moves over one chip do not redraw it. Over a gap, or past the last
    // chip, the highlight is cleared and the drop is refused.
    if (mime->hasFormat(HistoryDragTypes::entryID)) {
        if (onItem && *onItem < n) {
            if (entryDropTargetIndex_ != onItem) {
                applyEntryDropHighlight(entryDropTargetIndex_, false);
                entryDropTargetIndex_ = onItem;
                applyEntryDropHighlight(onItem, true);
            }
            return true;
        }
        applyEntryDropHighlight(entryDropTargetIndex_, false);
        entryDropTargetIndex_.reset();
        return false;
    }
    if (!mime->hasFormat(HistoryDragTypes::folderID)) return false;
    // A folder drag with no recorded source, or whose source has left the snapshot, is accepted
    // without reordering.
    if (!dragSourceID_) return true;
    std::optional<int> s;
    for (int i = 0; i < n; ++i)
        if (foldersSnapshot_[std::size_t(i)].id == *dragSourceID_) s = i;
    if (!s) return true;
    const int t = int(kit::HistoryStripRules::reorderTarget(std::size_t(*s), gap, std::size_t(n)));
    // When the target equals the current index, nothing moves; the indicator is only placed at the
    // chip again.
    if (t == *s) {
        showDropIndicator();
        return true;
    }
    // The snapshot is reordered live as the pointer moves, so each later validation starts from
    // the new order. For example, with A B C D, moving index 1 to target 3 erases B and inserts it
    // at 3, giving A C D B.
    const kit::Folder moved = foldersSnapshot_[std::size_t(*s)];
    foldersSnapshot_.erase(foldersSnapshot_.begin() + *s);
    foldersSnapshot_.insert(foldersSnapshot_.begin() + t, moved);
    // The selected chip follows the selected folder to its new index. This only happens when a
    // chip is selected, so it stays empty while the trash is shown.
    if (selectedChip_) {
        for (int i = 0; i < n; ++i)
            if (selectedFolderID_ && foldersSnapshot_[std::size_t(i)].id == *selectedFolderID_) selectedChip_ = i;
    }
    // The indicator is re-placed from the moved item's rect once the bar reports the move. The
    // QPointer skips this if the controller is gone by then.
    QPointer<HistoryWindowController> self(this);
    if (folderBar_)
        folderBar_->moveItem(*s, t, [self] {
            if (self) self->showDropIndicator();
        });
    return true;
}

bool HistoryWindowController::acceptFolderBarDrop(const QMimeData* mime, std::optional<int> onItem, bool fromThisProcess) {
    if (!fromThisProcess || !mime) return false;
    // For a card dropped on a chip, the entry is moved into that folder in the store. The reload
    // is queued so it runs after this drop handler returns, and it is skipped if the controller
    // has been destroyed.
    if (auto entryID = uuidIn(mime, HistoryDragTypes::entryID)) {
        if (!onItem || *onItem >= int(foldersSnapshot_.size())) return false;
        history_.moveEntry(*entryID, foldersSnapshot_[std::size_t(*onItem)].id);
        applyEntryDropHighlight(entryDropTargetIndex_, false);
        entryDropTargetIndex_.reset();
        QPointer<HistoryWindowController> self(this);
        QMetaObject::invokeMethod(
            this, [self] {
                if (self) self->reloadCardsCollection();
            },
            Qt::QueuedConnection);
        return true;
    }
    if (mime->hasFormat(HistoryDragTypes::folderID)) {
        std::vector<std::string> order;
        // The snapshot already holds the order built during validation, so it is written to the
        // store as it stands. Setting dragDidAccept_ stops dragEnded from reverting it.
        for (const auto& f : foldersSnapshot_) order.push_back(f.id);
        history_.reorderFolders(order);
        dragDidAccept_ = true;
        return true;
    }
    return false;
}

void HistoryWindowController::dragEnded(bool fromFolderBar) {
    // Any card-drop highlight is cleared for every drag; the rest of this function applies only to
    // folder-bar drags.
    applyEntryDropHighlight(entryDropTargetIndex_, false);
    entryDropTargetIndex_.reset();
    if (!fromFolderBar) return;
    hideDropIndicator();
    // If the drop was not accepted and the order changed, the snapshot is rebuilt in the order
    // saved at drag start. The bar is then reloaded, and the selected folder's chip is selected
    // again unless the trash is shown. Ids no longer present are skipped.
    if (!dragDidAccept_ && dragOriginalOrder_) {
        std::vector<std::string> current;
        for (const auto& f : foldersSnapshot_) current.push_back(f.id);
        if (current != *dragOriginalOrder_) {
            std::vector<kit::Folder> rebuilt;
            for (const auto& id : *dragOriginalOrder_)
                for (const auto& f : foldersSnapshot_)
                    if (f.id == id) rebuilt.push_back(f);
            foldersSnapshot_ = rebuilt;
            if (folderBar_) folderBar_->reloadData();
            std::optional<int> k;
            for (std::size_t i = 0; i < foldersSnapshot_.size(); ++i)
                if (selectedFolderID_ && foldersSnapshot_[i].id == *selectedFolderID_) k = int(i);
            if (k && !isTrashSelected_) selectChip(k);
        }
    }
    // All drag state is reset so the next drag starts fresh.
    dragSourceID_.reset();
    dragOriginalOrder_.reset();
    dragDidAccept_ = false;
}

void HistoryWindowController::applyEntryDropHighlight(std::optional<int> index, bool isTarget) {
    // A missing or out-of-range index is ignored, so callers may pass a stale
    // entryDropTargetIndex_ unchecked. The chip is redrawn only when its flag actually changes.
    if (!index || *index < 0 || *index >= int(foldersSnapshot_.size()) || !folderBar_) return;
    auto* chip = dynamic_cast<FolderChipView*>(folderBar_->itemWidget(*index));
    if (!chip || chip->isDropTarget == isTarget) return;
    chip->isDropTarget = isTarget;
    chip->updateSelectionAppearance();
}

void HistoryWindowController::showDropIndicator() {
    // The indicator is a 3-pixel bar placed 5 pixels left of the dragged chip's current slot,
    // inset 4 pixels top and bottom, in the bar's visible coordinates. For example, a chip at x
    // 120 and height 28 with a scroll of 40 gives a bar at x 75 with height 20. The indicator is
    // hidden when the source folder is not found.
    if (!dropIndicator_ || !folderBar_) return;
    std::optional<int> k;
    for (std::size_t i = 0; i < foldersSnapshot_.size(); ++i)
        if (dragSourceID_ && foldersSnapshot_[i].id == *dragSourceID_) k = int(i);
    if (!k) {
        dropIndicator_->hide();
        return;
    }
    const QRect f = folderBar_->itemRect(*k).translated(-folderBar_->scrollOffset(), 0);
    const QRect target(f.x() - 5, f.y() + 4, 3, f.height() - 8);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(dropIndicator_->graphicsEffect());
    if (dropIndicator_->isHidden() || (effect && effect->opacity() < 1)) {
        // Hidden or fading: in place at once.
        if (effect) effect->setOpacity(1);
        dropIndicator_->setGeometry(target);
        dropIndicator_->show();
        dropIndicator_->raise();
        return;
    }
    // When the indicator is already visible and opaque, it glides to the new place over 160 ms.
    // The animation is parented to the indicator and deletes itself when stopped.
    auto* glide = new QPropertyAnimation(dropIndicator_, "geometry", dropIndicator_);
    glide->setDuration(160);
    glide->setEndValue(target);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void HistoryWindowController::hideDropIndicator() {
    // The indicator fades out over 180 ms and is hidden only if its opacity has reached zero when
    // the fade finishes. The opacity effect is created once and kept; showDropIndicator reads it
    // to detect a fading indicator.
    if (!dropIndicator_ || dropIndicator_->isHidden()) return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(dropIndicator_->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(dropIndicator_);
        dropIndicator_->setGraphicsEffect(effect);
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", dropIndicator_);
    fade->setDuration(180);
    fade->setEndValue(0.0);
    QPointer<QWidget> indicator = dropIndicator_.data();
    QObject::connect(fade, &QAbstractAnimation::finished, dropIndicator_, [indicator, effect] {
        if (indicator && effect->opacity() <= 0) indicator->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace zeduv
