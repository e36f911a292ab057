/*
 * Draws the 16 by 16 radio in one of three modes fixed at creation and turns presses into clicks.
 * In spinning mode the constructor starts a looping keyed animation from 0 to 360 degrees over one
 * second, which stores the angle and repaints; paintEvent rotates the arc by that angle. A click
 * needs onClick set and a left press released inside the widget; other presses are ignored and
 * pass to the parent.
 */
#include "Zeduv/Models/CloudRadioView.h"

#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zeduv {

CloudRadioView::CloudRadioView(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    setFixedSize(16, 16);
    if (mode_ == Mode::spinning) startSpin();
}

void CloudRadioView::setOnClick(std::function<void()> onClick) {
    onClick_ = std::move(onClick);
    if (onClick_) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
}

void CloudRadioView::startSpin() {
    // Prevents a second animation under the same key.
    if (animations_.isAnimating(spinKey)) return;
    auto* spin = animations_.animate(spinKey, 0.0, 360.0, spinDurationMs, QEasingCurve::Linear, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
    // A loop count of -1 repeats the turn forever.
    spin->setLoopCount(-1);
}

void CloudRadioView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const QRectF disc(0, 0, w, height());
    switch (mode_) {
        case Mode::idle:
            p.setPen(QPen(hexColor("#4a4380"), 2));
            p.setBrush(Qt::NoBrush);
            // The 1 inset keeps the 2-wide stroke inside the 16 pixels.
            p.drawEllipse(disc.adjusted(1, 1, -1, -1));
            break;
        case Mode::filled: {
            p.setPen(Qt::NoPen);
            p.setBrush(VLColor::accent().resolve(this));
            p.drawEllipse(disc);
            QPainterPath tick;  // points given with y up from the bottom edge
            // Uses w for the height as well, which holds while the size is square: with w 16 the
            // tick runs (4.48, 8.32), (7.04, 10.88), (11.52, 5.44).
            tick.moveTo(0.28 * w, w - 0.48 * w);
            tick.lineTo(0.44 * w, w - 0.32 * w);
            tick.lineTo(0.72 * w, w - 0.66 * w);
            QPen pen(VLColor::onAccent().resolve(this), 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
            break;
        }
        case Mode::spinning: {
            const QRectF ring = disc.adjusted(1, 1, -1, -1);
            const QColor accent = VLColor::accent().resolve(this);
            QPen track(ControlPaint::withAlpha(accent, 0.4), 2);
            track.setCapStyle(Qt::RoundCap);
            p.setPen(track);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring);
            QPen arc(accent, 2);
            arc.setCapStyle(Qt::RoundCap);
            p.setPen(arc);
            // Rotates about the disc's centre rather than the origin.
            p.translate(disc.center());
            p.rotate(angle_);
            p.translate(-disc.center());
            // A quarter of the circle from the three o'clock point.
            p.drawArc(ring, 0, -90 * 16);
            break;
        }
    }
}

void CloudRadioView::mousePressEvent(QMouseEvent* event) {
    if (!onClick_ || event->button() != Qt::LeftButton) {
        // Ignored, the press reaches the card behind.
        event->ignore();
        return;
    }
    pressed_ = true;
    event->accept();
}

void CloudRadioView::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no press taken here is passed on.
    if (!pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    // Releasing outside the radio cancels the click; onClick is checked again in case it was
    // cleared meanwhile.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
        // Calls a copy, so the callback survives if it replaces onClick.
        auto click = onClick_;
        click();
    }
}

}  // namespace zeduv
