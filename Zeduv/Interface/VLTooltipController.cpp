/*
 * A single process-wide tooltip presenter that owns one panel and drives it through its whole
 * cycle. scheduleShow cancels earlier work and arms a single-shot timer. The timer's callback
 * calls present, which maps the owner's anchor into y-up screen points, picks a screen, gets a
 * layout from VLTooltipGeometry::place, hands it to the plate view and shows the panel. owner_
 * marks the shown tooltip, while pendingOwner_ and pendingWork_ mark the scheduled one; the
 * QPointers read as null once their widget is destroyed. An application-wide event filter and the
 * focus-window signal hide the tooltip on a wheel event, a scroll-bar move, or focus going to
 * another window.
 */
#include "Zeduv/Interface/VLTooltipController.h"

#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLTooltipAnchoring.h"
#include "Zeduv/Interface/VLTooltipGeometry.h"
#include "Zeduv/Interface/VLTooltipPanel.h"
#include "Zeduv/Interface/VLTooltipPlateView.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <cmath>

namespace zeduv {

namespace G = VLTooltipGeometry;

namespace {

// Fade-in length in milliseconds, passed to animations_.animate in present.
constexpr int fadeInMs = 80;

// True when view is ancestor itself or any widget below it, found by walking parentWidget up to
// the top level; a null view gives false.
bool isInside(QWidget* view, QWidget* ancestor) {
    for (QWidget* w = view; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

}  // namespace

VLTooltipController& VLTooltipController::shared() {
    // Created on the first call and never deleted; static-local initialization runs only once even
    // if two threads make that first call.
    static VLTooltipController* controller = new VLTooltipController;  // lives for the process
    return *controller;
}

// The panel is created without a parent; the controller keeps only the raw pointer.
VLTooltipController::VLTooltipController() : panel_(new VLTooltipPanel) {
    // The owner's window stopped being the focused one.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        // With no shown tooltip there is nothing to hide, but a pending show is left alone here.
        if (!owner_) return;
        // The panel itself never counts (some platforms activate every window shown).
        if (focused && focused == panel_->windowHandle()) return;
        QWidget* window = owner_->window();
        // Hides when focus goes nowhere (focused is null) or to any window other than the owner's,
        // which includes a window of this same application.
        if (!window || !window->windowHandle() || window->windowHandle() != focused) {
            cancelPending();
            hideNow();
        }
    });
    // Installed on the application so every object's events pass through eventFilter; this is how
    // wheels anywhere and sliders being shown are seen.
    qApp->installEventFilter(this);
}

bool VLTooltipController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // A wheel hides a shown tooltip; a show still pending, with owner_ null, survives it.
    case QEvent::Wheel:
        if (owner_) {
            cancelPending();
            hideNow();
        }
        break;
    case QEvent::Show:
        // Scroll bars moved by dragging or by code scroll too.
        if (auto* bar = qobject_cast<QAbstractSlider*>(watched); bar && !bar->property("zeduvTooltipWatch").toBool()) {
            // The property marks a slider already connected, because Show arrives on each showing
            // and would otherwise add one more connection every time.
            bar->setProperty("zeduvTooltipWatch", true);
            connect(bar, &QAbstractSlider::valueChanged, this, [this] {
                if (owner_) {
                    cancelPending();
                    hideNow();
                }
            });
        }
        break;
    default: break;
    }
    // Never consumes an event; the filter only observes.
    return QObject::eventFilter(watched, event);
}

// pendingWork_ can still hold a timer that has fired, so isActive is what tells a pending show
// apart.
bool VLTooltipController::hasPending() const { return pendingWork_ && pendingWork_->isActive(); }

// hideNow clears owner_, so a panel left visible without an owner does not count as shown.
bool VLTooltipController::isShown() const { return owner_ && panel_->isVisible(); }

void VLTooltipController::cancelPending() {
    // Cancelled before the reset so the callback cannot run even if another holder keeps the timer
    // object alive.
    if (pendingWork_) pendingWork_->cancel();
    pendingWork_.reset();
    pendingOwner_.clear();
}

void VLTooltipController::hideNow() {
    owner_.clear();
    // Stops a running fade so it cannot set alpha on the panel after it is hidden.
    animations_.removeAll();
    panel_->hide();
}

