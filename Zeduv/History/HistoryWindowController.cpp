#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Audio/AudioPlayerService.h"
#include "Zeduv/Dictation/TemporaryPaste.h"
#include "Zeduv/History/FolderAddChipView.h"
#include "Zeduv/History/FolderChipView.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryCollectionViewItem.h"
#include "Zeduv/History/HistoryDragTypes.h"
#include "Zeduv/History/HistoryEmptyStateView.h"
#include "Zeduv/History/HistoryStripPanel.h"
#include "Zeduv/History/TrashChipView.h"
#include "Zeduv/Interface/BlurBackgroundView.h"
#include "Zeduv/Interface/DesktopPointer.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Rewriting/FormattingService.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Interface/PlainText.h"
#include "kit/TranscriptionHistory.h"
#include "kit/Typography.h"
#include "platform/core/Logging.h"
#include "platform/core/Uuid.h"
#include "platform/desktop/RawButtonMonitor.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>
#include <map>

namespace zeduv {

using kit::HistoryStripRules::Rect;

namespace {

constexpr int slideDistance = 40;
constexpr int fadeMs = 250;

const char* const folderHints[] = {"history.hint.navigate", "history.hint.variant", "history.hint.player",
                                   "history.hint.paste",    "history.hint.delete",  "history.hint.close",
                                   "history.hint.search"};
const char* const trashHints[] = {"history.hint.trash.restore", "history.hint.trash.deleteForever",
                                  "history.hint.trash.back"};

std::vector<kit::HistoryStripRules::Screen> systemScreens() {
    std::vector<kit::HistoryStripRules::Screen> out;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect f = s->geometry(), a = s->availableGeometry();
        out.push_back({{double(f.x()), double(f.y()), double(f.width()), double(f.height())},
                       {double(a.x()), double(a.y()), double(a.width()), double(a.height())}});
    }
    return out;
}

std::optional<std::size_t> primaryIndex() {
    const auto list = QGuiApplication::screens();
    const auto it = std::find(list.begin(), list.end(), QGuiApplication::primaryScreen());
    if (it == list.end()) return std::nullopt;
    return std::size_t(it - list.begin());
}

// Card items live as long as their card: the row drops cards with deleteLater.
std::map<const QObject*, std::unique_ptr<HistoryCollectionViewItem>>& cardItems() {
    static std::map<const QObject*, std::unique_ptr<HistoryCollectionViewItem>> items;
    return items;
}

}  // namespace

HistoryWindowController::HistoryWindowController(kit::TranscriptionHistory& history, QObject* parent)
    : QObject(parent), alerts(std::make_unique<MessageBoxAlertPresenter>()), history_(history) {
    currentWindow = [] { return platform::desktop::ActiveWindow::current(); };
    activateWindow = [](const platform::desktop::ActiveWindow& w) { w.activate(); };
    paste = [](const std::string& text) { TemporaryPaste::perform(text); };
    copyToClipboard = [](const std::string& text) { QGuiApplication::clipboard()->setText(qs(text)); };
    screens = systemScreens;
    pointer = [] { return QCursor::pos(); };
    beep = [] { QApplication::beep(); };
    setupUI();
    reloadFolderBar();
    reloadCardsCollection();
}

HistoryWindowController::~HistoryWindowController() {
    stopMonitoring();
    delete panel_.data();
}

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

bool HistoryWindowController::isVisible() const { return panel_ && panel_->isVisible() && !closing_; }

// --- View tree

