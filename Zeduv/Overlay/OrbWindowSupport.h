#pragma once
// What the quick-access orb's windows (the icon and the blob around it) share: the window
// system's fade and the debug trace of their geometry.
#include "kit/ScreenGeometry.h"

#include <string>

class QWidget;

namespace zeduv::OrbWindowSupport {

// The window system fades the window (only X11 can here; elsewhere it is painted as is).
void setSystemOpacity(QWidget* window, double alpha);
// ZEDUV_ORB_DEBUG is set: the windows trace their geometry on the console.
bool orbDebug();
// "(x, y)" and "(x, y, width, height)" for the trace.
std::string describe(kit::ScreenPoint p);
std::string describe(const kit::ScreenRect& r);

}  // namespace zeduv::OrbWindowSupport
