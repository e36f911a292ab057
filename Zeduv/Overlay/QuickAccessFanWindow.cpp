/*
 * Builds and drives the transparent panel that carries the capsule of five quick-access buttons
 * over the orb. open() turns templates() into a CapsuleView parented to the content view, picks an
 * orientation and places everything through applyFrame, hides the orb and installs the
 * outside-click and Escape monitors. moveTo() keeps an open capsule on the orb with the same
 * placement path. dismiss() clears capsule_ at once but keeps the view in closing_ while it
 * shrinks; openToken_ lets a later open() stop that close from hiding the panel or showing the
 * orb. Button presses go through fire/fireSecondary, which either anchor a popover at the button
 * or dismiss, then report through the callbacks, while a store notification keeps the language
 * button current.
 */
#include "Zeduv/Overlay/QuickAccessFanWindow.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/DesktopPointer.h"
#include "Zeduv/Interface/VLTooltipController.h"
#include "Zeduv/Overlay/CapsuleView.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "kit/TranscriptionLanguageStore.h"
#include "kit/WhisperLanguages.h"
#include "platform/desktop/RawButtonMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zeduv {
namespace Fan = kit::QuickAccessFanLayout;

// The installed flag makes installMonitors and removeMonitors idempotent and gates both handlers;
// clicks stays empty when DesktopPointer::watchPresses yields nothing, leaving only the Escape
// filter.
struct QuickAccessFanWindow::Monitors {
    bool installed = false;
    std::unique_ptr<platform::desktop::RawButtonMonitor> clicks;
};

// ---- Content view ----

QuickAccessFanWindow::HoverContentView::HoverContentView(QWidget* parent) : QWidget(parent) {
    // Both attributes keep the margins around the capsule unfilled, so the glow painted in
    // paintEvent is all that shows there.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void QuickAccessFanWindow::HoverContentView::enterEvent(QEnterEvent* event) {
    // The handler is copied before the call, so the call does not depend on onHoverChange staying
    // assigned while it runs.
    if (auto report = onHoverChange) report(true);
    QWidget::enterEvent(event);
}

void QuickAccessFanWindow::HoverContentView::leaveEvent(QEvent* event) {
    if (auto report = onHoverChange) report(false);
    QWidget::leaveEvent(event);
}

void QuickAccessFanWindow::HoverContentView::paintEvent(QPaintEvent*) {
    // If the window is not a fan panel, fan is null and the glow is still painted.
    auto* fan = qobject_cast<QuickAccessFanWindow*>(window());
    if (fan && !fan->isTranslucent()) return;  // no glow can blend without a compositor
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Closing capsules stay children of this view until discardCapsule unparents them, so a
    // shrinking capsule keeps its glow; hidden ones are skipped by isVisibleTo.
    for (QObject* child : children())
        if (auto* capsule = qobject_cast<CapsuleView*>(child); capsule && capsule->isVisibleTo(this))
            capsule->paintGlow(p, capsule->pos());
}

// ---- The panel ----

QuickAccessFanWindow::QuickAccessFanWindow(kit::TranscriptionLanguageStore* languages)
    : FloatingPanel(Options{Kind::utility, false, false, 0}), languages_(languages), content_(new HoverContentView(this)),
      monitors_(std::make_unique<Monitors>()) {
    setWindowTitle("Zeduv");
    // The starting size fits a five-button capsule plus the glow margin on both sides; applyFrame
    // resizes the panel for the real item count.
    resize(static_cast<int>(Fan::capsuleWidth(5) + 2 * glowInset), static_cast<int>(panelHeight));
    content_->setGeometry(rect());
    // Every stored lambda holds a QPointer and does nothing once the panel is destroyed.
    QPointer<QuickAccessFanWindow> self(this);
    content_->onHoverChange = [self](bool hovered) {
        if (self && self->onHoverChange) {
            auto report = self->onHoverChange;
            report(hovered);
        }
    };
    // Any language change refreshes the button with animation; while closed, button() returns null
    // and the refresh stops at once.
    languageObserver_ = platform::core::NotificationCenter::shared().addObserver(
        kit::TranscriptionLanguageStore::didChangeNotification, [self](const platform::core::Json&) {
            if (self) self->refreshLanguageItem(true);
        });
}

// The app-wide event filter and the press watcher must not outlive the panel that handles them.
QuickAccessFanWindow::~QuickAccessFanWindow() { removeMonitors(); }