void HistoryWindowController::setupUI() {
    panel_ = new HistoryStripPanel;
    panel_->onResize = [this] { layoutViews(); };
    panel_->resize(1232, int(kit::HistoryStripRules::stripHeight));

    // Below every other view, over the whole panel.
    background_ = new BlurBackgroundView(panel_);
    background_->setCornerRadius(HistoryStripPanel::cornerRadius);

    searchField_ = new VLPillField(Lq("history.search"), QString("magnifyingglass"), panel_);
    Appearance::setChoice(searchField_, Appearance::Choice::dark);
    searchField_->onChange = [this](const QString&) { searchChanged(); };

    emptyTrashButton_ = new VLButton({}, VLButton::Style::destructive, VLButton::Size::regular, panel_);
    emptyTrashButton_->hide();
    emptyTrashButton_->onClick = [this] { emptyTrashRequested(); };

    folderBar_ = new HistoryCollectionRow(panel_);
    folderBar_->spacing = 6;
    folderBar_->insets = QMargins(32, 1, 8, 1);
    folderBar_->allowsEmptySelection = false;
    folderBar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderBar_->setAcceptDrops(true);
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
    folderBar_->dragData = [this](int i) { return folderDragData(i).release(); };
    folderBar_->onDragBegin = [this](int i) { folderDragBegan(i); };
    folderBar_->onDragEnd = [this](int, bool) { dragEnded(true); };
    folderBar_->onDragMove = [this](const QMimeData* mime, QPoint p, bool local) {
        std::optional<int> on = folderBar_->indexAt(p);
        return validateFolderBarDrop(mime, on, folderBar_->gapIndexAt(p), local);
    };
    folderBar_->onDrop = [this](const QMimeData* mime, QPoint p, bool local) {
        return acceptFolderBarDrop(mime, folderBar_->indexAt(p), local);
    };

    dropIndicator_ = new QWidget(folderBar_->viewport());
    dropIndicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropIndicator_->setStyleSheet("background: rgba(124, 92, 255, 230); border-radius: 1px;");
    dropIndicator_->hide();

    collectionView_ = new HistoryCollectionRow(panel_);
    collectionView_->itemCount = [this] { return int(filteredEntries_.size()); };
    collectionView_->itemSize = [](int) { return HistoryCardView::itemSize; };
    collectionView_->makeItem = [this](int i) { return makeCard(i); };
    collectionView_->applySelection = [](QWidget* w, bool on) {
        auto it = cardItems().find(w);
        if (it != cardItems().end()) it->second->setSelected(on);
    };
    collectionView_->onDoubleClick = [this](QPoint p) { handleDoubleClick(p); };
    collectionView_->canDrag = [this](int i) { return canDragCard(i); };
    collectionView_->dragData = [this](int i) { return cardDragData(i).release(); };
    collectionView_->onDragEnd = [this](int, bool) { dragEnded(false); };

    trashChip_ = new TrashChipView(panel_);
    trashChip_->onClick = [this] { trashChipClicked(); };
    trashChip_->onEmptyTrash = [this] { emptyTrashRequested(); };
    trashChip_->onDropEntry = [this](const std::string& id) { handleDropToTrash(id); };

    emptyStateView_ = new HistoryEmptyStateView(panel_);
    emptyStateView_->hide();

    hintStrip_ = new QWidget(panel_);
    hintLayout_ = new QHBoxLayout(hintStrip_);
    hintLayout_->setContentsMargins(0, 0, 0, 0);
    hintLayout_->setSpacing(18);
    refreshKeyboardHints();
    layoutViews();
}

void HistoryWindowController::layoutViews() {
    if (!panel_) return;
    const int w = panel_->width(), h = panel_->height();
    background_->setGeometry(0, 0, w, h);
    background_->lower();
    searchField_->setGeometry(w / 2 - 180, 12, 360, 30);
    const QSize b = emptyTrashButton_->sizeHint();
    emptyTrashButton_->setGeometry(w - 24 - b.width(), 12 + 15 - b.height() / 2, b.width(), b.height());
    const QSize t = trashChip_->sizeHint();
    trashChip_->setGeometry(w - 14 - t.width(), 48, t.width(), 28);
    folderBar_->setGeometry(0, 48, std::max(0, trashChip_->x() - 8), 28);
    const int hintTop = h - 8 - 20;
    const QRect cards(0, 80, w, std::max(0, hintTop - 6 - 80));
    collectionView_->setGeometry(cards);
    emptyStateView_->setGeometry(cards);
    const int hw = std::min(hintStrip_->sizeHint().width(), w - 24);
    hintStrip_->setGeometry((w - hw) / 2, hintTop, hw, 20);
}

