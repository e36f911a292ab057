/*
 * Builds the Language settings pane and keeps it in step with the language store. buildContent
 * creates the cycle strip, the search field and an empty list host, subscribes to the store's
 * change notification, then calls refresh. refresh pushes the favourites, the selected language
 * and any migration notice into the strip, then calls rebuildList, which replaces the order rows
 * for the languages matching the search text. Most user actions only write to the store, and the
 * pane redraws when the notification arrives. Every callback reaches the pane through a weak
 * handle on alive_, so callbacks that outlive it do nothing.
 */
#include "Zeduv/Languages/LanguageSettingsViewController.h"

#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "Zeduv/Languages/LanguageOrderRowView.h"
#include "Zeduv/Languages/LanguageTitle.h"
#include "kit/LanguageSearch.h"
#include "kit/TranscriptionLanguageStore.h"
#include "kit/WhisperLanguages.h"

#include <QAccessible>
#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zeduv {

// Delegates to the two-reference constructor with the process-wide store and notification centre.
LanguageSettingsViewController::LanguageSettingsViewController()
    : LanguageSettingsViewController(kit::TranscriptionLanguageStore::shared(), platform::core::NotificationCenter::shared()) {}

// alive_ holds a pointer back to this pane; callbacks lock a weak copy of it and check that
// pointer before they use the pane.
LanguageSettingsViewController::LanguageSettingsViewController(kit::TranscriptionLanguageStore& store,
                                                               platform::core::NotificationCenter& center)
    : store_(store), center_(center), alive_(std::make_shared<LanguageSettingsViewController*>(this)) {}

// The pointer is nulled first, so any callback that runs after this point finds null and returns;
// the observer handle and the scroll connection are then released.
LanguageSettingsViewController::~LanguageSettingsViewController() {
    *alive_ = nullptr;
    languageObserver_.reset();
    QObject::disconnect(scrollObserver_);
}

QString LanguageSettingsViewController::paneTitle() const { return Lq("settings.language"); }

// Defaults to the live cursor position. Because the function is a static, a replacement stays in
// force for every pane until it is set again.
std::function<QPoint()>& LanguageSettingsViewController::pointerSource() {
    static std::function<QPoint()> source = [] { return QCursor::pos(); };
    return source;
}

void LanguageSettingsViewController::buildContent() {
    addGroup(Lq("settings.language.order.title"), Lq("settings.language.order.explainer", {KeyNames::languageHotKey()}));
    std::weak_ptr<LanguageSettingsViewController*> weak = alive_;
    // `with` wraps a handler so it runs with the pane as its first argument, and only while the
    // pane exists. For example, with([](pane, code){...}) yields a callable that takes just the
    // code.
    const auto with = [weak](auto fn) {
        return [weak, fn](auto&&... args) {
            if (auto alive = weak.lock(); alive && *alive) fn(**alive, args...);
        };
    };

    auto* strip = new LanguageCycleStripView;
    strip->showsHandles = true;
    strip->showsInvitation = true;
    strip->onRemove = with([](LanguageSettingsViewController& pane, const std::string& code) { pane.removeLanguage(code); });
    strip->onActivate = with([](LanguageSettingsViewController& pane, const std::string& code) { pane.activate(code); });
    strip->onReorder = with([](LanguageSettingsViewController& pane, const std::vector<std::string>& codes) {
        pane.store_.setOrder(codes);
    });
    // Written out by hand rather than through `with` because it must return a value: an empty
    // StyledText once the pane is gone.
    strip->captionProvider = [weak](const QString& name) -> StyledText {
        if (auto alive = weak.lock(); alive && *alive) return (*alive)->caption(name);
        return {};
    };
    strip->onMigrationDismissed = with([](LanguageSettingsViewController& pane) { pane.store_.dismissMigrationNotice(); });
    strip_ = strip;
    addRow(strip);
    letTheWindowDecideTheWidth(strip);

    auto* field = new VLPillField(Lq("settings.language.search", {"99"}), QStringLiteral("magnifyingglass"));
    field->setShowsRestingBorder(true);
    // Each keystroke stores the query and rebuilds the whole list from scratch.
    field->onChange = with([](LanguageSettingsViewController& pane, const QString& text) {
        pane.searchQuery_ = text;
        pane.rebuildList();
    });
    field->onSubmit = with([](LanguageSettingsViewController& pane) { pane.submitSearch(); });
    searchField_ = field;
    addRow(field);

    // listHost_ stays fixed in the layout; each rebuild swaps the stack of rows inside it.
    auto* host = new QWidget;
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    listHost_ = host;
    addRow(host);

    QObject::disconnect(scrollObserver_);  // content built again after a language change
    // Scrolling moves rows under a pointer that has not moved, so hover is recomputed from the
    // pointer position, but only while the pane is visible in a window.
    if (QScrollArea* scroll = paneScrollView()) {
        scrollObserver_ = QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll,
                                           with([](LanguageSettingsViewController& pane, int) {
                                               QWidget* root = pane.view();
                                               if (root && root->window() && root->isVisible())
                                                   pane.applyHover(pointerSource()());
                                           }));
    }
    // Any change to the store, made by this pane or elsewhere, triggers refresh. Assigning here
    // replaces the observer from an earlier build.
    languageObserver_ = center_.addObserver(kit::TranscriptionLanguageStore::didChangeNotification,
                                            with([](LanguageSettingsViewController& pane, const auto&) { pane.refresh(); }));
    // The first refresh fills the strip and the list before any notification arrives.
    refresh();
}

