#pragma once
// Windows that open at a frame stored in an earlier session (the settings and styles
// windows) open wholly on the screen they land on: the stored frame may come from another
// scale factor or another screen layout. The frame is moved inside the screen's available
// area, and shrunk only where it is larger than that area.
#include <QRect>

class QWidget;

namespace zeduv::WindowFrameFit {

// `frame` moved (and, along an axis where it is larger than `area`, shrunk) to lie wholly
// inside `area`. An empty area leaves the frame as it is.
QRect inside(const QRect& frame, const QRect& area);

// The available area of the screen a frame opens on: the screen it overlaps most, else the
// one nearest to its centre, else the primary screen; empty without screens.
QRect areaFor(const QRect& frame);

// Moves a top-level window, and shrinks it where it cannot fit, so that its whole frame
// (with the window manager's borders where they are already known) lies inside the available
// area of its screen. A minimum size gives way only as far as the screen makes it.
void keepOnScreen(QWidget& window);

}  // namespace zeduv::WindowFrameFit