kit::TranscriptionLanguageStore& QuickAccessFanWindow::languages() const {
    return languages_ ? *languages_ : kit::TranscriptionLanguageStore::shared();
}

void QuickAccessFanWindow::report(const std::function<void(Action, kit::ScreenRect)>& callback, Action action,
                                  kit::ScreenRect rect) {
    if (!callback) return;
    auto copy = callback;  // the callback may replace itself
    copy(action, rect);
}

// ---- Opening, following, closing ----

void QuickAccessFanWindow::discardCapsule(CapsuleView* view) {
    if (!view) return;
    // Tooltip state goes first, then the view leaves this panel's children; deleteLater defers
    // deletion until control returns to the event loop, so a call from the view's own animation
    // callback does not delete it mid-call.
    VLTooltipController::shared().dismiss(view);
    view->hide();
    view->setParent(nullptr);  // its tooltip goes with it
    view->deleteLater();
}

void QuickAccessFanWindow::open(kit::ScreenPoint iconCenter, const OverlayScreen& screen) {
    lastIconCenter_ = iconCenter;
    lastScreen_ = screen;
    // Reopening an open capsule replaces it with no closing animation.
    if (capsule_) {
        discardCapsule(capsule_);
        capsule_ = nullptr;
    }
    // A capsule still shrinking from an earlier close goes now: this opening replaces it.
    for (auto& view : closing_) discardCapsule(view);
    closing_.clear();
    // Any dismiss still animating compares this token in its completion and then leaves the panel
    // and orb alone.
    ++openToken_;

    // makeCapsule also stores the new view in capsule_, which applyFrame and refreshLanguageItem
    // read.
    CapsuleView* capsule = makeCapsule(templates());
    // No previous orientation is passed here, unlike moveTo, which hands in the current one.
    orientation_ = Fan::capsuleOrientation(std::nullopt, iconCenter, screen.visibleFrame, capsule->itemCount(), orientationMargin);
    // With no reflow animation the elements are laid out immediately for the chosen side.
    applyFrame(iconCenter, false);
    // The collapsed state is set before the view is shown, so the first frame is not the full
    // capsule.
    capsule->enterCollapsedState();
    capsule->show();
    show();
    raise();
    // hiddenForCapsule makes the orb's target alpha 0, applied without animation, so the orb
    // vanishes as the capsule starts growing.
    if (iconWindow) {
        iconWindow->hiddenForCapsule = true;
        iconWindow->updateAlpha(false);
    }
    capsule->animateMorphOpen();
    installMonitors();
}

// The disc's centre lands on c: the panel's left edge is c.x − d − 16 and the capsule starts 16
// further in, so the disc's x is c.x. Vertically the panel's bottom is c.y − 40 and the capsule
// sits 16 above it. With 50 above, the capsule is 114 − 16 − 50 = 48 tall, so its middle is 24
// higher, at c.y.
void QuickAccessFanWindow::applyFrame(kit::ScreenPoint c, bool animateReflow) {
    if (!capsule_) return;
    const int n = capsule_->itemCount();
    const double w = Fan::capsuleWidth(n);
    const double d = Fan::diskCenterX(orientation_, n);
    frame_ = {c.x - d - glowInset, c.y - 40, w + 2 * glowInset, panelHeight};
    const QSize size(static_cast<int>(std::lround(frame_.width)), static_cast<int>(panelHeight));
    // frame_ is in points, y up; OverlayScreens turns it into the Qt window position.
    setGeometry(QRect(OverlayScreens::current().windowPosition(frame_), size));
    content_->setGeometry(QRect(QPoint(0, 0), size));
    // 16 from the left and the bottom, 50 above.
    capsule_->setGeometry(static_cast<int>(glowInset), static_cast<int>(panelHeight - glowInset - Fan::capsuleHeight),
                          static_cast<int>(std::lround(w)), static_cast<int>(Fan::capsuleHeight));
    // When reflow is animated, setOrientation carries the move; otherwise layoutElements places
    // the elements at once for the new side.
    capsule_->setOrientation(orientation_, animateReflow);
    if (!animateReflow) capsule_->layoutElements(orientation_);
    // Clicks on the transparent margins go to the windows below, as on any clear window part.
    setInputRegion(QRegion(capsule_->geometry()));
    applyShape();  // the capsule's new place
    content_->update();
}

