#pragma once
// Every window of the application opens wholly on the screen it lands on, title bar and
// borders included: a stored frame may come from another scale factor or screen layout, and
// a window's design size may be larger than a small screen at a large scale. The frame is
// moved inside the screen's available area, and shrunk only where it is larger than that area.
#include <QRect>

class QWidget;

namespace zeduv::WindowFrameFit {

// `frame` moved (and, along an axis where it is larger than `area`, shrunk) to lie wholly
// inside `area`. An empty area leaves the frame as it is.
QRect inside(const QRect& frame, const QRect& area);

// The available area of the screen a frame opens on: the screen it overlaps most, else the
// one nearest to its centre, else the primary screen; empty without screens.
QRect areaFor(const QRect& frame);

// Moves a top-level window, and shrinks it where it cannot fit, so that its whole frame (with
// the window manager's borders, asked for ahead when the window has not been framed yet)
// lies inside the available area of its screen. A minimum size gives way only as far as the
// screen makes it.
void keepOnScreen(QWidget& window);

}  // namespace zeduv::WindowFrameFit
