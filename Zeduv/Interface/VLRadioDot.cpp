/*
 * Paints the choice mark from three public fields that the owner sets: selected, hovering and
 * badgeNumber. When not chosen it strokes a ring in the border colour. When chosen it fills the
 * accent shape and then draws either the badge number or a check mark in the on-accent ink.
 */
#include "Zeduv/Interface/VLRadioDot.h"

#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLColor.h"

#include <QPainter>
#include <QPainterPath>

namespace zeduv {

VLRadioDot::VLRadioDot(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events pass through to whatever lies beneath, so the dot never gets hover or clicks
    // itself; `hovering` has to be set from outside.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A badge turns the circle into a square with radius 4. Without one, half the width makes a
// circle, for example 7.5 for the 15-point hint.
double VLRadioDot::cornerRadius() const { return badgeNumber ? 4.0 : width() / 2.0; }

QColor VLRadioDot::fillColor() const { return selected ? VLColor::accent().resolve(this) : QColor(Qt::transparent); }

QColor VLRadioDot::borderColor() const { return hexColor(hovering ? "#7d76a8" : "#4a4380"); }

QString VLRadioDot::badgeText() const {
    if (!selected || !badgeNumber) return {};
    return QString::number(*badgeNumber);
}

void VLRadioDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double w = bounds.width();
    const double h = bounds.height();
    if (!selected) {
        // A 2-point ring inside the bounds.
        painter.setPen(QPen(borderColor(), 2));
        painter.setBrush(Qt::NoBrush);
        // The path is inset by 1 point, half the pen width, so the stroke stays within the bounds.
        // The radius shrinks by the same 1 so the curve stays concentric.
        painter.drawPath(ControlPaint::roundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius() - 1));
        return;
    }
    painter.fillPath(ControlPaint::roundedRect(bounds, cornerRadius()), fillColor());
    const QColor ink = VLColor::onAccent().resolve(this);
    if (badgeNumber) {
        painter.setFont(VLFont::system(10, QFont::Bold));
        painter.setPen(ink);
        // An 11-point-tall band centred vertically; with h = 15 it starts at y = 2.
        painter.drawText(QRectF(0, (h - 11) / 2, w, 11), Qt::AlignCenter | Qt::TextSingleLine, badgeText());
        return;
    }
    // The check mark, drawn in the design's y-up coordinates scaled by the width.
    const auto at = [w, h](double x, double y) { return QPointF(x * w, h - y * w); };
    QPainterPath check;
    check.moveTo(at(0.28, 0.48));
    check.lineTo(at(0.44, 0.32));
    check.lineTo(at(0.72, 0.66));
    QPen pen(ink, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

}  // namespace zeduv
