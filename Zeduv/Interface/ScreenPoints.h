#pragma once
// The design's geometry is in points (one logical pixel) with the origin at the bottom left of
// the primary screen and y growing upwards; Qt's is top-left and y down. Geometry code stays
// in points and converts once, where a window is placed. (Part of the screen's geometry
// service proper, ScreenGeometry, lives with the windows that need it.)
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace zeduv::ScreenPoints {

// `primary` is the primary screen's geometry in Qt coordinates.
QRectF toQt(const QRectF& points, const QRect& primary);
QPointF toQt(const QPointF& point, const QRect& primary);
QRectF fromQt(const QRectF& qt, const QRect& primary);
QPointF fromQt(const QPointF& qt, const QRect& primary);

// With the running application's primary screen.
QRectF toQt(const QRectF& points);
QRectF fromQt(const QRectF& qt);
// The top-left position for a window whose frame is `points`, rounded to whole pixels.
QPoint windowPosition(const QRectF& points);

}  // namespace zeduv::ScreenPoints
