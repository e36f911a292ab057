/*
 * Shows and moves the orb: a fixed square panel with the circle face and, above it, the spinner
 * view. On construction it restores its saved place, or defaults to a corner of the main screen.
 * targetAlpha derives the opacity from hiddenForCapsule, recording, hover, expansion and the
 * spinner. applyAlpha applies it as window opacity with a compositor and as painted alpha without
 * one. Drags from the face or the capsule's disc share beginDrag, continueDrag and endDrag.
 * Movement starts past a 4-point threshold, is clamped to the current screen and reported through
 * onDrag, and the position is saved only if the orb really moved.
 */
#include "Zeduv/Overlay/QuickAccessIconWindow.h"

#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLOrbSurface.h"
#include "Zeduv/Interface/VLTooltipController.h"
#include "Zeduv/Overlay/OrbSpinnerView.h"
#include "Zeduv/Overlay/OrbWindowSupport.h"
#include "Zeduv/Overlay/OverlayMotion.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "platform/core/Defaults.h"
#include "platform/core/Logging.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace zeduv {
namespace core = platform::core;
namespace Orb = OrbWindowSupport;
namespace {

// Squared distances avoid a square root: an offset of (3, 2) gives 13 < 16 and stays put, while
// (3, 3) gives 18 and starts the drag.
constexpr double dragThresholdSquared = 16;  // 4 pt
// The part of the panel anything is drawn in: the ring at its largest (level and breath).
constexpr double drawnDiameter = 60;

}  // namespace

// A null defaults store falls back to the standard one.
QuickAccessIconWindow::QuickAccessIconWindow(core::Defaults* defaults)
    : FloatingPanel(Options{Kind::utility, false, false, 0}),
      defaults_(defaults ? defaults : &core::Defaults::standard()),
      circleView_(new QuickAccessCircleView(this)),
      spinnerView_(new OrbSpinnerView(this)) {
    setWindowTitle("Zeduv");
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    circleView_->setGeometry(0, 0, static_cast<int>(side), static_cast<int>(side));
    spinnerView_->setGeometry(0, 0, static_cast<int>(side), static_cast<int>(side));
    // The spinner view lies over the face, so the spinner draws on top.
    spinnerView_->raise();
    // Only the face's square takes clicks; the transparent corners pass them on.
    setInputRegion(QRegion(circleView_->hoverSquare().toRect()));
    // The idle alpha is set before the first show; showEvent applies it again.
    applyAlpha(idleAlpha);

    QPointer<QuickAccessIconWindow> self(this);
    // Entering or leaving the face forwards the change and closes any tooltip shown for the face.
    circleView_->onHoverChange = [self](bool hovered) {
        if (!self) return;
        if (self->onHoverChange) self->onHoverChange(hovered);
        VLTooltipController::shared().dismiss(self->circleView_);
    };
    // Qt's global coordinates are turned into points before reaching the shared drag path.
    circleView_->onMouseDrag = [self](QuickAccessCircleView::DragPhase phase, QPointF global) {
        if (!self) return;
        const kit::ScreenPoint pointer = OverlayScreens::current().fromQt(global);
        switch (phase) {
            case QuickAccessCircleView::DragPhase::press: self->beginDrag(self->circleView_, pointer); break;
            case QuickAccessCircleView::DragPhase::move: self->continueDrag(pointer); break;
            case QuickAccessCircleView::DragPhase::release: self->endDrag(); break;
        }
    };
    restorePosition();
}

QuickAccessIconWindow::~QuickAccessIconWindow() = default;

void QuickAccessIconWindow::setOriginInPoints(kit::ScreenPoint origin) {
    origin_ = origin;
    move(OverlayScreens::current().windowPosition(frameInPoints()));
}

