// Root positions from X (device pixels) in Qt's global coordinates, screen by screen.
#include "Zeduv/Interface/DesktopPointer.h"

#include <gtest/gtest.h>

using zeduv::DesktopPointer::fromDevicePixels;
using zeduv::DesktopPointer::ScreenScale;

TEST(DesktopPointer, DevicePixelsBecomeQtCoordinatesOnTheirScreen) {
    // A 1280x800 screen at 2 (640x400 in Qt), and a 1920x1080 screen at 1 to its right in
    // device pixels (Qt keeps each screen's top-left where X has it).
    const std::vector<ScreenScale> screens = {{QRect(0, 0, 640, 400), 2.0}, {QRect(1280, 0, 1920, 1080), 1.0}};
    struct Case {
        QPoint device, qt;
    } cases[] = {
        {{0, 0}, {0, 0}},
        {{1000, 700}, {500, 350}},
        {{1279, 799}, {639, 399}},
        {{1280, 10}, {1280, 10}},      // the unscaled screen as it is
        {{2000, 1000}, {2000, 1000}},
        {{-20, -20}, {-10, -10}},      // off every screen: the first screen's scale
    };
    for (const Case& c : cases) EXPECT_EQ(fromDevicePixels(c.device, screens), c.qt) << c.device.x() << "," << c.device.y();
    EXPECT_EQ(fromDevicePixels(QPoint(7, 9), {}), QPoint(7, 9));
}
