/*
 * Draws the comet ring as a conic gradient rotated by the current angle, then fills the centre
 * hole over it. The angle, or the ring's opacity, is driven by an endless QVariantAnimation stored
 * under one of two keys. start chooses which one from the Reduce Motion setting at that moment,
 * and stop removes both keys. Each animation value is stored in a field and schedules a repaint,
 * and paintEvent reads those fields.
 */
#include "Zeduv/Interface/VLCometSpinner.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/MotionPreference.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

namespace zeduv {

VLCometSpinner::VLCometSpinner(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to whatever lies beneath, so the spinner never takes clicks meant
    // for the widget it decorates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VLCometSpinner::setHoleRatio(double ratio) {
    holeRatio_ = ratio;
    update();
}

void VLCometSpinner::setHoleColor(const QColor& color) {
    holeColor_ = color;
    update();
}

void VLCometSpinner::start() {
    if (MotionPreference::reduceMotion()) {
        // Only the pulse key is checked here, so a repeated start is a no-op only while a pulse is
        // already running.
        if (animations_.isAnimating(pulseKey)) return;
        // 0.5 → 1 in 0.8 s and back again, without end.
        auto* pulse = new QVariantAnimation();
        pulse->setDuration(1600);
        pulse->setKeyValueAt(0, 0.5);
        pulse->setKeyValueAt(0.5, 1.0);
        pulse->setKeyValueAt(1, 0.5);
        pulse->setLoopCount(-1);
        // Set before the first value arrives, so the first frame already shows the pulse at its
        // low end rather than at full opacity.
        opacity_ = 0.5;
        connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity_ = v.toDouble();
            update();
        });
        animations_.start(pulseKey, pulse);
        return;
    }
    if (animations_.isAnimating(spinKey)) return;
    auto* turn = new QVariantAnimation();
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    // One full turn every 1.1 s; the loop count of -1 repeats it until stop removes it.
    turn->setDuration(1100);
    turn->setLoopCount(-1);
    connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
    animations_.start(spinKey, turn);
}

void VLCometSpinner::stop() {
    animations_.remove(spinKey);
    animations_.remove(pulseKey);
    // Full opacity is restored so a stopped ring, or a later turn, is not left wherever the pulse
    // was; the angle is kept as it was.
    opacity_ = 1;
    update();
}

void VLCometSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPointF centre = bounds.center();
    // The gradient runs counter-clockwise from six o'clock: a faint tail, then yellow, pink
    // and the violet head, cut off sharply; turning counter-clockwise, the head leads.
    QConicalGradient ring(centre, 270 + angle_);
    ring.setColorAt(0.0, Qt::transparent);
    ring.setColorAt(0.4, Qt::transparent);
    ring.setColorAt(0.55, hexColor("#ffd257"));
    ring.setColorAt(0.75, hexColor("#ff5ea8"));
    ring.setColorAt(0.95, hexColor("#a76cff"));
    ring.setColorAt(1.0, Qt::transparent);
    QPainterPath circle;
    circle.addEllipse(bounds);
    // The opacity covers the ring only and is reset before the hole, so the hole stays opaque
    // while the ring pulses.
    painter.setOpacity(opacity_);
    painter.fillPath(circle, ring);
    painter.setOpacity(1);
    // The hole's diameter follows the width: a 40-pixel-wide spinner at the default 0.68 gets a
    // 27.2-pixel hole centred in the rect.
    const double d = bounds.width() * holeRatio_;
    QPainterPath hole;
    hole.addEllipse(QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d));
    painter.fillPath(hole, holeColor_);
}

}  // namespace zeduv