void QuickAccessIconWindow::restorePosition() {
    const OverlayScreens& screens = OverlayScreens::current();
    std::optional<OverlayScreen> screen = screens.mainScreen();
    const auto all = screens.screens();
    // Without a main screen the first screen is used; with none at all the origin is left as it
    // is.
    if (!screen && !all.empty()) screen = all.front();
    if (!screen) return;

    const auto stored = defaults_->numberArray(positionKey);
    // Only exactly two finite numbers count as a saved position; anything else falls through to
    // the default corner.
    if (stored && stored->size() == 2 && std::isfinite((*stored)[0]) && std::isfinite((*stored)[1])) {
        const kit::ScreenPoint saved{(*stored)[0], (*stored)[1]};
        std::vector<kit::ScreenRect> visible;
        for (const auto& s : all) visible.push_back(s.visibleFrame);
        // The saved square is checked against every screen's visible frame; if no valid origin is
        // found, the saved one is used as it is.
        const auto valid = kit::ScreenGeometry::nearestValidOrigin({saved.x, saved.y, side, side}, visible);
        setOriginInPoints(valid.value_or(saved));
        if (Orb::orbDebug()) {
            std::string list;
            for (const auto& v : visible) list += (list.empty() ? "" : ", ") + Orb::describe(v);
            core::Log::line("🟠 orb restore: saved=" + Orb::describe(saved) + " → frame=" + Orb::describe(origin_) + " screens=[" +
                            list + "]");
        }
        return;
    }
    const kit::ScreenRect& v = screen->visibleFrame;
    // The default sits 20 points in from the right edge and 100 points up from the bottom of the
    // visible frame.
    setOriginInPoints({v.maxX() - side - 20, v.minY() + 100});
}

void QuickAccessIconWindow::savePosition() { defaults_->set(positionKey, core::DefaultsNumbers{origin_.x, origin_.y}); }

double QuickAccessIconWindow::targetAlpha() const {
    // Under an open capsule the orb is fully transparent, whatever else it is doing.
    if (hiddenForCapsule) return 0;
    if (circleView_->isRecording || circleView_->isHovered() || circleView_->isExpanded || hasSpinner()) return 1.0;
    return idleAlpha;
}

void QuickAccessIconWindow::updateAlpha(bool animated) {
    const double target = targetAlpha();
    if (!animated) {
        // Removing a running fade keeps it from overwriting the value set here.
        windowAnimations_.remove("alpha");
        applyAlpha(target);
        return;
    }
    windowAnimations_.animate("alpha", alpha_, target, 100, TimingCurve::standard(),
                              [this](const QVariant& v) { applyAlpha(v.toDouble()); });
}

void QuickAccessIconWindow::applyAlpha(double alpha) {
    alpha_ = alpha;
    // A compositor fades the whole window; without one the face paints itself fainter.
    if (isTranslucent()) {
        Orb::setSystemOpacity(this, alpha);
        circleView_->setPaintedAlpha(1);
        spinnerView_->setPaintedAlpha(1);
    } else {
        Orb::setSystemOpacity(this, 1);
        circleView_->setPaintedAlpha(alpha);
        spinnerView_->setPaintedAlpha(alpha);
    }
    // The dark disc under the face cannot fade: at 0 (under the capsule) nothing of the orb
    // may show, neither around the capsule's end nor over its disc when the orb lies above.
    setCutAway(alpha <= 0);
    update();
}

void QuickAccessIconWindow::showEvent(QShowEvent* event) {
    FloatingPanel::showEvent(event);
    // The stored alpha is applied again once the window is shown, choosing afresh between window
    // opacity and painted alpha.
    applyAlpha(alpha_);
}

QPainterPath QuickAccessIconWindow::shapeOutline() const {
    // The drawn circle is centred: with the 60-point diameter the inset is half of what remains of
    // side.
    const double inset = (side - drawnDiameter) / 2;
    QPainterPath path;
    path.addEllipse(QRectF(inset, inset, drawnDiameter, drawnDiameter));
    return path;
}

