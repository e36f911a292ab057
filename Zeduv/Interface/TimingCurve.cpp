/*
 * Builds Qt Bézier easing curves that run from (0,0) to a fixed end at (1,1) from two control
 * points, plus the named presets built on them.
 */
#include "Zeduv/Interface/TimingCurve.h"

#include <QPointF>

namespace zeduv::TimingCurve {

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    // This single segment ends the spline at (1, 1); the start at (0, 0) is implicit.
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

QEasingCurve easeInEaseOut() { return bezier(0.42, 0, 0.58, 1); }
QEasingCurve easeOut() { return bezier(0, 0, 0.58, 1); }
QEasingCurve easeIn() { return bezier(0.42, 0, 1, 1); }
QEasingCurve standard() { return bezier(0.25, 0.1, 0.25, 1); }
QEasingCurve linear() { return QEasingCurve(QEasingCurve::Linear); }

}  // namespace zeduv::TimingCurve
