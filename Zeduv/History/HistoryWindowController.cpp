// The history strip: construction, the views it is made of and their layout, the key hints.
// Its other concerns live beside it in HistoryWindowController<Concern>.cpp.
#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Audio/AudioPlayerService.h"
#include "Zeduv/Dictation/TemporaryPaste.h"
#include "Zeduv/History/FolderChipView.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryEmptyStateView.h"
#include "Zeduv/History/HistoryStripPanel.h"
#include "Zeduv/History/TrashChipView.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/BlurBackgroundView.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "platform/desktop/RawButtonMonitor.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace zeduv {

namespace {

// Hint keys shown while a folder is selected. refreshKeyboardHints shows either this list or
// trashHints, depending on isTrashSelected_.
const char* const folderHints[] = {"history.hint.navigate", "history.hint.variant", "history.hint.player",
                                   "history.hint.paste",    "history.hint.delete",  "history.hint.close",
                                   "history.hint.search"};
const char* const trashHints[] = {"history.hint.trash.restore", "history.hint.trash.deleteForever",
                                  "history.hint.trash.back"};

}  // namespace

// The system actions (current window, activation, paste, clipboard, screens, pointer position,
// beep) are members, filled with the defaults shown here and replaceable. The view tree is built
// before the folder bar and the cards are loaded, because both loads fill its rows.
HistoryWindowController::HistoryWindowController(kit::TranscriptionHistory& history, QObject* parent)
    : QObject(parent), alerts(std::make_unique<MessageBoxAlertPresenter>()), history_(history) {
    currentWindow = [] { return platform::desktop::ActiveWindow::current(); };
    activateWindow = [](const platform::desktop::ActiveWindow& w) { w.activate(); };
    paste = [](const std::string& text) { TemporaryPaste::perform(text); };
    copyToClipboard = [](const std::string& text) { QGuiApplication::clipboard()->setText(qs(text)); };
    screens = &HistoryWindowController::systemScreens;
    pointer = [] { return QCursor::pos(); };
    beep = [] { QApplication::beep(); };
    setupUI();
    reloadFolderBar();
    reloadCardsCollection();
}

HistoryWindowController::~HistoryWindowController() {
    // Stops monitoring before the panel goes. The panel was made without a parent, so nothing else
    // deletes it; a null pointer makes the delete do nothing.
    stopMonitoring();
    delete panel_.data();
}

// Uses the assigned player when there is one, otherwise the shared service.
AudioPlayerService& HistoryWindowController::audio() const { return player ? *player : AudioPlayerService::shared(); }

QWidget* HistoryWindowController::window() const { return panel_; }
VLPillField* HistoryWindowController::searchField() const { return searchField_; }
VLButton* HistoryWindowController::emptyTrashButton() const { return emptyTrashButton_; }
TrashChipView* HistoryWindowController::trashChip() const { return trashChip_; }
HistoryEmptyStateView* HistoryWindowController::emptyStateView() const { return emptyStateView_; }
BlurBackgroundView* HistoryWindowController::backgroundView() const { return background_; }
HistoryCollectionRow* HistoryWindowController::collectionView() const { return collectionView_; }
HistoryCollectionRow* HistoryWindowController::folderBar() const { return folderBar_; }
QWidget* HistoryWindowController::dropIndicator() const { return dropIndicator_; }

// Reports false while closing_ is set, even though the panel is still on screen.
bool HistoryWindowController::isVisible() const { return panel_ && panel_->isVisible() && !closing_; }

// --- View tree