void QuickAccessIconWindow::paintEvent(QPaintEvent*) {
    if (isTranslucent()) return;
    // Nothing blends the panel with the desktop: a dark disc under the face, as large as the
    // window's shape.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VLOrbSurface::background());
    // A point wider than the shape: every pixel the shape keeps is wholly covered, so its
    // edge shows no half-drawn (dark) pixels.
    const double inset = (side - drawnDiameter) / 2 - 1;
    p.drawEllipse(QRectF(inset, inset, drawnDiameter + 2, drawnDiameter + 2));
}

// ---- Loading indications ----

void QuickAccessIconWindow::showModelLoadingPulse() {
    auto& layer = circleView_->layerAnimations();
    // A running pulse is not restarted, and reduced motion skips it entirely.
    if (layer.isAnimating("modelLoadingPulse")) return;
    if (MotionPreference::reduceMotion()) return;
    QPointer<QuickAccessCircleView> face(circleView_);
    // The face's opacity goes 1 → 0.5 → 1 over 1600 ms; the QPointer keeps a destroyed face from
    // being touched.
    OverlayMotion::keyframes(layer, "modelLoadingPulse", {1.0, 0.5, 1.0}, {0, 0.5, 1}, 1600, TimingCurve::easeInEaseOut(), -1,
                             [face](const QVariant& v) {
                                 if (face) face->setLayerOpacity(v.toDouble());
                             });
}

bool QuickAccessIconWindow::hasSpinner() const { return spinnerView_->spinner() != nullptr; }

void QuickAccessIconWindow::showLoadingSpinner() {
    if (hasSpinner()) return;
    circleView_->isWorking = true;
    circleView_->update();
    circleView_->applyAppearance(true);
    // The spinner is added before updateAlpha, so hasSpinner is already true and the fade goes to
    // full opacity.
    spinnerView_->addSpinner();
    updateAlpha(true);
}

void QuickAccessIconWindow::hideLoadingSpinner() {
    if (!hasSpinner()) return;
    spinnerView_->fadeOutSpinner();
    circleView_->isWorking = false;
    circleView_->update();
    circleView_->applyAppearance(true);
    updateAlpha(true);
}

void QuickAccessIconWindow::pulseSpinner() { spinnerView_->pulse(); }

// ---- Dragging ----

std::optional<OverlayScreen> QuickAccessIconWindow::currentScreen() const {
    return OverlayScreens::current().containingOrMain(centerInPoints());
}

void QuickAccessIconWindow::beginDrag(QWidget* source, kit::ScreenPoint pointer) {
    if (source) VLTooltipController::shared().dismiss(source);
    drag_ = Drag{pointer, origin_, false};
}

void QuickAccessIconWindow::continueDrag(kit::ScreenPoint pointer) {
    if (!drag_) return;
    const double dx = pointer.x - drag_->pointer.x;
    const double dy = pointer.y - drag_->pointer.y;
    // A non-finite offset is dropped, so no NaN or infinity reaches the origin.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    if (!drag_->begun) {
        if (dx * dx + dy * dy < dragThresholdSquared) return;
        drag_->begun = true;
    }
    kit::ScreenPoint next{drag_->origin.x + dx, drag_->origin.y + dy};
    const auto screen = currentScreen();
    if (screen) {
        const auto& v = screen->visibleFrame;
        // The square stays wholly inside the visible frame: on a frame with minX 0 and maxX 1440,
        // x is kept within 0 and 1440 − side.
        next.x = std::max(v.minX(), std::min(v.maxX() - side, next.x));
        next.y = std::max(v.minY(), std::min(v.maxY() - side, next.y));
    }
    // The origin is rounded to whole points before moving.
    setOriginInPoints({std::round(next.x), std::round(next.y)});
    if (screen && onDrag) onDrag(centerInPoints(), *screen);
}

void QuickAccessIconWindow::endDrag() {
    if (!drag_) return;
    const bool begun = drag_->begun;
    drag_.reset();
    // A press that never passed the threshold writes nothing to the defaults.
    if (begun) savePosition();
}

}  // namespace zeduv
