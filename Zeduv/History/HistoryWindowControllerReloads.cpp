// Reloading the history strip from the store: the cards of the folder, trash or search shown,
// the empty state, the trash chip's count and the empty-trash button.
#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryEmptyStateView.h"
#include "Zeduv/History/TrashChipView.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLPillField.h"
#include "kit/TranscriptionHistory.h"

#include <QLineEdit>

namespace zeduv {

void HistoryWindowController::reloadCardsCollection() {
    const std::string query = searchField_ ? searchField_->textField->text().toStdString() : std::string();
    if (isTrashSelected_) {
        // filteredEntries_ must be set before reloadData, since makeCard and cardForEntry index
        // into it.
        filteredEntries_ = history_.searchDeleted(query);
    } else {
        std::optional<std::string> folder;
        // A folder filter is passed only for a real folder. The All folder, or a stale ID,
        // searches every entry.
        if (!allEntriesShown()) folder = selectedFolderID_;
        filteredEntries_ = history_.search(query, folder);
    }
    if (collectionView_) collectionView_->reloadData();
    updateEmptyState(query);
    updateTrashChipCount();
    updateEmptyTrashButton();
    refreshKeyboardHints();
}

void HistoryWindowController::searchChanged() {
    reloadFolderBar();
    reloadCardsCollection();
    // Each search change leaves the first card selected, or nothing when no entry matches.
    if (!filteredEntries_.empty()) selectCard(0);
}

void HistoryWindowController::updateEmptyState(const std::string& query) {
    if (!emptyStateView_) return;
    if (!filteredEntries_.empty()) {
        emptyStateView_->hide();
        return;
    }
    // Checked in order: trash, then a non-empty query, then a selected non-All folder, and
    // otherwise first run. For example, the All folder with no query shows FirstRun.
    if (isTrashSelected_) {
        emptyStateView_->configure(HistoryEmptyStateView::EmptyTrash{});
    } else if (!query.empty()) {
        emptyStateView_->configure(HistoryEmptyStateView::NoResults{query});
    } else {
        const kit::Folder* shown = nullptr;
        for (const auto& f : foldersSnapshot_)
            if (selectedFolderID_ && f.id == *selectedFolderID_ && !f.isAllFolder) shown = &f;
        if (shown)
            emptyStateView_->configure(HistoryEmptyStateView::EmptyFolder{shown->name, shown->hue});
        else
            emptyStateView_->configure(HistoryEmptyStateView::FirstRun{});
    }
    emptyStateView_->show();
    // The empty state is raised over the collection, and the hint strip after it so the hints stay
    // on top.
    emptyStateView_->raise();
    if (hintStrip_) hintStrip_->raise();
}

void HistoryWindowController::updateTrashChipCount() {
    // The count covers every deleted entry, whatever the current query.
    if (trashChip_) trashChip_->setCount((long long)history_.deletedEntries().size());
    layoutViews();
}

void HistoryWindowController::updateEmptyTrashButton() {
    if (!emptyTrashButton_) return;
    if (!isTrashSelected_) {
        emptyTrashButton_->hide();
        return;
    }
    const std::size_t n = history_.deletedEntries().size();
    emptyTrashButton_->setTitle(Lq("history.trash.empty.button.count", {std::to_string(n)}));
    // The title shows the count of every deleted entry, and the button is disabled at 0.
    emptyTrashButton_->setEnabled(n > 0);
    emptyTrashButton_->show();
    layoutViews();
}

}  // namespace zeduv