// Does nothing until buildContent has created the strip, or once the strip is destroyed (strip_ is
// a QPointer).
void LanguageSettingsViewController::refresh() {
    if (!strip_) return;
    const auto favorites = store_.favorites();
    strip_->activeCode = store_.selectedLanguage();
    if (const auto notice = store_.migrationNotice())
        strip_->migrationNotice = Lq("settings.language.migration", {kit::WhisperLanguages::titleOf(*notice)});
    else
        strip_->migrationNotice.reset();
    std::vector<LanguageCycleStripView::Language> picked;
    for (const auto& code : favorites) picked.push_back({code, languageTitle(code)});
    strip_->setPicked(std::move(picked), false);
    rebuildList();
}

// Walks every Whisper language in the kit's order and keeps the codes that LanguageSearch accepts
// for the current query; the result keeps that order.
std::vector<std::string> LanguageSettingsViewController::matches() const {
    std::vector<std::string> out;
    const std::string query = searchQuery_.toStdString();
    for (const auto& language : kit::WhisperLanguages::all())
        if (kit::LanguageSearch::matches(language.code, language.name, query)) out.push_back(language.code);
    return out;
}

void LanguageSettingsViewController::rebuildList() {
    if (!listHost_) return;
    // rowViews_ is cleared first because its pointers belong to the old stack, which is about to
    // go.
    rowViews_.clear();
    // The old list goes later: a row may have started this rebuild from its own click.
    if (listStack_) {
        listStack_->hide();
        listStack_->deleteLater();
    }
    const auto favorites = store_.favorites();
    const std::string selected = store_.selectedLanguage();
    const auto found = matches();
    auto* stack = new QWidget(listHost_);
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    listHost_->layout()->addWidget(stack);
    listStack_ = stack;
    // With no match the stack shows only the no-results label, and rowViews_ stays empty, so
    // applyHover has nothing to update.
    if (found.empty()) {
        auto* label = new KitLabel(Lq("language.noResults"), stack);
        label->setObjectName(QStringLiteral("noResults"));
        label->setFont(VLFont::system(12.5));
        label->setColor(VLColor::textTertiary());
        layout->addWidget(label);
        stack->show();
        return;
    }
    std::weak_ptr<LanguageSettingsViewController*> weak = alive_;
    const int n = static_cast<int>(favorites.size());
    for (const auto& code : found) {
        auto* row = new LanguageOrderRowView(code, languageTitle(code), stack);
        row->onToggle = [weak, code] {
            if (auto alive = weak.lock(); alive && *alive) (*alive)->toggle(code);
        };
        row->onActivate = [weak, code] {
            if (auto alive = weak.lock(); alive && *alive) (*alive)->activate(code);
        };
        rowViews_[code] = row;
        layout->addWidget(row);
    }
    // Positions follow the favourites order. For example, favourites {en, de, fr} with de selected
    // give de active(2), en stop(1), fr stop(3), and any other language outside(). Every row gets
    // nextStop 4 and stopCount 3.
    for (auto& [code, row] : rowViews_) {
        const auto at = std::find(favorites.begin(), favorites.end(), code);
        if (at == favorites.end()) {
            row->position = LanguageOrderRowView::Position::outside();
        } else {
            const int i = static_cast<int>(at - favorites.begin()) + 1;
            row->position = code == selected ? LanguageOrderRowView::Position::active(i)
                                             : LanguageOrderRowView::Position::stop(i);
        }
        row->nextStop = n + 1;
        row->stopCount = n;
        // favorites.front() is read only when n == 1, so it is never read on an empty list.
        row->isOnlyLanguage = n == 1 && favorites.front() == code;
        row->apply();
    }
    stack->show();
}