void VLTooltipController::scheduleShow(QWidget* owner, const QString& title, const QString& detail, VLTooltipEdge edge,
                                       double delaySeconds) {
    // Any earlier scheduled show is dropped, even for the same owner, so only the latest title,
    // detail and delay count.
    cancelPending();
    // A tooltip of the same owner stays up, so present can update it in place without fading
    // again.
    if (owner_ && owner_ != owner) {
        cancelPending();
        hideNow();
    }
    // A refused request still leaves the earlier pending show cancelled.
    if (!owner || !owner->window() || !owner->isVisible() || title.isEmpty()) return;
    if (processIsRunning && processIsRunning()) return;
    pendingOwner_ = owner;
    QPointer<QWidget> weakOwner(owner);
    // Negative delays clamp to zero. For example, 0.35 s gives llround(350.0) = 350 ms.
    const auto delay = std::chrono::milliseconds(std::llround(std::max(0.0, delaySeconds) * 1000));
    pendingWork_ = KitTimers::current().singleShot(delay, this, [this, weakOwner, title, detail, edge] {
        // The owner was destroyed during the delay, so nothing is presented.
        if (!weakOwner) return;
        pendingOwner_.clear();
        pendingWork_.reset();
        present(weakOwner, title, detail, edge, true);
    });
}

void VLTooltipController::dismiss(QWidget* view) {
    if (!view) return;
    // Only a pending show for view or a descendant is cancelled; a pending or shown tooltip of an
    // unrelated owner is untouched.
    if (pendingOwner_ && isInside(pendingOwner_, view)) cancelPending();
    if (owner_ && isInside(owner_, view)) {
        cancelPending();
        hideNow();
    }
}

void VLTooltipController::present(QWidget* owner, const QString& title, const QString& detail, VLTooltipEdge edge,
                                  bool fade) {
    // Checked again because the owner may have been hidden or removed from its window while the
    // timer ran.
    if (!owner || !owner->window() || !owner->isVisible()) return;
    QRectF local = owner->rect();
    // An owner implementing VLTooltipAnchoring narrows the anchor to a rectangle of its own, still
    // in its local coordinates.
    if (auto* anchoring = dynamic_cast<VLTooltipAnchoring*>(owner)) local = anchoring->tooltipAnchorRect();
    const QRectF qtAnchor(owner->mapToGlobal(local.topLeft()), local.size());

    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (screens.isEmpty() || !primary) return;
    const QRect primaryGeometry = primary->geometry();
    std::vector<QRectF> frames;
    // Screen frames go through the same conversion as the anchor, so screenIndex compares
    // rectangles in one y-up space.
    for (QScreen* s : screens) frames.push_back(ScreenPoints::fromQt(QRectF(s->geometry()), primaryGeometry));
    const QRectF anchor = ScreenPoints::fromQt(qtAnchor, primaryGeometry);
    QScreen* screen = nullptr;
    // When the anchor's centre lies on no screen, the owner's window screen is used, then the
    // primary screen.
    if (auto i = G::screenIndex(anchor, frames)) screen = screens[*i];
    else if (owner->window()->screen()) screen = owner->window()->screen();
    else screen = primary;
    const QRectF visible = ScreenPoints::fromQt(QRectF(screen->availableGeometry()), primaryGeometry);

    // Alpha must be exactly 1.0; a same-owner tooltip caught mid-fade counts as not shown and
    // fades in again from 0.
    const bool alreadyShown = owner_ == owner && panel_->isVisible() && panel_->alpha() == 1.0;
    const bool fadeIn = fade && !alreadyShown;
    owner_ = owner;

    // Measured at the widest allowed text; place then sizes the panel from the wider of the two
    // boxes.
    const QSizeF titleSize = G::measure(title, VLTooltipPlateView::titleFont(), G::maxTextWidth);
    const QSizeF detailSize = G::measure(detail, VLTooltipPlateView::detailFont(), G::maxTextWidth);
    const G::Layout layout = G::place(anchor, edge, titleSize, detailSize, visible);
    panel_->plate()->apply(title, detail, layout);
    // The layout is y-up, so the panel's frame is converted back to Qt's y-down global coordinates
    // before it is applied.
    panel_->setGeometry(ScreenPoints::toQt(layout.panel, primaryGeometry).toRect());

    // Reduced motion, or no fade wanted, shows the panel at full alpha straight away.
    if (fadeIn && !MotionPreference::reduceMotion()) {
        panel_->setAlpha(0);
        panel_->show();
        panel_->raise();
        animations_.animate(QStringLiteral("alpha"), 0.0, 1.0, fadeInMs, TimingCurve::standard(),
                            [this](const QVariant& v) { panel_->setAlpha(v.toDouble()); });
    } else {
        // Alpha is forced to 1 in case an earlier interrupted fade left the panel partly
        // transparent.
        if (fadeIn) panel_->setAlpha(1);
        panel_->show();
        panel_->raise();
    }
}

}  // namespace zeduv
