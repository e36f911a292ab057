/*
 * Builds and runs the settings window. Each section has a binding whose make creates the section's
 * pane and whose inject hands it services. The controller's own bindings replace any given for the
 * same sections, and the sidebar lists the sections whose binding has a make, in
 * allSettingsSections order. Panes are made up front, but they are put into the detail area only
 * when shown, and inject runs again on every showing. Callbacks given to panes, the sidebar and
 * the window look through a shared cell holding this, which the destructor nulls. The window frame
 * is saved in defaults as text and restored onto a screen that is present.
 */
#include "Zeduv/Settings/SettingsWindowController.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/History/HistorySettingsViewController.h"
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/ChromaSidebarSurfaceView.h"
#include "Zeduv/Interface/ChromaSidebarView.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/WindowFrameFit.h"
#include "Zeduv/Interface/ChromaSplitView.h"
#include "Zeduv/Settings/GeneralSettingsViewController.h"
#include "Zeduv/Settings/HelpSettingsViewController.h"
#include "Zeduv/Settings/RecordingSettingsViewController.h"
#include "Zeduv/Contracts/SettingsPaneAppearing.h"
#include "Zeduv/Settings/SettingsWindow.h"
#include "Zeduv/Settings/TranscriptionSettingsViewController.h"
#include "platform/core/Defaults.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

