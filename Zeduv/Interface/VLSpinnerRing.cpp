/*
 * Draws a loading ring: a faint full circle, plus a quarter arc rotated by angle_. An endless
 * QVariantAnimation stored under spinKey moves that angle from 0 to 360 once per duration.
 * startSpinning records the wish and arms the animation; resize and show arm it again while
 * spinning, and stopSpinning removes it. Under Reduce Motion no animation starts, so the arc stays
 * at its last angle.
 */
#include "Zeduv/Interface/VLSpinnerRing.h"

#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/VLColor.h"

#include <QPainter>
#include <QPen>

namespace zeduv {

namespace {
constexpr double lineWidth = 2;
}

VLSpinnerRing::VLSpinnerRing(QWidget* parent) : VLSpinnerRing(VLColor::accent(), 0.4, 1.0, parent) {}

VLSpinnerRing::VLSpinnerRing(DynamicColor color, double trackAlpha, double durationSeconds, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), trackAlpha_(trackAlpha), duration_(durationSeconds) {
    // The ring takes no mouse events, so clicks reach the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VLSpinnerRing::setColor(const DynamicColor& color) {
    color_ = color;
    update();
}

void VLSpinnerRing::setTrackAlpha(double alpha) {
    trackAlpha_ = alpha;
    update();
}

void VLSpinnerRing::startSpinning() {
    spinning_ = true;
    armSpin();
}

void VLSpinnerRing::stopSpinning() {
    spinning_ = false;
    // angle_ keeps its last value, so the arc stops where it is.
    animations_.remove(spinKey);
}

void VLSpinnerRing::armSpin() {
    if (MotionPreference::reduceMotion()) return;  // the arc stands still
    // A running turn is left alone, so re-arming on resize or show neither restarts nor stacks it.
    if (animations_.isAnimating(spinKey)) return;
    auto* turn = new QVariantAnimation();
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    // The duration is in milliseconds, so 1.0 s gives 1000 ms per turn. duration_ is only read
    // here, so setDuration takes effect at the next arming.
    turn->setDuration(static_cast<int>(duration_ * 1000));
    turn->setLoopCount(-1);
    connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
    animations_.start(spinKey, turn);
}

void VLSpinnerRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-point inset keeps the 2-point pen inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor c = color_.resolve(this);
    // The track alpha scales the colour's own alpha: 0.4 × 1.0 gives 0.4, and 0.4 × 0.5 gives 0.2.
    QPen pen(ControlPaint::withAlpha(c, trackAlpha_ * c.alphaF()), lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    // The rotation turns about the ring's centre rather than the widget origin.
    painter.translate(ring.center());
    painter.rotate(angle_);
    painter.translate(-ring.center());
    pen.setColor(c);
    painter.setPen(pen);
    // A quarter of the circle from three o'clock.
    painter.drawArc(ring, 0, -90 * 16);
}

void VLSpinnerRing::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (spinning_) armSpin();
}

void VLSpinnerRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (spinning_) armSpin();
}

}  // namespace zeduv
