/*
 * Gives the orb's windows a shared helper: a window-system opacity that only takes effect on the
 * X11 (xcb) platform, a switch for debug tracing read from the environment on every call, and text
 * forms of screen points and rectangles for that trace.
 */
#include "Zeduv/Overlay/OrbWindowSupport.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <sstream>

namespace zeduv::OrbWindowSupport {

void setSystemOpacity(QWidget* window, double alpha) {
    // On any platform other than xcb the call does nothing, and the window keeps the alpha it
    // paints itself.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) window->setWindowOpacity(alpha);
}

// Only whether the variable is set counts, not its value.
bool orbDebug() { return std::getenv("ZEDUV_ORB_DEBUG") != nullptr; }

std::string describe(kit::ScreenPoint p) {
    std::ostringstream s;
    s << "(" << p.x << ", " << p.y << ")";
    return s.str();
}

std::string describe(const kit::ScreenRect& r) {
    std::ostringstream s;
    s << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
    return s.str();
}

}  // namespace zeduv::OrbWindowSupport
