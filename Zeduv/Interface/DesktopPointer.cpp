/*
 * Converts X root positions in device pixels to Qt global coordinates. It finds the screen whose
 * device-pixel extent holds the point and divides the offset from that screen's corner by its
 * ratio. The primary screen is listed first, so it serves as the fallback for a point on no
 * screen. watchPresses wraps the raw button monitor and passes on only buttons 1 and 3, already
 * converted.
 */
#include "Zeduv/Interface/DesktopPointer.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace zeduv::DesktopPointer {
namespace {
QPoint scaled(const QPoint& device, const ScreenScale& s) {
    // A zero or negative ratio is treated as 1.
    const double r = s.ratio > 0 ? s.ratio : 1.0;
    const QPoint origin = s.geometry.topLeft();
    // Example: for a screen at (1920,0) with ratio 2, device point (2920,100) gives (1920+500,
    // 0+50) = (2420,50).
    return origin + QPoint(int(std::floor((device.x() - origin.x()) / r)), int(std::floor((device.y() - origin.y()) / r)));
}
}  // namespace

QPoint fromDevicePixels(const QPoint& device, const std::vector<ScreenScale>& screens) {
    for (const ScreenScale& s : screens) {
        const double r = s.ratio > 0 ? s.ratio : 1.0;
        // The rectangle keeps the screen's Qt origin but takes its size in device pixels, matching
        // how the device point is measured from that shared corner.
        const QRect pixels(s.geometry.topLeft(), QSize(int(std::lround(s.geometry.width() * r)), int(std::lround(s.geometry.height() * r))));
        if (pixels.contains(device)) return scaled(device, s);
    }
    // With no screens at all, the point is returned unchanged.
    return screens.empty() ? device : scaled(device, screens.front());
}

QPoint fromDevicePixels(const QPoint& device) {
    std::vector<ScreenScale> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen()) screens.push_back({primary->geometry(), primary->devicePixelRatio()});
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen()) screens.push_back({s->geometry(), s->devicePixelRatio()});
    return fromDevicePixels(device, screens);
}

platform::core::Expected<std::unique_ptr<platform::desktop::RawButtonMonitor>, platform::core::Error> watchPresses(
    std::function<void(const QPoint& global)> handler) {
    return platform::desktop::RawButtonMonitor::start([handler = std::move(handler)](const platform::desktop::RawButtonEvent& e) {
        // X button 1 is left and 3 is right; the middle button and wheel buttons are ignored.
        if (e.button == 1 || e.button == 3) handler(fromDevicePixels(QPoint(e.rootX, e.rootY)));
    });
}

}  // namespace zeduv::DesktopPointer