void HistoryWindowController::setupUI() {
    // The panel has no parent, so it lives as its own top-level window; every resize lays the
    // views out again.
    panel_ = new HistoryStripPanel;
    panel_->onResize = [this] { layoutViews(); };
    panel_->resize(1232, int(kit::HistoryStripRules::stripHeight));

    // Below every other view, over the whole panel.
    background_ = new BlurBackgroundView(panel_);
    // Uses the same radius as the panel's mask, so the blur and the window outline match.
    background_->setCornerRadius(HistoryStripPanel::cornerRadius);

    searchField_ = new VLPillField(Lq("history.search"), QString("magnifyingglass"), panel_);
    Appearance::setChoice(searchField_, Appearance::Choice::dark);
    searchField_->onChange = [this](const QString&) { searchChanged(); };

    emptyTrashButton_ = new VLButton({}, VLButton::Style::destructive, VLButton::Size::regular, panel_);
    // The strip is dark in both appearances: the light button's dark red title would sit on it
    // at 2.8:1.
    Appearance::setChoice(emptyTrashButton_, Appearance::Choice::dark);
    emptyTrashButton_->hide();
    emptyTrashButton_->onClick = [this] { emptyTrashRequested(); };

    folderBar_ = new HistoryCollectionRow(panel_);
    folderBar_->spacing = 6;
    folderBar_->insets = QMargins(32, 1, 8, 1);
    folderBar_->allowsEmptySelection = false;
    folderBar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderBar_->setAcceptDrops(true);
    // There is one more item than there are folders: the last index is the add chip. With 3
    // folders, indexes 0…2 are folders and index 3 is the 26 × 26 add chip.
    folderBar_->itemCount = [this] { return int(foldersSnapshot_.size()) + 1; };
    folderBar_->itemSize = [this](int i) {
        if (i >= int(foldersSnapshot_.size())) return QSize(26, 26);
        return QSize(int(chipWidth(foldersSnapshot_[std::size_t(i)])), 26);
    };
    folderBar_->makeItem = [this](int i) { return makeChip(i); };
    folderBar_->applySelection = [](QWidget* w, bool on) {
        if (auto* chip = dynamic_cast<FolderChipView*>(w)) chip->setSelected(on);
    };
    folderBar_->onClick = [this](int i) {
        if (i >= int(foldersSnapshot_.size())) {
            // The add chip never stays selected: the current folder's chip does.
            selectChip(selectedChip_);
            addFolderTapped();
            return;
        }
        selectFolder(foldersSnapshot_[std::size_t(i)].id);
    };
    folderBar_->canDrag = [this](int i) { return canDragFolderChip(i); };
    // The row takes the raw mime data pointer that release hands over.
    folderBar_->dragData = [this](int i) { return folderDragData(i).release(); };
    folderBar_->onDragBegin = [this](int i) { folderDragBegan(i); };
    folderBar_->onDragEnd = [this](int, bool) { dragEnded(true); };
    // Looks up both the chip under the pointer and the gap between chips; validateFolderBarDrop
    // decides which of them counts.
    folderBar_->onDragMove = [this](const QMimeData* mime, QPoint p, bool local) {
        std::optional<int> on = folderBar_->indexAt(p);
        return validateFolderBarDrop(mime, on, folderBar_->gapIndexAt(p), local);
    };
    folderBar_->onDrop = [this](const QMimeData* mime, QPoint p, bool local) {
        return acceptFolderBarDrop(mime, folderBar_->indexAt(p), local);
    };

    // Placed in the viewport, so it scrolls with the chips. It ignores the mouse, so it never
    // blocks the drop it marks.
    dropIndicator_ = new QWidget(folderBar_->viewport());
    dropIndicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropIndicator_->setStyleSheet("background: rgba(124, 92, 255, 230); border-radius: 1px;");
    dropIndicator_->hide();

    collectionView_ = new HistoryCollectionRow(panel_);
    collectionView_->itemCount = [this] { return int(filteredEntries_.size()); };
    collectionView_->itemSize = [](int) { return HistoryCardView::itemSize; };
    collectionView_->makeItem = [this](int i) { return makeCard(i); };
    collectionView_->applySelection = [](QWidget* w, bool on) { setCardSelected(w, on); };
    // A card clicked at an edge of the row comes wholly into view.
    collectionView_->onClick = [this](int i) { collectionView_->scrollIntoView(i, true); };
    collectionView_->onDoubleClick = [this](QPoint p) { handleDoubleClick(p); };
    collectionView_->canDrag = [this](int i) { return canDragCard(i); };
    collectionView_->dragData = [this](int i) { return cardDragData(i).release(); };
    // The flag tells dragEnded whether the drag started in the cards or in the folder bar (the
    // folder bar passes true).
    collectionView_->onDragEnd = [this](int, bool) { dragEnded(false); };

    trashChip_ = new TrashChipView(panel_);
    trashChip_->onClick = [this] { trashChipClicked(); };
    trashChip_->onEmptyTrash = [this] { emptyTrashRequested(); };
    trashChip_->onDropEntry = [this](const std::string& id) { handleDropToTrash(id); };

    // The empty state gets the same rectangle as the cards (see layoutViews) and is hidden at
    // first.
    emptyStateView_ = new HistoryEmptyStateView(panel_);
    emptyStateView_->hide();

    hintStrip_ = new QWidget(panel_);
    hintLayout_ = new QHBoxLayout(hintStrip_);
    hintLayout_->setContentsMargins(0, 0, 0, 0);
    hintLayout_->setSpacing(18);
    refreshKeyboardHints();
    // Runs after refreshKeyboardHints has sized the hint strip, because the layout centres the
    // strip by its size hint.
    layoutViews();
}