namespace zeduv {

using platform::core::Defaults;

namespace {

// The pane's own class, or null.
template <typename T>
T* as(ChromaPaneViewController& pane) {
    return dynamic_cast<T*>(&pane);
}

std::optional<QRect> parseFrame(const std::string& text) {
    // The text is expected as "x y width height", the form saveFrame writes, for example "100 80
    // 780 600". Extra spaces are tolerated.
    const QStringList parts = QString::fromStdString(text).split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    // A zero or negative size is rejected, but negative positions are kept.
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

}  // namespace

// permissions and recording share the mic glyph. The final return is reached only by a value
// outside the enum.
SidebarGlyph SettingsWindowController::glyph(SettingsSection section) {
    switch (section) {
    case SettingsSection::permissions: return SidebarGlyph::mic;
    case SettingsSection::general: return SidebarGlyph::gear;
    case SettingsSection::model: return SidebarGlyph::waveform;
    case SettingsSection::language: return SidebarGlyph::translate;
    case SettingsSection::transcription: return SidebarGlyph::spark;
    case SettingsSection::vocabulary: return SidebarGlyph::textformat;
    case SettingsSection::history: return SidebarGlyph::clock;
    case SettingsSection::recording: return SidebarGlyph::mic;
    case SettingsSection::help: return SidebarGlyph::questionMark;
    }
    return SidebarGlyph::gear;
}

DynamicColor SettingsWindowController::tint(SettingsSection section) {
    // General and Help share this colour, and it is also the fallback after the switch.
    const DynamicColor lavender = vlDynamic(hexColor("#a99ee0"), hexColor("#8b84b5"));
    switch (section) {
    case SettingsSection::permissions: return VLColor::success();
    case SettingsSection::general: return lavender;
    case SettingsSection::model: return VLColor::accentSoft();
    case SettingsSection::language: return VLColor::info();
    case SettingsSection::transcription: return vlDynamic(hexColor("#ff5ea8"), hexColor("#f03d8b"));
    case SettingsSection::vocabulary: return VLColor::pin();
    case SettingsSection::history: return vlDynamic(hexColor("#5ee0c8"), hexColor("#18a08c"));
    case SettingsSection::recording: return VLColor::warning();
    case SettingsSection::help: return lavender;
    }
    return lavender;
}

SettingsWindowController::SettingsWindowController(Bindings bindings, Defaults* defaults)
    : defaults_(defaults), bindings_(std::move(bindings)), self_(std::make_shared<SettingsWindowController*>(this)) {
    // This runs before setupViewControllers, so the built-in sections replace any same-section
    // binding passed in before any pane is made.
    addOwnBindings();
    window_ = std::make_unique<SettingsWindow>();
    window_->setWindowTitle(Lq("settings.window.title"));
    setupViewControllers();
    setupSplitView();
    // restoreFrame runs before onFrameChange is set, so its resize and move are not saved back.
    restoreFrame();
    window_->onFrameChange = [weak = std::weak_ptr<SettingsWindowController*>(self_)] {
        if (auto s = weak.lock()) (*s)->saveFrame();
    };
    // Nothing is shown until the window first opens.
    if (const auto sections = presentSections(); !sections.empty()) sidebar_->select(sections.front(), false);
}

SettingsWindowController::~SettingsWindowController() {
    *self_ = nullptr;
    self_.reset();
    // The panes go first; views that sit in the window go with it.
    current_ = nullptr;
    panes_.clear();
}

// Without an injected store, the standard defaults are used.
Defaults& SettingsWindowController::defaults() const { return defaults_ ? *defaults_ : Defaults::standard(); }

void SettingsWindowController::addOwnBindings() {
    std::weak_ptr<SettingsWindowController*> weak = self_;
    bindings_[SettingsSection::general] = {
        [] { return std::make_unique<GeneralSettingsViewController>(); },
        [weak](ChromaPaneViewController& pane, const SettingsServices& s) {
            auto* general = as<GeneralSettingsViewController>(pane);
            if (!general) return;
            // The callback captures only the weak cell, so the pane cannot call into a controller
            // that is gone.
            general->onLanguageChanged = [weak] {
                if (auto self = weak.lock(); self && *self) (*self)->reloadAfterLanguageChange();
            };
            general->pulseService = s.pulseService;
        }};
    bindings_[SettingsSection::transcription] = {
        [] { return std::make_unique<TranscriptionSettingsViewController>(); },
        [weak](ChromaPaneViewController& pane, const SettingsServices& s) {
            auto* transcription = as<TranscriptionSettingsViewController>(pane);
            if (!transcription) return;
            transcription->aiStylesService = s.aiStylesService;
            // cloudAvailabilityRef is optional. Without it, the pane is given null.
            transcription->setCloudAvailability(s.cloudAvailabilityRef ? s.cloudAvailabilityRef() : nullptr);
            transcription->onGetKey = [weak] {
                if (auto self = weak.lock(); self && *self) (*self)->showSection(SettingsSection::model);
            };
        }};
    bindings_[SettingsSection::history] = {
        [] { return std::make_unique<HistorySettingsViewController>(); },
        [](ChromaPaneViewController& pane, const SettingsServices& s) {
            if (auto* history = as<HistorySettingsViewController>(pane)) history->transcriptionHistory = s.transcriptionHistory;
        }};
    bindings_[SettingsSection::recording] = {
        [] { return std::make_unique<RecordingSettingsViewController>(); },
        [](ChromaPaneViewController& pane, const SettingsServices& s) {
            auto* recording = as<RecordingSettingsViewController>(pane);
            if (!recording) return;
            recording->audioDeviceManager = s.audioDeviceManager;
            // rebuildPopup needs only the device manager, so the ducker and hotkey manager can be
            // set after it. Before the pane's view is built, the call returns early.
            recording->rebuildPopup();
            recording->audioDucker = s.audioDucker;
            recording->hotkeyManager = s.hotkeyManager;
        }};
    bindings_[SettingsSection::help] = {[] { return std::make_unique<HelpSettingsViewController>(); },
                                        [](ChromaPaneViewController&, const SettingsServices&) {}};
}

std::vector<SettingsSection> SettingsWindowController::presentSections() const {
    std::vector<SettingsSection> out;
    // A binding without make leaves its section out of the sidebar and out of the pane list.
    for (SettingsSection s : allSettingsSections)
        if (bindings_.contains(s) && bindings_.at(s).make) out.push_back(s);
    return out;
}

ChromaPaneViewController* SettingsWindowController::pane(SettingsSection section) const {
    auto it = panes_.find(section);
    return it == panes_.end() ? nullptr : it->second.get();
}

// Every present section gets its pane; the views are built when first shown.
void SettingsWindowController::setupViewControllers() {
    // Only sections without a pane get one, so calling this again keeps the existing panes.
    for (SettingsSection s : presentSections())
        if (!panes_.contains(s)) panes_[s] = bindings_[s].make();
}

void SettingsWindowController::setupSplitView() {
    auto* root = new QVBoxLayout(window_.get());
    root->setContentsMargins(0, 0, 0, 0);
    split_ = new ChromaSplitView(window_.get());
    split_->setVertical(true);
    split_->setFixedWidth(SettingsWindow::fixedWidth);
    root->addWidget(split_);

    sidebarHost_ = new ChromaSidebarSurfaceView();
    auto* sidebarLayout = new QVBoxLayout(sidebarHost_);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    split_->addPane(sidebarHost_, sidebarWidth, sidebarWidth);
    buildSidebar();

    detail_ = new ChromaSidebarSurfaceView();
    auto* detailLayout = new QVBoxLayout(detail_);
    // Panes sit paneInset below the top of the detail area.
    detailLayout->setContentsMargins(0, paneInset, 0, 0);
    detailLayout->setSpacing(0);
    split_->addPane(detail_, detailMinimumWidth);
}

// One row per present section, in section order; a click shows the section.
void SettingsWindowController::buildSidebar() {
    // The current selection is kept across the rebuild and applied again without animation. The
    // old sidebar is hidden at once and deleted later by the event loop.
    std::optional<SettingsSection> selected = sidebar_ ? sidebar_->selected() : std::nullopt;
    if (sidebar_) {
        sidebar_->hide();
        sidebar_->deleteLater();
    }
    std::vector<ChromaSidebarView::Item> items;
    for (SettingsSection s : presentSections())
        items.push_back({s, Lq(ChromaSidebarView::titleKey(s)), glyph(s), tint(s)});
    sidebar_ = new ChromaSidebarView(std::move(items));
    sidebar_->onSelect = [weak = std::weak_ptr<SettingsWindowController*>(self_)](SettingsSection section) {
        if (auto self = weak.lock(); self && *self) (*self)->showSection(section);
    };
    sidebarHost_->layout()->addWidget(sidebar_);
    if (selected) sidebar_->select(*selected, false);
}

void SettingsWindowController::registerPane(SettingsSection section, SettingsPaneBinding binding) {
    if (!binding.make) return;
    bindings_[section] = std::move(binding);
    // A shown pane is taken out of the detail area before it is replaced, so current_ never points
    // at a destroyed pane.
    if (current_ && current_ == pane(section)) {
        swapDetail(nullptr);
    }
    // The new binding's make replaces any existing pane for the section.
    panes_[section] = bindings_[section].make();
    buildSidebar();
    // If nothing is selected, the first present section is selected without animation.
    if (!sidebar_->selected()) {
        if (const auto sections = presentSections(); !sections.empty()) sidebar_->select(sections.front(), false);
    }
}

SettingsServices SettingsWindowController::servicesForPanes() {
    SettingsServices s = services;
    // Panes get a copy of services with showSection added, which routes back through the weak
    // cell.
    s.showSection = [weak = std::weak_ptr<SettingsWindowController*>(self_)](SettingsSection section) {
        if (auto self = weak.lock(); self && *self) (*self)->showSection(section);
    };
    return s;
}

void SettingsWindowController::showSection(SettingsSection section) {
    ChromaPaneViewController* target = pane(section);
    if (!target) return;
    // inject runs on every showing, so a pane picks up services assigned after the controller was
    // built.
    if (auto inject = bindings_[section].inject) inject(*target, servicesForPanes());
    swapDetail(target);
}

void SettingsWindowController::swapDetail(ChromaPaneViewController* target) {
    // Only a loaded view is detached. A pane whose view was never built has nothing in the layout.
    if (current_ && current_ != target && current_->isViewLoaded()) {
        QWidget* old = current_->view();
        detail_->layout()->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
    }
    current_ = target;
    if (!target) return;
    QWidget* view = target->view();
    // The pane is told it will appear before its view is placed and shown.
    if (auto* appearing = dynamic_cast<SettingsPaneAppearing*>(target)) appearing->viewWillAppear();
    // A view that is already in the detail area is not added a second time.
    if (view->parentWidget() != detail_) {
        view->setParent(detail_);
        detail_->layout()->addWidget(view);
    }
    view->show();
}

void SettingsWindowController::showSettings() {
    // The last selected section is reopened, or the first present section if nothing is selected.
    std::optional<SettingsSection> section = sidebar_->selected();
    if (!section) {
        const auto sections = presentSections();
        if (!sections.empty()) section = sections.front();
    }
    if (section) showSection(*section);
    bringWindowUp();
}

void SettingsWindowController::showSettings(SettingsSection navigatingTo) {
    // A section without a pane falls back to the plain showSettings. bringWindowUp then runs a
    // second time, which only resizes, raises and activates the window again.
    if (pane(navigatingTo))
        sidebar_->select(navigatingTo, true);
    else
        showSettings();
    bringWindowUp();
}

void SettingsWindowController::refreshModelList() {
    ChromaPaneViewController* model = pane(SettingsSection::model);
    if (!model) return;
    // inject runs again so the model pane reads the services afresh.
    if (auto inject = bindings_[SettingsSection::model].inject) inject(*model, servicesForPanes());
}

// The language is stored and the General pane rebuilt itself: the sidebar reads its titles
// again and every other pane is made anew (its next showing builds it in the new language).
void SettingsWindowController::reloadAfterLanguageChange() {
    sidebar_->refreshTitles();
    window_->setWindowTitle(Lq("settings.window.title"));
    for (SettingsSection s : presentSections()) {
        // General is kept because it rebuilt itself and is the pane whose callback called this.
        if (s == SettingsSection::general) continue;
        // A shown pane is detached before it is replaced, so the detail area stays empty until the
        // next showSection.
        if (current_ == pane(s)) swapDetail(nullptr);
        panes_[s] = bindings_[s].make();
    }
    if (auto changed = services.onAppLanguageChanged) changed();
}

void SettingsWindowController::bringWindowUp() {
    // Only a window shorter than the minimum is resized. Its width is held at fixedWidth by the
    // window's own limits.
    if (window_->height() < SettingsWindow::minimumHeight)
        window_->resize(std::max(window_->width(), SettingsWindow::fixedWidth), SettingsWindow::minimumHeight);
    // The window is pulled back onto a screen before it is shown, in case the screens changed
    // since the frame was restored.
    WindowFrameFit::keepOnScreen(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// The saved frame when it lies on a screen that is present now, kept wholly on that screen
// (it may have been saved at another scale); else centred on the primary screen.
void SettingsWindowController::restoreFrame() {
    std::optional<QRect> frame;
    if (auto text = defaults().string(frameKey)) frame = parseFrame(*text);
    if (frame) {
        for (QScreen* screen : QGuiApplication::screens()) {
            // Any overlap with a present screen's available area is enough, and keepOnScreen then
            // pulls the rest of the window in.
            if (screen->availableGeometry().intersects(*frame)) {
                window_->resize(frame->size());
                window_->move(frame->topLeft());
                WindowFrameFit::keepOnScreen(*window_);
                return;
            }
        }
    }
    // This covers no saved frame, unreadable text, or no overlapping screen: the default size is
    // used, centred on the primary screen.
    window_->resize(SettingsWindow::fixedWidth, SettingsWindow::minimumHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, on an available area of 0,0 1920x1080, QRect::center is 959,539, so the top
        // left lands at 959-390, 539-280, which is 569, 259.
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
}

void SettingsWindowController::saveFrame() {
    const QPoint at = window_->pos();
    const QSize size = window_->size();
    // The frame is stored as four space-separated integers, the form parseFrame reads.
    defaults().setString(frameKey, std::to_string(at.x()) + " " + std::to_string(at.y()) + " " + std::to_string(size.width()) + " " +
                                       std::to_string(size.height()));
}

}  // namespace zeduv