// A closed or closing capsule does not follow the orb, because capsule_ is already null once
// dismiss starts.
void QuickAccessFanWindow::moveTo(kit::ScreenPoint iconCenter, const OverlayScreen& screen) {
    if (!capsule_) return;
    lastIconCenter_ = iconCenter;
    lastScreen_ = screen;
    const Orientation next =
        Fan::capsuleOrientation(orientation_, iconCenter, screen.visibleFrame, capsule_->itemCount(), orientationMargin);
    // The buttons animate to the other side only when the orientation actually flips; plain moves
    // place them directly.
    const bool changed = next != orientation_;
    orientation_ = next;
    applyFrame(iconCenter, changed);
}

void QuickAccessFanWindow::showOrb() {
    if (!iconWindow) return;
    iconWindow->hiddenForCapsule = false;
    iconWindow->updateAlpha(false);
}

// onDismiss runs before anything is torn down, and runs even when no capsule is open.
void QuickAccessFanWindow::dismiss() {
    if (auto closing = onDismiss) closing();
    removeMonitors();
    // Clearing capsule_ first makes isOpen false and button() null during the shrink, so moveTo,
    // fire and the refreshes ignore the closing view.
    CapsuleView* view = capsule_;
    capsule_ = nullptr;
    if (!view) {
        showOrb();
        hide();
        return;
    }
    VLTooltipController::shared().dismiss(view);
    view->cancelPendingTooltip();
    view->hideTooltip();
    // When the orb is recording or spinning it will be fully opaque, else at its idle alpha; the
    // shrink receives that value.
    const bool orbActive = iconWindow && (iconWindow->circleView()->isRecording || iconWindow->hasSpinner());
    const double targetAlpha = orbActive ? 1.0 : QuickAccessIconWindow::idleAlpha;
    // A following open() finds the view in closing_ and removes it without waiting for the
    // animation.
    closing_.push_back(view);
    QPointer<QuickAccessFanWindow> self(this);
    QPointer<CapsuleView> closingView(view);
    const int token = openToken_;
    view->animateMorphDismiss(targetAlpha, [self, closingView, token] {
        if (!self) return;
        if (closingView) {
            // The closing list holds QPointers, so a view already deleted by open() simply fails
            // the check above.
            std::erase(self->closing_, closingView);
            self->discardCapsule(closingView);
        }
        // An opening since this close owns the panel and the orb now.
        if (token != self->openToken_ || self->capsule_) return;
        self->showOrb();
        self->hide();
    });
}

// ---- Buttons ----

CapsuleIconButton* QuickAccessFanWindow::button(Action action) const { return capsule_ ? capsule_->button(action) : nullptr; }

// A button at panel y 58 with height 40 in a 114-high frame gives y = frame_.y + 114 − 58 − 40 =
// frame_.y + 16, its bottom edge in points.
std::optional<kit::ScreenRect> QuickAccessFanWindow::buttonScreenRect(Action action) const {
    CapsuleIconButton* b = button(action);
    if (!b) return std::nullopt;
    const QRect inPanel = b->geometry().translated(capsule_->pos());
    // The panel is y down; points are y up from the panel's bottom-left corner.
    return kit::ScreenRect{frame_.x + inPanel.x(), frame_.y + (frame_.height - inPanel.y() - inPanel.height()),
                           static_cast<double>(inPanel.width()), static_cast<double>(inPanel.height())};
}

// Returns nullopt with no side effects while closed. Otherwise it stops the outside-click and
// Escape monitors so the popover's use does not close the capsule, pins the button and hides its
// tooltip.
std::optional<kit::ScreenRect> QuickAccessFanWindow::prepareForPopover(Action action) {
    CapsuleIconButton* b = button(action);
    const auto rect = buttonScreenRect(action);
    if (!b || !rect) return std::nullopt;
    removeMonitors();
    b->setPinned(true);
    capsule_->cancelPendingTooltip();
    capsule_->hideTooltip();
    return rect;
}

// style and addWord keep the capsule open under their popover; settings and changeModel dismiss
// before reporting, so onDismiss fires before onAction; language reports with the capsule still
// open and its monitors still running.
void QuickAccessFanWindow::fire(Action action) {
    switch (action) {
        case Action::style:
        case Action::addWord:
            if (auto rect = prepareForPopover(action)) {
                report(onAction, action, *rect);
            } else {
                dismiss();
                report(onAction, action, {});
            }
            break;
        case Action::settings:
        case Action::changeModel:
            dismiss();
            report(onAction, action, {});
            break;
        case Action::language:
            report(onAction, action, buttonScreenRect(Action::language).value_or(kit::ScreenRect{}));
            break;
    }
}

