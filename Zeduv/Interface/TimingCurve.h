#pragma once
// The design's timing curves as Qt easing curves (cubic Bézier from (0,0) to (1,1)).
#include <QEasingCurve>

namespace zeduv::TimingCurve {

QEasingCurve bezier(double x1, double y1, double x2, double y2);
QEasingCurve easeInEaseOut();  // 0.42, 0, 0.58, 1
QEasingCurve easeOut();        // 0, 0, 0.58, 1
QEasingCurve easeIn();         // 0.42, 0, 1, 1
QEasingCurve standard();       // the default curve: 0.25, 0.1, 0.25, 1
QEasingCurve linear();

}  // namespace zeduv::TimingCurve
