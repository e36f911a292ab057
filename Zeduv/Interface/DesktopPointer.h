#pragma once
// The pointer as X reports it (root positions in device pixels) turned into Qt's global
// coordinates, which are scaled on a scaled screen (QT_SCALE_FACTOR, per-screen factors).
// Every window that watches presses on the whole desktop gets them through here.
#include "platform/core/Expected.h"
#include "platform/desktop/RawButtonMonitor.h"

#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

namespace zeduv::DesktopPointer {

struct ScreenScale {
    QRect geometry;      // Qt's global coordinates
    double ratio = 1.0;  // device pixels per Qt pixel
};

// The root position `device` in Qt's coordinates on these screens: the screen whose device
// pixels hold it scales it about its top-left corner (which both systems share); off every
// screen, the first screen's ratio applies.
QPoint fromDevicePixels(const QPoint& device, const std::vector<ScreenScale>& screens);
// With the running application's screens.
QPoint fromDevicePixels(const QPoint& device);

// Watches left and right button presses anywhere on the desktop; `handler` gets each on the
// main queue with the pointer in Qt's global coordinates.
platform::core::Expected<std::unique_ptr<platform::desktop::RawButtonMonitor>, platform::core::Error> watchPresses(
    std::function<void(const QPoint& global)> handler);

}  // namespace zeduv::DesktopPointer
