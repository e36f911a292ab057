/*
 * Paints the tier dot at a fixed 16 by 16, resolving each colour against the widget at paint time.
 * Each tier draws its own figure; rings are inset 1 px so the 2 px pen stays inside the widget.
 */
#include "Zeduv/Models/ModelRadioDot.h"

#include "Zeduv/Interface/VLColor.h"

#include <QPainter>
#include <QPainterPath>

namespace zeduv {

ModelRadioDot::ModelRadioDot(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

void ModelRadioDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const QRectF disc(0, 0, w, height());
    switch (tier) {
        case ModelRowTier::active: {
            p.setPen(Qt::NoPen);
            p.setBrush(VLColor::accent().resolve(this));
            p.drawEllipse(disc);
            // The tick's points are given with y up from the dot's bottom edge.
            QPainterPath tick;
            // The width also serves as the height since the dot is square; at w = 16 the tick runs
            // through (4.48, 8.32), (7.04, 10.88) and (11.52, 5.44).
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
        case ModelRowTier::fallback: {
            const QColor info = VLColor::info().resolve(this);
            p.setPen(QPen(info, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc.adjusted(1, 1, -1, -1));
            // The inner dot is 40% of the width, 6.4 px at 16, centred in the ring.
            const double inner = 0.4 * w;
            p.setPen(Qt::NoPen);
            p.setBrush(info);
            p.drawEllipse(QRectF((w - inner) / 2, (height() - inner) / 2, inner, inner));
            break;
        }
        case ModelRowTier::idle:
            p.setPen(QPen(VLColor::textTertiary().resolve(this), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc.adjusted(1, 1, -1, -1));
            break;
    }
}

}  // namespace zeduv