// Only the language button gets an anchored secondary action; any other secondary (in the
// templates, addWord) dismisses and reports the zero rectangle.
void QuickAccessFanWindow::fireSecondary(Action action) {
    CapsuleIconButton* b = action == Action::language ? button(action) : nullptr;
    const auto rect = b ? buttonScreenRect(action) : std::nullopt;
    if (b && rect) {
        removeMonitors();
        b->setPinned(true);
        capsule_->cancelPendingTooltip();
        capsule_->hideTooltip();
        report(onSecondaryAction, action, *rect);
        return;
    }
    dismiss();
    report(onSecondaryAction, action, {});
}

// A missing or empty style name falls back to the plain button label.
std::string QuickAccessFanWindow::styleTooltip() const {
    std::optional<std::string> name = activeStyleName ? activeStyleName() : std::nullopt;
    if (name && !name->empty()) return formatText(L("quickAccess.style.tooltip"), {*name});
    return L("quickAccess.button.style");
}

std::string QuickAccessFanWindow::languageName(const std::string& code) {
    if (code == kit::LanguageCycle::autoCode) return L("language.autoDetect");
    return kit::WhisperLanguages::titleOf(code);
}

kit::LanguageCycle QuickAccessFanWindow::languageCycle() const {
    const auto& store = languages();
    return kit::LanguageCycle(store.favorites(), store.selectedLanguage());
}

// With no next language in the cycle, the detail line uses the empty-cycle text.
std::string QuickAccessFanWindow::languageTooltipDetail(const kit::LanguageCycle& cycle) const {
    const auto next = cycle.next();
    if (!next) return L("quickAccess.language.tooltip.detail.empty");
    return formatText(L("quickAccess.language.tooltip.detail"), {languageName(*next)});
}

// A globe label leaves content unset, so the button shows the glyph; a code label shows the code
// instead.
QuickAccessFanWindow::Template QuickAccessFanWindow::languageTemplate() const {
    const kit::LanguageCycle cycle = languageCycle();
    const auto label = cycle.label();
    Template t{VLIcon::Name::capsuleLanguage, languageName(cycle.current()), Action::language, std::nullopt,
               languageTooltipDetail(cycle), true};
    if (label.kind == kit::LanguageCycle::Label::Kind::code) t.content = CapsuleIconButton::Content::code(label.code);
    return t;
}

// The order follows QuickAccessFanAction. Only addWord and language get secondary actions, and
// only style, addWord and language carry a detail line.
std::vector<QuickAccessFanWindow::Template> QuickAccessFanWindow::templates() const {
    return {
        {VLIcon::Name::capsuleStyle, styleTooltip(), Action::style, std::nullopt, L("quickAccess.style.tooltip.detail"), false},
        {VLIcon::Name::capsuleSettings, L("quickAccess.button.settings"), Action::settings, std::nullopt, std::nullopt, false},
        {VLIcon::Name::capsuleAdd, L("quickAccess.button.addWord"), Action::addWord, std::nullopt,
         L("quickAccess.addWord.tooltip.detail"), true},
        {VLIcon::Name::capsuleModel, L("quickAccess.button.changeModel"), Action::changeModel, std::nullopt, std::nullopt, false},
        languageTemplate(),
    };
}

CapsuleView* QuickAccessFanWindow::makeCapsule(std::vector<Template> templates) {
    std::vector<CapsuleView::Item> items;
    QPointer<QuickAccessFanWindow> self(this);
    for (auto& t : templates) {
        CapsuleView::Item item;
        item.id = t.action;
        item.glyph = t.glyph;
        item.tooltip = t.label;
        const Action action = t.action;
        item.action = [self, action] {
            if (self) self->fire(action);
        };
        item.content = t.content;
        item.detail = t.detail;
        if (t.hasSecondary)
            item.secondaryAction = [self, action] {
                if (self) self->fireSecondary(action);
            };
        items.push_back(std::move(item));
    }
    // capsule_ must be set before the refresh below, which finds the language button through it.
    // That refresh also sets the empty dot, which a Template cannot express.
    capsule_ = new CapsuleView(std::move(items), content_);
    refreshLanguageItem(false);
    return capsule_;
}

