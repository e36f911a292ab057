/*
 * Paints a rounded track with either a determinate fill whose width is the bar's width times the
 * progress, or, when indeterminate, a segment that sweeps along the track over and over. Each
 * moving value lives in animations_ under its own key (fill, sweep, flash); painting reads each
 * value's current presentation, falling back to the stored model value when no animation is
 * running. A value that completes the progress also flashes the success colour over the track.
 */
#include "Zeduv/Interface/VLProgressBar.h"

#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLGradient.h"
#include "kit/ProgressFraction.h"

#include <QLinearGradient>
#include <QPainter>

namespace zeduv {

namespace {
constexpr double corner = 3;
constexpr int fillDurationMs = 250;
constexpr int flashDurationMs = 240;
}  // namespace

VLProgressBar::VLProgressBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize(200, 6);
}

void VLProgressBar::setProgress(double value, bool animated) {
    const auto clamped = kit::clampedProgress(value);
    if (!clamped) return;  // 0/0 from a download of unknown size: keep what is shown
    // Checked against the old value before progress_ is overwritten.
    const bool completes = kit::completesProgress(progress_, *clamped);
    progress_ = *clamped;
    // A determinate value ends indeterminate mode, which stops the sweep.
    if (indeterminate_) setIndeterminate(false);
    layoutFill(animated);
    if (completes) flashComplete();
}

void VLProgressBar::setIndeterminate(bool indeterminate) {
    if (indeterminate == indeterminate_) return;
    indeterminate_ = indeterminate;
    if (!indeterminate_) animations_.remove(sweepKey);
    layoutFill(false);
}

void VLProgressBar::setFillColor(std::optional<QColor> color) {
    fillColor_ = color;
    update();
}

double VLProgressBar::fillWidth() const { return animations_.presentation(fillKey, fillWidth_).toDouble(); }

QRectF VLProgressBar::segmentRect() const {
    const double w = kit::indeterminateWidthFactor * width();
    const double centre = animations_.presentation(sweepKey, segmentCenter_).toDouble();
    return {centre - w / 2, 0, w, static_cast<double>(height())};
}

double VLProgressBar::flashOpacity() const { return animations_.presentation(flashKey, flash_).toDouble(); }

void VLProgressBar::layoutFill(bool animated) {
    if (indeterminate_) return layoutIndeterminate();
    // For example, a 200-wide bar at 0.5 targets 100; from is read before fillWidth_ changes, so
    // an animation already running continues from where it is now.
    const double target = width() * progress_;
    const double from = fillWidth();
    fillWidth_ = target;
    if (animated && !MotionPreference::reduceMotion()) {
        animations_.animate(fillKey, from, target, fillDurationMs, TimingCurve::easeOut(), [this](const QVariant&) { update(); });
    } else {
        // Without an animation, the presentation falls back to fillWidth_, and the new width shows
        // at once.
        animations_.remove(fillKey);
    }
    update();
}

void VLProgressBar::layoutIndeterminate() {
    const double w = width();
    const auto path = kit::sweepPath(w);
    segmentCenter_ = path.segmentWidth / 2;  // at rest: the left end
    update();
    // Under reduced motion, or at zero width, the segment stays still at the left end.
    if (MotionPreference::reduceMotion() || !(w > 0)) {
        animations_.remove(sweepKey);
        return;
    }
    // A sweep keeps running through layout passes at the same width.
    if (animations_.isAnimating(sweepKey) && lastIndeterminateWidth_ == w) return;
    // The width is remembered so that a resize, not just a repeated layout pass, starts a new
    // sweep with a new path.
    lastIndeterminateWidth_ = w;
    auto* sweep = new QVariantAnimation();
    sweep->setStartValue(path.fromCenterX);
    sweep->setEndValue(path.toCenterX);
    sweep->setDuration(kit::sweepDurationMs);
    sweep->setEasingCurve(TimingCurve::easeInEaseOut());
    // A loop count of −1 repeats the sweep until the animation is removed.
    sweep->setLoopCount(-1);
    connect(sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant&) { update(); });
    animations_.start(sweepKey, sweep);
}

void VLProgressBar::flashComplete() {
    if (MotionPreference::reduceMotion()) return;
    auto* flash = new QVariantAnimation();
    flash->setDuration(flashDurationMs);
    // The flash rises from 0 to 0.9 at the midpoint and back to 0 over 240 ms.
    flash->setKeyValueAt(0, 0.0);
    flash->setKeyValueAt(0.5, 0.9);
    flash->setKeyValueAt(1, 0.0);
    connect(flash, &QVariantAnimation::valueChanged, this, [this](const QVariant&) { update(); });
    animations_.start(flashKey, flash);
}

void VLProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPainterPath clip = ControlPaint::roundedRect(bounds, corner);
    // The clip keeps the fill and the flash inside the track's rounded corners.
    painter.setClipPath(clip);
    painter.fillPath(clip, VLColor::surfaceRaised().resolve(this));

    const QRectF fill = indeterminate_ ? segmentRect() : QRectF(0, 0, fillWidth(), bounds.height());
    if (fill.width() > 0) {
        QLinearGradient gradient(fill.left(), 0, fill.right(), 0);
        if (fillColor_) {
            // A single colour at both stops paints a solid fill.
            gradient.setColorAt(0, *fillColor_);
            gradient.setColorAt(1, *fillColor_);
        } else {
            VLGradient::applyComet(gradient, Appearance::of(this));
        }
        painter.fillPath(ControlPaint::roundedRect(fill, corner), gradient);
    }
    // The flash is painted over the whole track, fill included.
    if (const double flash = flashOpacity(); flash > 0) {
        painter.setOpacity(flash);
        painter.fillPath(clip, VLColor::success().resolve(this));
    }
}

void VLProgressBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFill(false);
}

void VLProgressBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Running the layout again on show starts a sweep that a zero-width layout before the bar was
    // shown never started.
    if (indeterminate_) layoutIndeterminate();
}

}  // namespace zeduv
