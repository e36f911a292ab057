/*
 * Draws the tray icon's images and drives the indeterminate spin. updateIcon renders currentState
 * through generateIcon, keeps the image in lastImage_ and hands it to the sink; a change of the
 * desktop's scheme redraws only once something has been drawn. The spin is a chain of single-shot
 * timers, each advancing step_ and the rotation before redrawing, and drawProgressRing reads that
 * rotation whenever no progress is given. All geometry is written y-up around the centre and
 * flipped by point and rect.
 */
#include "Zeduv/Menu/StatusBarIconManager.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numbers>

namespace zeduv {

namespace {

constexpr double size = StatusBarIconManager::imageSize;
// With a 22-point image, size - 11 is again 11, so the y flip leaves the centre where it was.
constexpr QPointF centre{11, 11};  // the same in both directions of y

// The y-up geometry into the painter's y-down space.
QPointF point(double x, double y) { return {x, size - y}; }
// The y-up bottom edge y becomes a y-down top edge of size - y - h: rect(0, 0, 2, 3) lands at top
// 19.
QRectF rect(double x, double y, double w, double h) { return {x, size - y - h, w, h}; }

QPen pen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
    QPen p(color, width);
    p.setCapStyle(cap);
    return p;
}

// The microphone's capsule and base bar.
const QRectF capsule = rect(centre.x() - 4.5, centre.y() - 6.5 + 2.2, 9, 13);
// The capsule's bottom sits at 6.7 (y-up), so the bar sits 3 below it, at 3.7, 1.8 high; in the
// painter that is a top of 22 - 3.7 - 1.8 = 16.5.
const QRectF baseBar = rect(centre.x() - 5.5, (centre.y() - 6.5 + 2.2) - 3, 11, 1.8);

void drawMicrophone(QPainter& p, const QColor& color, bool filled) {
    // Cleared first so the outline variant does not inherit a brush left on the painter by an
    // earlier drawing.
    p.setBrush(Qt::NoBrush);
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    } else {
        p.setPen(pen(color, 1.6));
    }
    p.drawRoundedRect(capsule, 4.5, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(baseBar, 0.9, 0.9);
}

}  // namespace

StatusBarIconManager::StatusBarIconManager(IconSink sink, QObject* parent) : QObject(parent), sink_(std::move(sink)) {
    // The plain states follow the desktop's scheme.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, [this] {
        // An empty lastImage_ means updateIcon has not run yet, and a scheme change then must not
        // draw before the caller has set a state.
        if (!lastImage_.isNull()) updateIcon();
    });
}

// Cancels the pending tick, whose callback captures this.
StatusBarIconManager::~StatusBarIconManager() { stopAnimation(); }

QColor StatusBarIconManager::foreground(Appearance scheme) {
    return scheme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
}

void StatusBarIconManager::updateIcon() {
    lastImage_ = generateIcon(currentState);
    if (sink_) sink_(QIcon(QPixmap::fromImage(lastImage_)));
}

void StatusBarIconManager::startAnimation() {
    // A non-null tick_ is the sign of a running spin, so a second start does not chain a second
    // timer.
    if (tick_) return;
    scheduleTick();
}

void StatusBarIconManager::scheduleTick() {
    // One single-shot per tick, each scheduling the next before redrawing, rather than a repeating
    // timer.
    tick_ = KitTimers::current().singleShot(tickInterval, this, [this] {
        // Counted in whole 6° steps, so that sixty of them make exactly one turn.
        step_ = (step_ + 1) % 60;
        // Step 15 gives 15 × π/30 = π/2, a quarter turn.
        rotationAngle_ = step_ * std::numbers::pi / 30;
        scheduleTick();
        updateIcon();
    });
}

void StatusBarIconManager::stopAnimation() {
    if (tick_) tick_->cancel();
    tick_.reset();
    step_ = 0;
    rotationAngle_ = 0;
}

QImage StatusBarIconManager::generateIcon(const State& state, Appearance scheme) const {
    // 22 points × 2 = 44 pixels; the device pixel ratio lets the painter keep working in points.
    const int pixels = static_cast<int>(size * scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (state.kind) {
    case State::Kind::idle:
    case State::Kind::ready:
        drawMicrophone(p, foreground(scheme), false);
        break;
    case State::Kind::recording:
        drawMicrophone(p, recordingColor, true);
        break;
    case State::Kind::error:
        drawMicrophone(p, errorColor, false);
        drawSlash(p, errorColor);
        break;
    case State::Kind::loading: {
        // Clamped again because currentState can be assigned directly, without going through
        // State::loading.
        const std::optional<double> progress = state.progress ? kit::clampedProgress(*state.progress) : std::nullopt;
        drawProgressRing(p, progress);
        // The small microphone shows only with a known progress; its y-up rect runs from 7.6 to
        // 14.4, centred on 11 like the ring.
        if (progress) {
            p.setPen(pen(foreground(scheme), 1.1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(rect(centre.x() - 2.1, centre.y() - 3.4, 4.2, 6.8), 2.1, 2.1);
        }
        break;
    }
    }
    return image;
}

void StatusBarIconManager::drawProgressRing(QPainter& p, std::optional<double> progress) const {
    // A determinate ring uses the wider radius of 8; the spinning one is drawn at 7.25.
    const double radius = progress ? ringRadius : 7.25;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QColor track = ringColor;
    track.setAlphaF(0.22f);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(track, ringLineWidth));
    p.drawEllipse(circle);

    // Angles as on a y-up plane, counter-clockwise positive; Qt's arcs use the same
    // visual convention, so they pass unchanged. Clockwise = negative sweep.
    double start = 90, sweep = 0;
    if (progress) {
        // Progress 0.25 gives a sweep of -90: a clockwise quarter from twelve o'clock.
        sweep = -std::clamp(*progress, 0.0, 1.0) * 360;
    } else {
        // A rotation of π/2 gives a start of 0 (three o'clock), and the -90 sweep then runs
        // clockwise to six o'clock.
        start = 90 - rotationAngle_ * 180 / std::numbers::pi;
        sweep = -90;
    }
    // Zero progress leaves only the faint track.
    if (sweep == 0) return;
    QPainterPath arc;
    // Moving to the arc's start first keeps the path from opening with a line from the origin.
    arc.arcMoveTo(circle, start);
    arc.arcTo(circle, start, sweep);
    p.setPen(pen(ringColor, ringLineWidth, Qt::RoundCap));
    p.drawPath(arc);
}

void StatusBarIconManager::drawSlash(QPainter& p, const QColor& color) {
    p.setPen(pen(color, 1.8, Qt::RoundCap));
    // From (3, 5) to (19, 19) y-up, a stroke from the lower left to the upper right across the
    // microphone.
    p.drawLine(point(centre.x() - 8, centre.y() - 6), point(centre.x() + 8, centre.y() + 8));
}

}  // namespace zeduv
