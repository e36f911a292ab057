/*
 * Paints the header cloud as one winding-filled path, a rounded bar under two overlapping circles,
 * in the tint resolved for this widget and at the stored opacity; the widget is fixed at 22 by 15.
 */
#include "Zeduv/Models/CloudGlyphView.h"

#include <QPainter>
#include <QPainterPath>

namespace zeduv {

CloudGlyphView::CloudGlyphView(DynamicColor tint, double glyphOpacity, QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), glyphOpacity_(glyphOpacity) {
    setFixedSize(22, 15);
}

void CloudGlyphView::paintEvent(QPaintEvent*) {
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(glyphOpacity_);
    // The shapes are placed with the origin at the bottom left.
    auto flipped = [h](double x, double y, double width, double height) {
        return QRectF(x, h - y - height, width, height);
    };
    QPainterPath cloud;
    // Winding fill keeps the overlaps of bar and circles filled instead of leaving holes.
    cloud.setFillRule(Qt::WindingFill);
    cloud.addRoundedRect(flipped(0, 0, w, 0.6 * h), 0.3 * h, 0.3 * h);
    cloud.addEllipse(flipped(0.14 * w, 0.2 * h, 0.6 * h, 0.6 * h));
    cloud.addEllipse(flipped(0.45 * w, 0.27 * h, 0.73 * h, 0.73 * h));
    p.fillPath(cloud, tint_.resolve(this));
}

}  // namespace zeduv