void HistoryWindowController::layoutViews() {
    if (!panel_) return;
    const int w = panel_->width(), h = panel_->height();
    background_->setGeometry(0, 0, w, h);
    // Lowered on every layout, so the background stays beneath the other views.
    background_->lower();
    // At the default width of 1232, the 360-wide field starts at x 436.
    searchField_->setGeometry(w / 2 - 180, 12, 360, 30);
    const QSize b = emptyTrashButton_->sizeHint();
    // Centred on y 27, the middle of the 30-pixel search field that starts at y 12.
    emptyTrashButton_->setGeometry(w - 24 - b.width(), 12 + 15 - b.height() / 2, b.width(), b.height());
    const QSize t = trashChip_->sizeHint();
    trashChip_->setGeometry(w - 14 - t.width(), 48, t.width(), 28);
    // The folder bar stops 8 pixels before the trash chip, which sits 14 pixels from the right
    // edge.
    folderBar_->setGeometry(0, 48, std::max(0, trashChip_->x() - 8), 28);
    const int hintTop = h - 8 - 20;
    // The cards fill the space from y 80 to 6 pixels above the hint strip, which sits 8 pixels
    // above the bottom.
    const QRect cards(0, 80, w, std::max(0, hintTop - 6 - 80));
    collectionView_->setGeometry(cards);
    emptyStateView_->setGeometry(cards);
    // The hint strip is capped at the panel width minus 24 and centred.
    const int hw = std::min(hintStrip_->sizeHint().width(), w - 24);
    hintStrip_->setGeometry((w - hw) / 2, hintTop, hw, 20);
}

void HistoryWindowController::refreshKeyboardHints() {
    if (!hintLayout_) return;
    // takeAt removes each item from the layout. The item is deleted here, while its label is
    // hidden and deleted later.
    while (QLayoutItem* item = hintLayout_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    auto add = [this](const char* key) {
        auto* label = new QLabel(Lq(key), hintStrip_);
        label->setFont(VLFont::system(10, QFont::Medium));
        QPalette p = label->palette();
        // Small text on the strip, which is dark in both appearances: the card meta colour of
        // the dark appearance reads there.
        p.setColor(QPalette::WindowText, VLColor::cardMetaText().dark());
        label->setPalette(p);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        hintLayout_->addWidget(label, 0, Qt::AlignVCenter);
        // Shown now: a label added while the strip is on screen would wait for the event loop
        // to show it, and the strip, sized below, would leave it no room.
        label->show();
    };
    if (isTrashSelected_)
        for (const char* k : trashHints) add(k);
    else
        for (const char* k : folderHints) add(k);
    // Sizes the strip to the new labels, then lays out again so it stays centred.
    hintStrip_->adjustSize();
    layoutViews();
}

// Returns the hint texts in the order they appear, or none before the hint layout exists.
std::vector<QString> HistoryWindowController::keyboardHints() const {
    std::vector<QString> out;
    if (!hintLayout_) return out;
    for (int i = 0; i < hintLayout_->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(hintLayout_->itemAt(i)->widget())) out.push_back(l->text());
    return out;
}

}  // namespace zeduv
