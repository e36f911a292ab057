// The history strip's folders: choosing one, and adding, renaming, recolouring, making the
// default and deleting them.
#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/History/FolderChipView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/TrashChipView.h"
#include "kit/TranscriptionHistory.h"

#include <QPointer>

namespace zeduv {

void HistoryWindowController::selectChip(std::optional<int> index) {
    // Passing through no selection first makes a repeat of the same index still count as a change
    // for the bar.
    selectedChip_ = index;
    if (folderBar_) {
        folderBar_->setSelectedIndex(std::nullopt);
        folderBar_->setSelectedIndex(index);
    }
}

void HistoryWindowController::reloadFolderBar() {
    // The selected folder is kept if it still exists; otherwise the selection falls back to the
    // all folder, then to the first folder, then to none. No chip is selected while the trash is
    // shown.
    foldersSnapshot_ = history_.allFolders();
    bool stays = false;
    if (selectedFolderID_)
        for (const auto& f : foldersSnapshot_) stays = stays || f.id == *selectedFolderID_;
    if (!stays) {
        selectedFolderID_.reset();
        for (const auto& f : foldersSnapshot_)
            if (f.isAllFolder) {
                selectedFolderID_ = f.id;
                break;
            }
        if (!selectedFolderID_ && !foldersSnapshot_.empty()) selectedFolderID_ = foldersSnapshot_.front().id;
    }
    if (folderBar_) folderBar_->reloadData();
    std::optional<int> k;
    for (std::size_t i = 0; i < foldersSnapshot_.size(); ++i)
        if (selectedFolderID_ && foldersSnapshot_[i].id == *selectedFolderID_) k = int(i);
    selectChip(isTrashSelected_ ? std::nullopt : k);
}

void HistoryWindowController::selectFolder(const std::string& folderID) {
    // Leaving the trash deselects the trash chip. Choosing the folder already selected, when not
    // coming from the trash, only re-applies the chip selection without reloading the cards.
    const bool wasTrash = isTrashSelected_;
    if (isTrashSelected_) {
        isTrashSelected_ = false;
        if (trashChip_) trashChip_->setChipSelected(false);
    }
    if (selectedFolderID_ == folderID && !wasTrash) {
        selectChip(selectedChip_);
        return;
    }
    // For a different folder, its cards are loaded and the first one is selected if there is any.
    selectedFolderID_ = folderID;
    reloadCardsCollection();
    if (!filteredEntries_.empty()) selectCard(0);
    for (std::size_t i = 0; i < foldersSnapshot_.size(); ++i)
        if (foldersSnapshot_[i].id == folderID) selectChip(int(i));
}

double HistoryWindowController::nextHueForNewFolder() const {
    std::vector<double> hues;
    // Hues are read from the store rather than from the snapshot.
    for (const auto& f : history_.allFolders()) hues.push_back(f.hue);
    return kit::HistoryStripRules::nextHueForNewFolder(hues);
}

void HistoryWindowController::addFolderTapped() {
    if (!panel_) return;
    AlertRequest request;
    request.title = L("history.folders.new.title");
    request.message = L("history.folders.new.message");
    request.buttons = {L("history.folders.new.create"), L("alert.cancel")};
    request.field = AlertRequest::Field{L("history.folders.new.placeholder"), {}, false};
    QPointer<HistoryWindowController> self(this);
    // Only the first button creates the folder, and a name that is empty after limitFolderName
    // does nothing. The new folder is selected before reloadFolderBar, so the reload keeps it
    // selected.
    alerts->present(panel_, request, [self](int response, const std::string& text) {
        if (!self || response != AlertPresenter::firstButton) return;
        const std::string name = kit::HistoryStripRules::limitFolderName(text);
        if (name.empty()) return;
        const kit::Folder folder = self->history_.createFolder(name, self->nextHueForNewFolder());
        self->selectedFolderID_ = folder.id;
        self->reloadFolderBar();
        self->reloadCardsCollection();
    });
}

void HistoryWindowController::renameFolderTapped(const kit::Folder& folder) {
    if (!panel_) return;
    AlertRequest request;
    request.title = L("history.folders.rename.title");
    request.message = L("history.folders.rename.message");
    request.buttons = {L("history.folders.rename.confirm"), L("alert.cancel")};
    request.field = AlertRequest::Field{L("history.folders.new.placeholder"), folder.name, true};
    QPointer<HistoryWindowController> self(this);
    // The folder is copied into the callback so the rename uses the values from when the alert
    // opened. An empty or unchanged name does nothing.
    alerts->present(panel_, request, [self, folder](int response, const std::string& text) {
        if (!self || response != AlertPresenter::firstButton) return;
        const std::string name = kit::HistoryStripRules::limitFolderName(text);
        if (name.empty() || name == folder.name) return;
        self->history_.renameFolder(folder.id, name);
        self->reloadFolderBar();
        self->reloadCardsCollection();
    });
}

void HistoryWindowController::changeColorTapped(const kit::Folder& folder, double hue) {
    // Only the recoloured chip is reloaded. If it is the selected chip, it is marked selected
    // again afterwards.
    history_.setFolderHue(folder.id, hue);
    foldersSnapshot_ = history_.allFolders();
    for (std::size_t k = 0; k < foldersSnapshot_.size(); ++k)
        if (foldersSnapshot_[k].id == folder.id && folderBar_) {
            folderBar_->reloadItem(int(k));
            if (selectedChip_ == int(k))
                if (auto* chip = dynamic_cast<FolderChipView*>(folderBar_->itemWidget(int(k)))) chip->setSelected(true);
        }
    reloadCardsCollection();
}

void HistoryWindowController::setDefaultFolder(const kit::Folder& folder) {
    // The store changes the default, then the bar and the cards are reloaded to show it.
    history_.setDefaultFolder(folder.id);
    reloadFolderBar();
    reloadCardsCollection();
}

void HistoryWindowController::deleteFolderTapped(const kit::Folder& folder) {
    // Nothing happens with fewer than two folders, so the last folder is never deleted. The
    // default folder cannot be deleted either; an informational alert is shown instead.
    if (!panel_ || foldersSnapshot_.size() < 2) return;
    QPointer<HistoryWindowController> self(this);
    if (folder.isDefault) {
        AlertRequest request;
        request.style = AlertRequest::Style::informational;
        request.title = L("history.folders.delete.defaultBlocked.title");
        request.message = formatText(L("history.folders.delete.defaultBlocked.message"), {displayName(folder)});
        request.buttons = {L("alert.ok")};
        alerts->present(panel_, request, [](int, const std::string&) {});
        return;
    }
    std::size_t live = 0;
    // Entries are counted across the whole store. With any present, the first button moves them to
    // the default folder, the third sends them to the trash with no target, and the second
    // cancels.
    for (const auto& e : history_.allEntries()) live += e.folderID && *e.folderID == folder.id;
    AlertRequest request;
    request.title = formatText(L("history.folders.delete.title"), {displayName(folder)});
    const std::string id = folder.id;
    if (live > 0) {
        const kit::Folder target = history_.defaultFolder();
        request.message = formatText(L("history.folders.delete.message"), {std::to_string(live)});
        request.buttons = {formatText(L("history.folders.delete.moveToDefault"), {displayName(target)}),
                           L("alert.cancel"), L("history.folders.delete.deleteContent.toTrash")};
        const std::string targetID = target.id;
        alerts->present(panel_, request, [self, id, targetID](int response, const std::string&) {
            if (!self) return;
            if (response == AlertPresenter::firstButton)
                self->history_.deleteFolder(id, targetID, true);
            else if (response == AlertPresenter::firstButton + 2)
                self->history_.deleteFolder(id, std::nullopt, true);
            else
                return;
            self->reloadFolderBar();
            self->reloadCardsCollection();
        });
        return;
    }
    // An empty folder only needs a plain confirmation before deletion.
    request.message = L("history.folders.delete.emptyMessage");
    request.buttons = {L("history.folders.delete.confirm"), L("alert.cancel")};
    alerts->present(panel_, request, [self, id](int response, const std::string&) {
        if (!self || response != AlertPresenter::firstButton) return;
        self->history_.deleteFolder(id, std::nullopt, true);
        self->reloadFolderBar();
        self->reloadCardsCollection();
    });
}

}  // namespace zeduv