// A code label can animate in, while the globe glyph is set without animation. The empty dot marks
// a globe with nothing to cycle to.
void QuickAccessFanWindow::refreshLanguageItem(bool animated) {
    CapsuleIconButton* b = button(Action::language);
    if (!b) return;
    const kit::LanguageCycle cycle = languageCycle();
    const auto label = cycle.label();
    const bool globe = label.kind == kit::LanguageCycle::Label::Kind::globe;
    if (!globe) b->setContent(CapsuleIconButton::Content::code(label.code), animated);
    else b->setContent(CapsuleIconButton::Content::glyphOf(VLIcon::Name::capsuleLanguage));
    b->setShowsEmptyDot(!cycle.next() && globe);
    b->setTooltip(languageName(cycle.current()));
    b->setTooltipDetail(languageTooltipDetail(cycle));
    // New text can change the tooltip's size, so a visible tooltip over this button is placed
    // again.
    if (capsule_->tooltipVisible() && b->isHovered()) capsule_->positionTooltip(b);
}

void QuickAccessFanWindow::refreshStyleTooltip() {
    if (CapsuleIconButton* b = button(Action::style)) b->setTooltip(styleTooltip());
}

// ---- Monitors ----

bool QuickAccessFanWindow::hasMonitors() const { return monitors_->installed; }

void QuickAccessFanWindow::installMonitors() {
    if (monitors_->installed) return;
    monitors_->installed = true;
    QPointer<QuickAccessFanWindow> self(this);
    auto clicks = DesktopPointer::watchPresses([self](const QPoint& global) {
        if (self) self->handleOutsideClick(global);
    });
    // If watchPresses yields nothing, the capsule can still close through Escape.
    if (clicks) monitors_->clicks = std::move(*clicks);
    // Escape in any window of ours closes the capsule; the key still reaches that window.
    qApp->installEventFilter(this);
}

void QuickAccessFanWindow::removeMonitors() {
    if (!monitors_->installed) return;
    monitors_->installed = false;
    monitors_->clicks.reset();
    // qApp may already be gone when the destructor runs at shutdown.
    if (qApp) qApp->removeEventFilter(this);
}

// Queuing lets the current press or key event finish before the capsule closes. The isOpen check
// makes several queued requests close it only once.
void QuickAccessFanWindow::dismissSoon() {
    QPointer<QuickAccessFanWindow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isOpen()) self->dismiss();
        },
        Qt::QueuedConnection);
}

void QuickAccessFanWindow::handleOutsideClick(const QPoint& global) {
    // The installed check matters because tests call this directly; presses inside the panel's own
    // frame are ignored.
    if (!monitors_->installed || frameGeometry().contains(global)) return;
    // Presses on our own windows (the orb, the popovers, the settings) are no outside click.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->frameGeometry().contains(global)) return;
    dismissSoon();
}

bool QuickAccessFanWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && monitors_->installed) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeats are ignored, so holding Escape asks for one close.
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) dismissSoon();
    }
    return FloatingPanel::eventFilter(watched, event);  // the key goes on
}

// Without a compositor: the pill, cut at the screen's own pixels (at a scale of 1.5 or 2 the
// logical pixels' steps would leave dark corners outside the capsule's outline). It is where
// the capsule lies, not reckoned from the panel's size: at 1.5 a panel can come out a logical
// pixel smaller than asked.
QPainterPath QuickAccessFanWindow::shapeOutline() const {
    // Without a capsule the pill is reckoned from the panel's width and the same 16-point insets
    // that applyFrame uses.
    const QRectF pill = capsule_ ? QRectF(capsule_->geometry())
                                 : QRectF(glowInset, panelHeight - glowInset - Fan::capsuleHeight, width() - 2 * glowInset,
                                          Fan::capsuleHeight);
    QPainterPath path;
    // A corner radius of half the height gives fully round ends.
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    return path;
}

// ---- Dragging by the disc ----

void QuickAccessFanWindow::beginDiskDrag(kit::ScreenPoint pointer) {
    if (!iconWindow) return;
    if (capsule_) {
        capsule_->cancelPendingTooltip();
        capsule_->hideTooltip();
    }
    // The capsule is passed as the source, so the orb's beginDrag dismisses the capsule's tooltip.
    // The orb then moves itself by the pointer's offset.
    iconWindow->beginDrag(capsule_, pointer);
}

void QuickAccessFanWindow::continueDiskDrag(kit::ScreenPoint pointer) {
    if (iconWindow) iconWindow->continueDrag(pointer);
}

void QuickAccessFanWindow::endDiskDrag() {
    if (iconWindow) iconWindow->endDrag();
}

}  // namespace zeduv
