// The history strip's trash, deletion and paste-back: trashing, restoring and deleting
// entries for ever with the confirmations they need, and pasting a card into the window that
// had the keyboard.
#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Audio/AudioPlayerService.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/TrashChipView.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/VLPillField.h"
#include "kit/TranscriptionHistory.h"
#include "platform/core/Logging.h"

#include <QLineEdit>
#include <QPointer>

namespace zeduv {

// Stops the player only when the entry has an audio URL and that URL is the one loaded now; an
// entry without audio, or another clip playing, leaves playback alone.
void HistoryWindowController::stopPlaybackIfPlaying(const kit::TranscriptionEntry& entry) {
    const auto url = history_.audioURL(entry);
    const auto& playing = audio().currentURL();
    if (url && playing && *url == *playing) audio().stop();
}

// Toggles trash mode. Entering sets the flag before reloading and clears any folder chip
// selection, then selects the first card if the reloaded list has one. Leaving only clears the
// flag and the chip and reloads, with no card selected afterwards.
void HistoryWindowController::trashChipClicked() {
    if (!isTrashSelected_) {
        isTrashSelected_ = true;
        trashChip_->setChipSelected(true);
        selectChip(std::nullopt);
        reloadCardsCollection();
        if (!filteredEntries_.empty()) selectCard(0);
    } else {
        isTrashSelected_ = false;
        trashChip_->setChipSelected(false);
        reloadCardsCollection();
    }
}

// Asks before emptying the trash, with the deleted-entry count in the message. Without a panel to
// attach the alert to, or with an empty trash, nothing happens.
void HistoryWindowController::emptyTrashRequested() {
    if (!panel_) return;
    const std::size_t n = history_.deletedEntries().size();
    if (n == 0) return;
    AlertRequest request;
    request.title = L("history.trash.empty.confirm.title");
    request.message = formatText(L("history.trash.empty.confirm.message"), {std::to_string(n)});
    request.buttons = {L("history.trash.empty.confirm.action"), L("alert.cancel")};
    // The guarded pointer lets the callback find out whether the controller was destroyed while
    // the alert was open. It acts only when the controller is still alive and the first button,
    // the destructive action, was chosen.
    QPointer<HistoryWindowController> self(this);
    alerts->present(panel_, request, [self](int response, const std::string&) {
        if (!self || response != AlertPresenter::firstButton) return;
        self->history_.emptyTrash();
        self->reloadFolderBar();
        self->reloadCardsCollection();
    });
}

// Reached from a card dropped on the trash chip. Playback of the matching entry is stopped first,
// then the entry is soft-deleted by id; an id that matches no entry still goes to softDelete.
void HistoryWindowController::handleDropToTrash(const std::string& entryID) {
    for (const auto& e : history_.allEntries())
        if (e.id == entryID) stopPlaybackIfPlaying(e);
    history_.softDelete(entryID);
    reloadFolderBar();
    reloadCardsCollection();
}

// Works on the index from selectedOrFirstIndex. In trash mode the delete is permanent and waits
// for confirmation, so the index travels with it and the selection moves only after the entry is
// gone.
void HistoryWindowController::deleteSelectedEntry() {
    if (filteredEntries_.empty()) return;
    const int index = selectedOrFirstIndex();
    // Taken as a copy, not a reference, because deleteEntry reloads filteredEntries_ and would
    // invalidate a reference into it.
    const kit::TranscriptionEntry entry = filteredEntries_[std::size_t(index)];
    if (isTrashSelected_) {
        confirmPermanentDelete(entry, index);
        return;
    }
    deleteEntry(entry);
    // Runs after the reload, so the old index is weighed against the new, shorter count. For
    // example, removing index 4 of 5 leaves 4 entries and lets the rule choose the neighbour.
    if (auto next = kit::HistoryStripRules::selectionAfterRemoval(std::size_t(index), filteredEntries_.size()))
        selectCard(int(*next), true);
}

// In trash mode this asks for a permanent delete and passes no selection to restore. Otherwise it
// stops playback, moves the entry to the trash and reloads both bars.
void HistoryWindowController::deleteEntry(const kit::TranscriptionEntry& entry) {
    if (isTrashSelected_) {
        confirmPermanentDelete(entry, std::nullopt);
        return;
    }
    stopPlaybackIfPlaying(entry);
    history_.softDelete(entry.id);
    reloadFolderBar();
    reloadCardsCollection();
}

void HistoryWindowController::confirmPermanentDelete(const kit::TranscriptionEntry& entry,
                                                     std::optional<int> restoreSelectionAt) {
    if (!panel_) return;
    AlertRequest request;
    request.title = L("history.trash.permanentDelete.confirm.title");
    request.message = L("history.trash.permanentDelete.confirm.message");
    request.buttons = {L("history.trash.permanentDelete.confirm.action"), L("alert.cancel")};
    QPointer<HistoryWindowController> self(this);
    // The entry is captured by value, so the callback still has it after filteredEntries_ has been
    // reloaded.
    alerts->present(panel_, request, [self, entry, restoreSelectionAt](int response, const std::string&) {
        if (!self || response != AlertPresenter::firstButton) return;
        self->stopPlaybackIfPlaying(entry);
        self->history_.permanentlyDelete(entry.id);
        self->reloadFolderBar();
        self->reloadCardsCollection();
        // Only callers that passed an index get a new selection, computed against the list as it
        // stands after the deletion.
        if (restoreSelectionAt)
            if (auto next = kit::HistoryStripRules::selectionAfterRemoval(std::size_t(*restoreSelectionAt),
                                                                          self->filteredEntries_.size()))
                self->selectCard(int(*next), true);
    });
}

// Takes the entry back out of the trash, stopping its audio first, then reloads the folder bar and
// the cards.
void HistoryWindowController::restoreEntry(const kit::TranscriptionEntry& entry) {
    stopPlaybackIfPlaying(entry);
    history_.restore(entry.id);
    reloadFolderBar();
    reloadCardsCollection();
}

void HistoryWindowController::pasteSelectedEntry() {
    if (filteredEntries_.empty()) return;
    const int index = selectedOrFirstIndex();
    pasteEntry(filteredEntries_[std::size_t(index)], std::nullopt);
}

// indexAt may find no card, or an index past the filtered list; both are ignored. The index is
// handed on so pasteEntry need not search for the card.
void HistoryWindowController::handleDoubleClick(QPoint contentPoint) {
    if (!collectionView_) return;
    const auto index = collectionView_->indexAt(contentPoint);
    if (!index || *index >= int(filteredEntries_.size())) return;
    pasteEntry(filteredEntries_[std::size_t(*index)], index);
}

// Uses the text the card currently shows when the card at the entry's position still holds this
// entry. Otherwise it uses entry.text. The window is then closed and the text pasted into the
// window that was active before.
void HistoryWindowController::pasteEntry(const kit::TranscriptionEntry& entry, std::optional<int> fromIndex) {
    // The text the entry's own card shows (raw after Down arrow); else the entry's text.
    std::string text = entry.text;
    std::optional<int> position = fromIndex;
    if (!position) {
        // The loop has no break, so if ids repeated, the last match would win.
        for (std::size_t i = 0; i < filteredEntries_.size(); ++i)
            if (filteredEntries_[i].id == entry.id) position = int(i);
    }
    // Checks that the card at that position really shows this entry's id, since cardView may
    // return another card or none.
    if (HistoryCardView* card = cardView(position); card && card->entry() && card->entry()->id == entry.id)
        if (auto shown = card->textPresentation()) text = shown->shownText();
    // The target is read before closeWindow runs.
    const auto target = previousWindow_;
    closeWindow();
    QPointer<HistoryWindowController> self(this);
    // Waits 50 ms after closing, activates the target, then waits a further 100 ms before pasting.
    // Each step checks that the controller still exists, so a destroyed controller ends the chain.
    KitTimers::current().singleShot(std::chrono::milliseconds(50), this, [self, target, text] {
        if (!self) return;
        if (!target) {
            // Nobody to paste into: the text waits on the clipboard.
            self->copyToClipboard(text);
            platform::core::Log::event(platform::core::Emoji::clipboard, "No window to paste into: the text is on the clipboard");
            return;
        }
        self->activateWindow(*target);
        KitTimers::current().singleShot(std::chrono::milliseconds(100), self, [self, text] {
            if (self) self->paste(text);
        });
    });
}

}  // namespace zeduv
