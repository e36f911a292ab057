// The settings window on a real X display with a window manager (Xvfb and openbox): its
// size, its fixed width and its frame kept from one opening to the next. Runs in a process
// of its own (as CTest runs every test).
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Settings/SettingsWindow.h"
#include "Zeduv/Settings/SettingsWindowController.h"
#include "platform/core/Defaults.h"
#include "support/QtApp.h"

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <X11/Xlib.h>

using namespace zeduv;
using namespace std::chrono_literals;

namespace {

class X11Settings : public testsupport::DesktopTest {
protected:
    bool start() {
        if (!startDesktop()) return false;
        QtMainQueue::install();
        VLFont::registerFonts();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        Localization::shared().setBundle(ResourceBundle(ZEDUV_BUNDLE_DIR));
        return true;
    }
};

}  // namespace

TEST_F(X11Settings, OpensAtItsSizeStaysNarrowAndComesBackWhereItWas) {
    if (!start()) GTEST_SKIP() << skipReason;
    QPoint placed;
    {
        SettingsWindowController controller;
        controller.showSettings();
        SettingsWindow* window = controller.window();
        ASSERT_TRUE(viewable(*window));
        EXPECT_EQ(serverSize(*window), QSize(780, 560));

        // Asked to grow (as a window manager's resize would), it stays 780 wide.
        XResizeWindow(display, static_cast<Window>(window->winId()), 1100, 700);
        pump(500ms);
        EXPECT_EQ(serverSize(*window).width(), 780);
        EXPECT_EQ(window->width(), 780);
        EXPECT_GE(window->height(), 560);

        // Somewhere it fits whole with its title bar: a frame that does not is moved onto the
        // screen when it opens again.
        window->move(140, 40);
        ASSERT_TRUE(pumpUntil([&] { return window->pos() == QPoint(140, 40); }, 5000ms));
        placed = window->pos();
        window->close();
        pump(200ms);
    }
    SettingsWindowController again;
    again.showSettings();
    ASSERT_TRUE(viewable(*again.window()));
    pump(300ms);
    EXPECT_EQ(again.window()->pos(), placed);
    EXPECT_EQ(again.window()->width(), 780);
}
