/*
 * Fills the widget with its fill() colour, resolved for this widget at every paint, rounding only
 * the corners roundedCorners() allows. The radius is clamped to half the shorter side. Corners
 * that stay square are added back as r-by-r squares over the rounded path.
 */
#include "Zeduv/Interface/ChromaFillView.h"

#include "Zeduv/Interface/VLColor.h"

#include <QPainter>
#include <QPainterPath>

namespace zeduv {

ChromaFillView::ChromaFillView(QWidget* parent) : QWidget(parent) {}

const DynamicColor& ChromaFillView::fill() const { return VLColor::surface2(); }

RowCorners ChromaFillView::roundedCorners() const {
    return RowCorner::all;
}

void ChromaFillView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = fill().resolve(this);
    // For example, a corner of 14 on a 40×20 view gives r = 10; r of 0 or less means a plain
    // rectangle.
    const double r = std::min(corner(), std::min(width(), height()) / 2.0);
    if (r <= 0) {
        p.fillRect(rect(), color);
        return;
    }
    // A rounded rectangle whose square corners are filled back in.
    QPainterPath path;
    const QRectF b = rect();
    path.addRoundedRect(b, r, r);
    const RowCorners round = roundedCorners();
    if (!(round & RowCorner::topLeft)) path.addRect(QRectF(b.left(), b.top(), r, r));
    if (!(round & RowCorner::topRight)) path.addRect(QRectF(b.right() - r, b.top(), r, r));
    if (!(round & RowCorner::bottomLeft)) path.addRect(QRectF(b.left(), b.bottom() - r, r, r));
    if (!(round & RowCorner::bottomRight)) path.addRect(QRectF(b.right() - r, b.bottom() - r, r, r));
    // Winding fill makes the squares and the rounded rectangle unite where they overlap instead of
    // cancelling out.
    path.setFillRule(Qt::WindingFill);
    p.fillPath(path, color);
}

}  // namespace zeduv