void HistoryWindowController::refreshKeyboardHints() {
    if (!hintLayout_) return;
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
        p.setColor(QPalette::WindowText, QColor(90, 83, 140));
        label->setPalette(p);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        hintLayout_->addWidget(label, 0, Qt::AlignVCenter);
    };
    if (isTrashSelected_)
        for (const char* k : trashHints) add(k);
    else
        for (const char* k : folderHints) add(k);
    hintStrip_->adjustSize();
    layoutViews();
}

std::vector<QString> HistoryWindowController::keyboardHints() const {
    std::vector<QString> out;
    if (!hintLayout_) return out;
    for (int i = 0; i < hintLayout_->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(hintLayout_->itemAt(i)->widget())) out.push_back(l->text());
    return out;
}

// --- Items

std::string HistoryWindowController::displayName(const kit::Folder& folder) const {
    if (folder.isAllFolder && folder.name == "All") return L("history.folders.all");
    return folder.name;
}

double HistoryWindowController::chipWidth(const kit::Folder& folder) const {
    const double text = QFontMetricsF(VLFont::display(11.5, 700)).horizontalAdvance(qs(displayName(folder)));
    return kit::HistoryStripRules::chipWidth(text);
}

QWidget* HistoryWindowController::makeChip(int index) {
    if (index >= int(foldersSnapshot_.size())) return new FolderAddChipView;
    const kit::Folder& folder = foldersSnapshot_[std::size_t(index)];
    auto* chip = new FolderChipView;
    const double text = QFontMetricsF(VLFont::display(11.5, 700)).horizontalAdvance(qs(displayName(folder)));
    chip->folder = folder;
    chip->canDelete = foldersSnapshot_.size() > 1;
    chip->setName(qs(displayName(folder)));
    PlainText::setToolTip(chip, kit::HistoryStripRules::chipNeedsTooltip(text) ? qs(folder.name) : QString());
    chip->updateColors();
    chip->updateSelectionAppearance();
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

const kit::Folder* HistoryWindowController::folderOf(const kit::TranscriptionEntry& entry) const {
    if (!entry.folderID) return nullptr;
    for (const auto& f : foldersSnapshot_)
        if (f.id == *entry.folderID) return &f;
    return nullptr;
}

bool HistoryWindowController::allEntriesShown() const {
    if (!selectedFolderID_) return true;
    for (const auto& f : foldersSnapshot_)
        if (f.id == *selectedFolderID_) return f.isAllFolder;
    return true;
}

QWidget* HistoryWindowController::makeCard(int index) {
    const kit::TranscriptionEntry& entry = filteredEntries_[std::size_t(index)];
    auto owned = std::make_unique<HistoryCollectionViewItem>();
    HistoryCollectionViewItem* item = owned.get();
    HistoryCardView* card = item->loadView(collectionView_->viewport());
    cardItems()[card] = std::move(owned);
    QObject::connect(card, &QObject::destroyed, [card] { cardItems().erase(card); });

    const kit::Folder* folder = folderOf(entry);
    const double hue = kit::HistoryStripRules::cardHue(entry.id, folder ? std::optional(folder->hue) : std::nullopt);
    std::optional<kit::FolderBadge> badge;
    if (folder && (allEntriesShown() || isTrashSelected_)) badge = kit::FolderBadge{displayName(*folder), folder->hue};
    std::optional<HistoryCardView::TrashState> trash;
    if (isTrashSelected_ && entry.deletedAt) {
        const std::int64_t days = kit::TranscriptionHistory::trashRetentionDays();
        trash = HistoryCardView::TrashState{*entry.deletedAt, days >= 1 ? std::optional(days) : std::nullopt};
    }

    QPointer<HistoryWindowController> self(this);
    auto wrap = [self](void (HistoryWindowController::*op)(const kit::TranscriptionEntry&)) {
        return [self, op](const kit::TranscriptionEntry& e) {
            if (self) (self.data()->*op)(e);
        };
    };
    item->onPaste = [self](const kit::TranscriptionEntry& e) {
        if (self) self->pasteEntry(e, std::nullopt);
    };
    item->onDelete = wrap(&HistoryWindowController::deleteEntry);
    item->onRetry = wrap(&HistoryWindowController::retryTranscription);
    item->onRetryFormatting = wrap(&HistoryWindowController::restyleEntry);
    item->onRestore = wrap(&HistoryWindowController::restoreEntry);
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
    card->setRetrying(retryingIDs.count(entry.id) > 0);
    card->setRestyling(restylingIDs.count(entry.id) > 0);
    card->setFolderBadge(badge);
    card->setPinned(entry.isPinned);
    return card;
}

// --- Showing and closing

void HistoryWindowController::positionOnScreenWithMouse() {
    if (!panel_) return;
    const QPoint p = pointer ? pointer() : QPoint();
    const auto rect = kit::HistoryStripRules::placement(screens ? screens() : systemScreens(), p.x(), p.y(),
                                                        screens ? std::nullopt : primaryIndex());
    if (!rect) return;
    panel_->setGeometry(QRect(int(rect->x), int(rect->y), int(rect->width), int(rect->height)));
}

void HistoryWindowController::showWindow() {
    if (!panel_) return;
    closing_ = false;
    previousWindow_ = currentWindow ? currentWindow() : std::nullopt;
    positionOnScreenWithMouse();
    const QRect target = panel_->geometry();
    panel_->setWindowOpacity(0);
    panel_->move(target.topLeft() + QPoint(0, slideDistance));
    panel_->show();
    auto* slide = new QPropertyAnimation(panel_, "pos", panel_);
    slide->setDuration(fadeMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(target.topLeft());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    auto* fade = new QPropertyAnimation(panel_, "windowOpacity", panel_);
    fade->setDuration(fadeMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    panel_->raise();
    panel_->activateWindow();
    panel_->setFocus();
    startMonitoringClicksOutside();
    if (!keysInstalled_) {
        qApp->installEventFilter(this);
        keysInstalled_ = true;
    }
    if (!filteredEntries_.empty()) selectCard(0);
}

void HistoryWindowController::closeWindow() {
    if (!panel_) return;
    stopMonitoring();
    audio().fadeOutAndStop(0.25);
    closing_ = true;
    const QPoint from = panel_->pos();
    auto* slide = new QPropertyAnimation(panel_, "pos", panel_);
    slide->setDuration(fadeMs);
    slide->setEasingCurve(QEasingCurve::InCubic);
    slide->setEndValue(from + QPoint(0, slideDistance));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    auto* fade = new QPropertyAnimation(panel_, "windowOpacity", panel_);
    fade->setDuration(fadeMs);
    fade->setEasingCurve(QEasingCurve::InCubic);
    fade->setEndValue(0.0);
    QPointer<HistoryWindowController> self(this);
    QObject::connect(fade, &QAbstractAnimation::finished, this, [self] {
        if (!self || !self->panel_ || !self->closing_) return;
        self->panel_->hide();
        self->panel_->setWindowOpacity(1);
        self->closing_ = false;
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void HistoryWindowController::toggle() {
    if (isVisible())
        closeWindow();
    else
        showWindow();
}

void HistoryWindowController::startMonitoringClicksOutside() {
    clickMonitor_.reset();
    if (!watchesOutsideClicks) return;
    QPointer<HistoryWindowController> self(this);
    auto monitor = DesktopPointer::watchPresses([self](const QPoint& global) {
        if (self) self->outsideClick(global);
    });
    if (monitor)
        clickMonitor_ = std::move(*monitor);
    else
        platform::core::Log::event(platform::core::Emoji::warning, "History strip: outside clicks are not watched (" + monitor.error().message + ")");
}

void HistoryWindowController::stopMonitoring() {
    clickMonitor_.reset();
    if (keysInstalled_) {
        qApp->removeEventFilter(this);
        keysInstalled_ = false;
    }
}

void HistoryWindowController::outsideClick(QPoint global) {
    if (!isVisible()) return;
    if (panel_->frameGeometry().contains(global)) return;
    // Other windows of this application (an alert, a menu) do not close the strip.
    if (QWidget* w = QApplication::topLevelAt(global); w && w != panel_) return;
    QPointer<HistoryWindowController> self(this);
    QMetaObject::invokeMethod(
        this, [self] {
            if (self) self->closeWindow();
        },
        Qt::QueuedConnection);
}

// --- Reloads

void HistoryWindowController::reloadCardsCollection() {
    const std::string query = searchField_ ? searchField_->textField->text().toStdString() : std::string();
    if (isTrashSelected_) {
        filteredEntries_ = history_.searchDeleted(query);
    } else {
        std::optional<std::string> folder;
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
    if (!filteredEntries_.empty()) selectCard(0);
}

void HistoryWindowController::updateEmptyState(const std::string& query) {
    if (!emptyStateView_) return;
    if (!filteredEntries_.empty()) {
        emptyStateView_->hide();
        return;
    }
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
    emptyStateView_->raise();
    if (hintStrip_) hintStrip_->raise();
}

void HistoryWindowController::updateTrashChipCount() {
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
    emptyTrashButton_->setEnabled(n > 0);
    emptyTrashButton_->show();
    layoutViews();
}

// --- Selection and keys

std::optional<int> HistoryWindowController::selectedCard() const {
    return collectionView_ ? collectionView_->selectedIndex() : std::nullopt;
}

void HistoryWindowController::selectCard(std::optional<int> index, bool centre) {
    if (!collectionView_) return;
    collectionView_->setSelectedIndex(std::nullopt);
    collectionView_->setSelectedIndex(index);
    if (index && centre) collectionView_->scrollToCentre(*index, false);
}

void HistoryWindowController::moveSelection(int delta) {
    const auto sel = selectedCard();
    const auto target = kit::HistoryStripRules::moveTarget(
        sel ? std::optional<std::size_t>(std::size_t(*sel)) : std::nullopt, delta, filteredEntries_.size());
    if (!target) return;
    collectionView_->setSelectedIndex(std::nullopt);
    collectionView_->setSelectedIndex(int(*target));
    collectionView_->scrollToCentre(int(*target), true);
}

static HistoryCardView* cardAt(HistoryCollectionRow* row, std::optional<int> index) {
    if (!row || !index) return nullptr;
    return dynamic_cast<HistoryCardView*>(row->itemWidget(*index));
}

void HistoryWindowController::toggleSelectedCardVariant(bool showOriginal) {
    if (HistoryCardView* card = cardAt(collectionView_, selectedCard())) card->toggleVariant(showOriginal);
}

void HistoryWindowController::toggleSelectedCardPlayer() {
    if (HistoryCardView* card = cardAt(collectionView_, selectedCard())) card->togglePlayerFromKeyboard();
}

bool HistoryWindowController::isEditingSearch() const {
    return panel_ && searchField_ && panel_->focusWidget() == searchField_->textField && searchField_->textField->hasFocus();
}

bool HistoryWindowController::forwardKeyToSearchField(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    QLineEdit* field = searchField_->textField;
    // A key already on its way to the field goes on by itself.
    if (keyTarget_ == field) return false;
    if (!field->hasFocus()) {
        field->setFocus();
        searchField_->refreshFocus(panel_);
    }
    // With its modifiers, so that chords (Ctrl+V, Ctrl+A, Ctrl+Z ...) do what they do in the field.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    forwarding_ = true;
    QCoreApplication::sendEvent(field, &press);
    forwarding_ = false;
    return true;
}

bool HistoryWindowController::handleKey(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    const bool editing = isEditingSearch();
    const bool emptySearch = searchField_->textField->text().isEmpty();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pasteSelectedEntry();
        return true;
    case Qt::Key_Space:
        if (editing) return false;
        toggleSelectedCardPlayer();
        return true;
    case Qt::Key_Backspace:
        if (!emptySearch) return forwardKeyToSearchField(key, text, modifiers);
        deleteSelectedEntry();
        return true;
    case Qt::Key_Delete:
        deleteSelectedEntry();
        return true;
    case Qt::Key_Escape:
        if (emptySearch) {
            closeWindow();
            return true;
        }
        searchField_->textField->clear();
        searchField_->textField->clearFocus();
        panel_->setFocus();
        searchField_->refreshFocus(panel_);
        reloadFolderBar();
        reloadCardsCollection();
        if (!filteredEntries_.empty()) selectCard(0);
        return true;
    case Qt::Key_Left:
        if (editing) return false;
        moveSelection(-1);
        return true;
    case Qt::Key_Right:
        if (editing) return false;
        moveSelection(1);
        return true;
    case Qt::Key_Down:
        toggleSelectedCardVariant(true);
        return true;
    case Qt::Key_Up:
        toggleSelectedCardVariant(false);
        return true;
    default:
        if (text.isEmpty()) return false;
        return forwardKeyToSearchField(key, text, modifiers);
    }
}

bool HistoryWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || forwarding_ || !panel_ || !panel_->isVisible()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != panel_) return false;
    if (alerts && alerts->isPresenting(panel_)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    keyTarget_ = watched;
    const bool consumed = handleKey(key->key(), key->text(), key->modifiers());
    keyTarget_ = nullptr;
    return consumed;
}

// --- Trash, deletion and paste-back

void HistoryWindowController::stopPlaybackIfPlaying(const kit::TranscriptionEntry& entry) {
    const auto url = history_.audioURL(entry);
    const auto& playing = audio().currentURL();
    if (url && playing && *url == *playing) audio().stop();
}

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

void HistoryWindowController::emptyTrashRequested() {
    if (!panel_) return;
    const std::size_t n = history_.deletedEntries().size();
    if (n == 0) return;
    AlertRequest request;
    request.title = L("history.trash.empty.confirm.title");
    request.message = formatText(L("history.trash.empty.confirm.message"), {std::to_string(n)});
    request.buttons = {L("history.trash.empty.confirm.action"), L("alert.cancel")};
    QPointer<HistoryWindowController> self(this);
    alerts->present(panel_, request, [self](int response, const std::string&) {
        if (!self || response != AlertPresenter::firstButton) return;
        self->history_.emptyTrash();
        self->reloadFolderBar();
        self->reloadCardsCollection();
    });
}

void HistoryWindowController::handleDropToTrash(const std::string& entryID) {
    for (const auto& e : history_.allEntries())
        if (e.id == entryID) stopPlaybackIfPlaying(e);
    history_.softDelete(entryID);
    reloadFolderBar();
    reloadCardsCollection();
}

void HistoryWindowController::deleteSelectedEntry() {
    if (filteredEntries_.empty()) return;
    const auto sel = selectedCard();
    const int index = sel && *sel < int(filteredEntries_.size()) ? *sel : 0;
    const kit::TranscriptionEntry entry = filteredEntries_[std::size_t(index)];
    if (isTrashSelected_) {
        confirmPermanentDelete(entry, index);
        return;
    }
    deleteEntry(entry);
    if (auto next = kit::HistoryStripRules::selectionAfterRemoval(std::size_t(index), filteredEntries_.size()))
        selectCard(int(*next), true);
}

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
    alerts->present(panel_, request, [self, entry, restoreSelectionAt](int response, const std::string&) {
        if (!self || response != AlertPresenter::firstButton) return;
        self->stopPlaybackIfPlaying(entry);
        self->history_.permanentlyDelete(entry.id);
        self->reloadFolderBar();
        self->reloadCardsCollection();
        if (restoreSelectionAt)
            if (auto next = kit::HistoryStripRules::selectionAfterRemoval(std::size_t(*restoreSelectionAt),
                                                                          self->filteredEntries_.size()))
                self->selectCard(int(*next), true);
    });
}

void HistoryWindowController::restoreEntry(const kit::TranscriptionEntry& entry) {
    stopPlaybackIfPlaying(entry);
    history_.restore(entry.id);
    reloadFolderBar();
    reloadCardsCollection();
}

void HistoryWindowController::pasteSelectedEntry() {
    if (filteredEntries_.empty()) return;
    const auto sel = selectedCard();
    const int index = sel && *sel < int(filteredEntries_.size()) ? *sel : 0;
    pasteEntry(filteredEntries_[std::size_t(index)], std::nullopt);
}

void HistoryWindowController::handleDoubleClick(QPoint contentPoint) {
    if (!collectionView_) return;
    const auto index = collectionView_->indexAt(contentPoint);
    if (!index || *index >= int(filteredEntries_.size())) return;
    pasteEntry(filteredEntries_[std::size_t(*index)], index);
}

void HistoryWindowController::pasteEntry(const kit::TranscriptionEntry& entry, std::optional<int> fromIndex) {
    // The text the entry's own card shows (raw after Down arrow); else the entry's text.
    std::string text = entry.text;
    std::optional<int> position = fromIndex;
    if (!position) {
        for (std::size_t i = 0; i < filteredEntries_.size(); ++i)
            if (filteredEntries_[i].id == entry.id) position = int(i);
    }
    if (HistoryCardView* card = cardAt(collectionView_, position); card && card->entry() && card->entry()->id == entry.id)
        if (auto shown = card->textPresentation()) text = shown->shownText();
    const auto target = previousWindow_;
    closeWindow();
    QPointer<HistoryWindowController> self(this);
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

// --- Folders

void HistoryWindowController::selectChip(std::optional<int> index) {
    selectedChip_ = index;
    if (folderBar_) {
        folderBar_->setSelectedIndex(std::nullopt);
        folderBar_->setSelectedIndex(index);
    }
}

void HistoryWindowController::reloadFolderBar() {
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
    const bool wasTrash = isTrashSelected_;
    if (isTrashSelected_) {
        isTrashSelected_ = false;
        if (trashChip_) trashChip_->setChipSelected(false);
    }
    if (selectedFolderID_ == folderID && !wasTrash) {
        selectChip(selectedChip_);
        return;
    }
    selectedFolderID_ = folderID;
    reloadCardsCollection();
    if (!filteredEntries_.empty()) selectCard(0);
    for (std::size_t i = 0; i < foldersSnapshot_.size(); ++i)
        if (foldersSnapshot_[i].id == folderID) selectChip(int(i));
}

double HistoryWindowController::nextHueForNewFolder() const {
    std::vector<double> hues;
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
    history_.setDefaultFolder(folder.id);
    reloadFolderBar();
    reloadCardsCollection();
}

void HistoryWindowController::deleteFolderTapped(const kit::Folder& folder) {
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
    request.message = L("history.folders.delete.emptyMessage");
    request.buttons = {L("history.folders.delete.confirm"), L("alert.cancel")};
    alerts->present(panel_, request, [self, id](int response, const std::string&) {
        if (!self || response != AlertPresenter::firstButton) return;
        self->history_.deleteFolder(id, std::nullopt, true);
        self->reloadFolderBar();
        self->reloadCardsCollection();
    });
}

// --- Drag and drop

bool HistoryWindowController::canDragFolderChip(int index) const {
    return index >= 0 && index < int(foldersSnapshot_.size());
}

bool HistoryWindowController::canDragCard(int index) const {
    return !isTrashSelected_ && index >= 0 && index < int(filteredEntries_.size());
}

std::unique_ptr<QMimeData> HistoryWindowController::folderDragData(int index) const {
    if (!canDragFolderChip(index)) return nullptr;
    auto mime = std::make_unique<QMimeData>();
    mime->setData(HistoryDragTypes::folderID, QByteArray::fromStdString(foldersSnapshot_[std::size_t(index)].id));
    return mime;
}

std::unique_ptr<QMimeData> HistoryWindowController::cardDragData(int index) const {
    if (!canDragCard(index)) return nullptr;
    auto mime = std::make_unique<QMimeData>();
    mime->setData(HistoryDragTypes::entryID, QByteArray::fromStdString(filteredEntries_[std::size_t(index)].id));
    return mime;
}

void HistoryWindowController::folderDragBegan(int index) {
    if (!canDragFolderChip(index)) return;
    dragSourceID_ = foldersSnapshot_[std::size_t(index)].id;
    std::vector<std::string> order;
    for (const auto& f : foldersSnapshot_) order.push_back(f.id);
    dragOriginalOrder_ = order;
    dragDidAccept_ = false;
    showDropIndicator();
}

static std::optional<std::string> uuidIn(const QMimeData* mime, const char* type) {
    if (!mime || !mime->hasFormat(type)) return std::nullopt;
    return platform::core::Uuid::normalized(mime->data(type).toStdString());
}

bool HistoryWindowController::validateFolderBarDrop(const QMimeData* mime, std::optional<int> onItem, int gap,
                                                    bool fromThisProcess) {
    if (!fromThisProcess || !mime) return false;
    const int n = int(foldersSnapshot_.size());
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
    if (!dragSourceID_) return true;
    std::optional<int> s;
    for (int i = 0; i < n; ++i)
        if (foldersSnapshot_[std::size_t(i)].id == *dragSourceID_) s = i;
    if (!s) return true;
    const int t = int(kit::HistoryStripRules::reorderTarget(std::size_t(*s), gap, std::size_t(n)));
    if (t == *s) {
        showDropIndicator();
        return true;
    }
    const kit::Folder moved = foldersSnapshot_[std::size_t(*s)];
    foldersSnapshot_.erase(foldersSnapshot_.begin() + *s);
    foldersSnapshot_.insert(foldersSnapshot_.begin() + t, moved);
    if (selectedChip_) {
        for (int i = 0; i < n; ++i)
            if (selectedFolderID_ && foldersSnapshot_[std::size_t(i)].id == *selectedFolderID_) selectedChip_ = i;
    }
    QPointer<HistoryWindowController> self(this);
    if (folderBar_)
        folderBar_->moveItem(*s, t, [self] {
            if (self) self->showDropIndicator();
        });
    return true;
}

bool HistoryWindowController::acceptFolderBarDrop(const QMimeData* mime, std::optional<int> onItem, bool fromThisProcess) {
    if (!fromThisProcess || !mime) return false;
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
        for (const auto& f : foldersSnapshot_) order.push_back(f.id);
        history_.reorderFolders(order);
        dragDidAccept_ = true;
        return true;
    }
    return false;
}

void HistoryWindowController::dragEnded(bool fromFolderBar) {
    applyEntryDropHighlight(entryDropTargetIndex_, false);
    entryDropTargetIndex_.reset();
    if (!fromFolderBar) return;
    hideDropIndicator();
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
    dragSourceID_.reset();
    dragOriginalOrder_.reset();
    dragDidAccept_ = false;
}

void HistoryWindowController::applyEntryDropHighlight(std::optional<int> index, bool isTarget) {
    if (!index || *index < 0 || *index >= int(foldersSnapshot_.size()) || !folderBar_) return;
    auto* chip = dynamic_cast<FolderChipView*>(folderBar_->itemWidget(*index));
    if (!chip || chip->isDropTarget == isTarget) return;
    chip->isDropTarget = isTarget;
    chip->updateSelectionAppearance();
}

void HistoryWindowController::showDropIndicator() {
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
    auto* glide = new QPropertyAnimation(dropIndicator_, "geometry", dropIndicator_);
    glide->setDuration(160);
    glide->setEndValue(target);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void HistoryWindowController::hideDropIndicator() {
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
