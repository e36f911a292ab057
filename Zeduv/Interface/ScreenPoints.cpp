/*
 * Converts between bottom-left, y-up points and Qt's top-left, y-down coordinates by flipping y
 * about the primary screen's bottom edge and shifting x by its left edge.
 */
#include "Zeduv/Interface/ScreenPoints.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace zeduv::ScreenPoints {
namespace {
QRect primaryGeometry() {
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen the geometry is empty, with zero origin and height, so y only
    // changes sign.
    return s ? s->geometry() : QRect();
}
// The line y = 0 of points is the bottom edge of the primary screen.
double flip(double y, const QRect& primary) { return primary.y() + primary.height() - y; }
}  // namespace

QRectF toQt(const QRectF& points, const QRect& primary) {
    // A rect's top in Qt is its top edge in points. On a 1920×1080 primary at (0, 0), points (100,
    // 200, 300, 50) map to Qt (100, 830, 300, 50).
    return QRectF(points.x() + primary.x(), flip(points.y() + points.height(), primary), points.width(), points.height());
}

QPointF toQt(const QPointF& point, const QRect& primary) { return QPointF(point.x() + primary.x(), flip(point.y(), primary)); }

// This is the inverse of toQt: the Qt bottom edge (y + height) flips to the point rect's y.
QRectF fromQt(const QRectF& qt, const QRect& primary) {
    return QRectF(qt.x() - primary.x(), flip(qt.y() + qt.height(), primary), qt.width(), qt.height());
}

QPointF fromQt(const QPointF& qt, const QRect& primary) { return QPointF(qt.x() - primary.x(), flip(qt.y(), primary)); }

QRectF toQt(const QRectF& points) { return toQt(points, primaryGeometry()); }
QRectF fromQt(const QRectF& qt) { return fromQt(qt, primaryGeometry()); }

QPoint windowPosition(const QRectF& points) {
    const QRectF r = toQt(points);
    return QPoint(static_cast<int>(std::lround(r.x())), static_cast<int>(std::lround(r.y())));
}

}  // namespace zeduv::ScreenPoints
