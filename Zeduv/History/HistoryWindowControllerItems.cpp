// The history strip's items: a folder chip or a card made for a position of its row, with
// the operations of the controller wired to it.
#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/History/FolderAddChipView.h"
#include "Zeduv/History/FolderChipView.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryCollectionViewItem.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Rewriting/FormattingService.h"
#include "kit/TranscriptionHistory.h"
#include "kit/Typography.h"

#include <QFontMetricsF>
#include <QPointer>

#include <map>

namespace zeduv {

namespace {

// Card items live as long as their card: the row drops cards with deleteLater.
std::map<const QObject*, std::unique_ptr<HistoryCollectionViewItem>>& cardItems() {
    static std::map<const QObject*, std::unique_ptr<HistoryCollectionViewItem>> items;
    return items;
}

}  // namespace

// The localized All name is used only for the All folder whose stored name is exactly "All". A
// renamed All folder, or an ordinary folder named "All", is shown as stored.
std::string HistoryWindowController::displayName(const kit::Folder& folder) const {
    if (folder.isAllFolder && folder.name == "All") return L("history.folders.all");
    return folder.name;
}

// Measures the display name in the same font makeChip measures with (11.5, weight 700) and leaves
// padding to HistoryStripRules. If the two fonts differ, chips are sized for text they do not
// show.
double HistoryWindowController::chipWidth(const kit::Folder& folder) const {
    const double text = QFontMetricsF(VLFont::display(11.5, 700)).horizontalAdvance(qs(displayName(folder)));
    return kit::HistoryStripRules::chipWidth(text);
}

// The row holds one more chip than foldersSnapshot_ has folders: any index at or past the folder
// count gets the add chip instead of a folder.
QWidget* HistoryWindowController::makeChip(int index) {
    if (index >= int(foldersSnapshot_.size())) return new FolderAddChipView;
    const kit::Folder& folder = foldersSnapshot_[std::size_t(index)];
    auto* chip = new FolderChipView;
    const double text = QFontMetricsF(VLFont::display(11.5, 700)).horizontalAdvance(qs(displayName(folder)));
    chip->folder = folder;
    // Delete is offered only while another folder would remain, so the last folder cannot be
    // removed from its chip.
    chip->canDelete = foldersSnapshot_.size() > 1;
    chip->setName(qs(displayName(folder)));
    // The tooltip carries the stored name, not the display name, and only when the rules say the
    // measured text needs one. Otherwise an empty string leaves no tooltip.
    PlainText::setToolTip(chip, kit::HistoryStripRules::chipNeedsTooltip(text) ? qs(folder.name) : QString());
    chip->updateColors();
    chip->updateSelectionAppearance();
    // A chip can outlive the controller, so each callback checks the QPointer and a late tap then
    // does nothing.
    QPointer<HistoryWindowController> self(this);
    chip->onRename = [self](const kit::Folder& f) {
        if (self) self->renameFolderTapped(f);
    };
    chip->onDelete = [self](const kit::Folder& f) {
        if (self) self->deleteFolderTapped(f);
    };
    chip->onSetDefault = [self](const kit::Folder& f) {
        if (self) self->setDefaultFolder(f);
    };
    chip->onChangeColor = [self](const kit::Folder& f, double hue) {
        if (self) self->changeColorTapped(f, hue);
    };
    return chip;
}

// Returns nullptr for an entry with no folder, and also when its folder ID matches nothing in the
// snapshot. Such a card then takes its hue from the entry ID and gets no badge.
const kit::Folder* HistoryWindowController::folderOf(const kit::TranscriptionEntry& entry) const {
    if (!entry.folderID) return nullptr;
    for (const auto& f : foldersSnapshot_)
        if (f.id == *entry.folderID) return &f;
    return nullptr;
}

// True with no selection, when the selected folder is the All folder, or when the selected ID is
// missing from the snapshot. A vanished folder therefore falls back to showing every entry.
bool HistoryWindowController::allEntriesShown() const {
    if (!selectedFolderID_) return true;
    for (const auto& f : foldersSnapshot_)
        if (f.id == *selectedFolderID_) return f.isAllFolder;
    return true;
}

// The index must be below filteredEntries_.size(). The item is owned by cardItems() under the
// card's address, and that entry is erased when the card is destroyed.
QWidget* HistoryWindowController::makeCard(int index) {
    const kit::TranscriptionEntry& entry = filteredEntries_[std::size_t(index)];
    auto owned = std::make_unique<HistoryCollectionViewItem>();
    HistoryCollectionViewItem* item = owned.get();
    HistoryCardView* card = item->loadView(collectionView_->viewport());
    cardItems()[card] = std::move(owned);
    QObject::connect(card, &QObject::destroyed, [card] { cardItems().erase(card); });

    const kit::Folder* folder = folderOf(entry);
    // A filed entry takes its folder's hue into the rules. An unfiled one passes no hue, leaving
    // cardHue only the entry ID.
    const double hue = kit::HistoryStripRules::cardHue(entry.id, folder ? std::optional(folder->hue) : std::nullopt);
    std::optional<kit::FolderBadge> badge;
    // The folder badge appears only where cards of several folders mix (the All view or trash).
    // Inside one folder it would repeat the selection.
    if (folder && (allEntriesShown() || isTrashSelected_)) badge = kit::FolderBadge{displayName(*folder), folder->hue};
    std::optional<HistoryCardView::TrashState> trash;
    if (isTrashSelected_ && entry.deletedAt) {
        const std::int64_t days = kit::TranscriptionHistory::trashRetentionDays();
        // A retention below one day is passed as no value, so 0 days does not reach the card as a
        // count.
        trash = HistoryCardView::TrashState{*entry.deletedAt, days >= 1 ? std::optional(days) : std::nullopt};
    }

    QPointer<HistoryWindowController> self(this);
    // Turns a member pointer into a guarded callback. For example, wrap(&deleteEntry) calls
    // self->deleteEntry(e) only while the controller still exists.
    auto wrap = [self](void (HistoryWindowController::*op)(const kit::TranscriptionEntry&)) {
        return [self, op](const kit::TranscriptionEntry& e) {
            if (self) (self.data()->*op)(e);
        };
    };
    // Paste is wrapped by hand because pasteEntry takes a second argument, here nullopt.
    item->onPaste = [self](const kit::TranscriptionEntry& e) {
        if (self) self->pasteEntry(e, std::nullopt);
    };
    item->onDelete = wrap(&HistoryWindowController::deleteEntry);
    item->onRetry = wrap(&HistoryWindowController::retryTranscription);
    item->onRetryFormatting = wrap(&HistoryWindowController::restyleEntry);
    item->onRestore = wrap(&HistoryWindowController::restoreEntry);
    // Flips the pin state held in the entry the card was given, writes it to the store, then
    // reloads so every card is rebuilt from the stored order.
    item->onTogglePin = [self](const kit::TranscriptionEntry& e) {
        if (!self) return;
        self->history_.setPinned(e.id, !e.isPinned);
        self->reloadCardsCollection();
    };
    item->onOpenFolder = [self](const std::string& id) {
        if (self) self->selectFolder(id);
    };
    card->setCardHue(hue);
    card->audioURL = history_.audioURL(entry);
    // The card holds copies of the item's callbacks, so both lead to the same guarded operations.
    card->onPaste = item->onPaste;
    card->onDelete = item->onDelete;
    card->onRetry = item->onRetry;
    card->onTogglePin = item->onTogglePin;
    card->onRestore = item->onRestore;
    card->onOpenFolder = item->onOpenFolder;
    card->onRetryFormatting = item->onRetryFormatting;
    card->activeStyleName = formattingService ? formattingService->stylesService().activeStyle().name : std::string();
    card->activeModelName = "Groq";
    card->currentEngineName = currentEngineDisplayName();
    card->setTrashState(trash);
    card->updateTrashAppearance();
    card->canRestyle = styleWanted();
    card->originalText = kit::Typography::normalizeDashes(entry.rawText ? *entry.rawText : entry.text);
    card->setEntry(entry);
    // Busy flags come from retryingIDs and restylingIDs. A card rebuilt by a reload during a run
    // therefore keeps its spinner.
    card->setRetrying(retryingIDs.count(entry.id) > 0);
    card->setRestyling(restylingIDs.count(entry.id) > 0);
    card->setFolderBadge(badge);
    card->setPinned(entry.isPinned);
    return card;
}

// Widgets not in cardItems(), such as chips, are ignored.
void HistoryWindowController::setCardSelected(QWidget* card, bool selected) {
    auto it = cardItems().find(card);
    if (it != cardItems().end()) it->second->setSelected(selected);
}

HistoryCardView* HistoryWindowController::cardView(std::optional<int> index) const {
    if (!collectionView_ || !index) return nullptr;
    // Returns nullptr when the widget at that index is not a HistoryCardView.
    return dynamic_cast<HistoryCardView*>(collectionView_->itemWidget(*index));
}

}  // namespace zeduv