// A favourite goes through removeLanguage, so the store's refusal handling applies to it too.
// Otherwise the code is appended and the whole new order is handed to setOrderAdding.
void LanguageSettingsViewController::toggle(const std::string& code) {
    auto favorites = store_.favorites();
    if (std::find(favorites.begin(), favorites.end(), code) != favorites.end()) {
        removeLanguage(code);
        return;
    }
    favorites.push_back(code);
    store_.setOrderAdding(favorites);
}

void LanguageSettingsViewController::removeLanguage(const std::string& code) {
    if (store_.remove(code)) return;  // the store announces the change; the pane follows it
    // When the store refuses the removal, the strip flashes a refusal caption and the row, if it
    // is listed, shakes its checkbox.
    if (strip_)
        strip_->flashCaption(Lq("settings.language.refusal", {kit::WhisperLanguages::titleOf(code)}),
                             hexColor("#ffd257"), hexColor("#ffecb8"), 3);
    if (auto row = rowViews_.find(code); row != rowViews_.end()) row->second->shakeCheckbox();
}

void LanguageSettingsViewController::activate(const std::string& code) {
    // select only changes the store; the redraw comes with the store's notification.
    store_.select(code);
    // Qt has no announcement request: the pane raises an alert that carries the text.
    lastAnnouncement_ = Lq("settings.language.a11y.nowDictating", {kit::WhisperLanguages::titleOf(code)});
    if (QWidget* root = view()) {
        root->setAccessibleDescription(lastAnnouncement_);
        QAccessibleEvent alert(root, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

// Enter activates a language only when the search narrows to exactly one match; two matches or
// none change nothing. After activating, the query is cleared in both the member and the field,
// and the full list is rebuilt.
void LanguageSettingsViewController::submitSearch() {
    const auto found = matches();
    if (found.size() != 1) return;
    activate(found.front());
    searchQuery_.clear();
    if (searchField_) searchField_->textField->setText({});
    rebuildList();
}

StyledText LanguageSettingsViewController::caption(const QString& activeName) const {
    // The language dictation uses, which need not be a favourite (a language chosen before
    // the favourites changed, or the system's language while nothing is stored).
    const std::string selected = store_.selectedLanguage();
    // Auto-detect shows its localised name and a known code shows its title; anything else falls
    // back to the name the strip passed in.
    const QString name = selected == kit::WhisperLanguages::autoCode ? Lq("language.autoDetect")
                         : kit::WhisperLanguages::contains(selected) ? qs(kit::WhisperLanguages::titleOf(selected))
                                                                     : activeName;
    // For example, "de" becomes "DE".
    const QString code = qs(selected).toUpper();
    // Fewer than two favourites select the single-language wording.
    const char* key = store_.favorites().size() < 2 ? "settings.language.caption.single" : "settings.language.caption";
    const QString text = Lq(key, {name.toStdString(), code.toStdString(), KeyNames::languageHotKey()});
    // The name and the code are recoloured where they first occur in the caption, the name first.
    return highlighted(text, VLFont::system(11), hexColor("#7d76a8"), {name, code}, hexColor("#c9a6ff"));
}

void LanguageSettingsViewController::applyHover(QPoint globalPoint) {
    // Each row tests the point in its own coordinates, and only rows whose hover state actually
    // changes are re-applied.
    for (auto& [code, row] : rowViews_) {
        const bool hovered = row->rect().contains(row->mapFromGlobal(globalPoint));
        if (hovered == row->isHovering) continue;
        row->isHovering = hovered;
        row->apply();
    }
}

}  // namespace zeduv
