// The settings window on a real X display with a window manager (Xvfb and openbox): its
// size, its fixed width and its frame kept from one opening to the next; its whole frame on
// the screen at large scales; a notice in front of it. Runs in a process
// of its own (as CTest runs every test).
#include "Zeduv/App/AlertBox.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Settings/SettingsWindow.h"
#include "Zeduv/Settings/SettingsWindowController.h"
#include "platform/core/Defaults.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <X11/Xlib.h>

using namespace zeduv;
using namespace std::chrono_literals;

namespace {

class X11Settings : public testsupport::DesktopTest {
protected:
    bool start() { return startDesktop() && prepared(); }
    bool prepared() {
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

namespace {

class X11SettingsAtScale : public X11Settings, public ::testing::WithParamInterface<testsupport::ScreenAtScale> {
protected:
    bool startAtScale() { return startDesktopAt(GetParam()) && prepared(); }
    // The client windows from bottom to top, as the window manager stacks them.
    std::vector<Window> stacking() {
        std::vector<Window> order;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom list = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
        if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 1024, False, AnyPropertyType, &type, &format, &n,
                               &after, &data) == Success &&
            data && format == 32)
            order.assign(reinterpret_cast<Window*>(data), reinterpret_cast<Window*>(data) + n);
        if (data) XFree(data);
        return order;
    }
    // Whether `upper` is stacked above `lower`.
    bool above(QWidget& upper, QWidget& lower) {
        const auto order = stacking();
        const auto at = [&](QWidget& w) { return std::find(order.begin(), order.end(), static_cast<Window>(w.winId())); };
        return at(upper) != order.end() && at(lower) != order.end() && at(upper) > at(lower);
    }
};

}  // namespace

TEST_P(X11SettingsAtScale, OpensWithItsWholeFrameOnTheScreen) {
    if (!startAtScale()) GTEST_SKIP() << skipReason;
    SettingsWindowController controller;
    controller.showSettings();
    SettingsWindow* window = controller.window();
    ASSERT_TRUE(framed(*window));
    pump(300ms);
    const QRect screen = serverScreen(), frame = serverFrame(*window);
    EXPECT_TRUE(screen.contains(frame)) << GetParam().name << ": frame at " << frame.x() << "," << frame.y() << " "
                                        << frame.width() << "x" << frame.height();
    EXPECT_EQ(window->width(), SettingsWindow::fixedWidth);
    saveFrameShot(*window, "settingsx11", std::string("settings-") + GetParam().name);
}

TEST_P(X11SettingsAtScale, ANoticeStaysInFrontOfTheSettingsWindowOpenedAfterIt) {
    if (!startAtScale()) GTEST_SKIP() << skipReason;
    QPointer<QMessageBox> notice = AlertBox::notify({"The Base model could not be loaded", "Try another model.", {"OK"}});
    ASSERT_TRUE(framed(*notice));
    SettingsWindowController controller;
    controller.showSettings();
    ASSERT_TRUE(framed(*controller.window()));
    EXPECT_TRUE(pumpUntil([&] { return above(*notice, *controller.window()); }, 3000ms)) << "the settings window covers the notice";

    // Brought up again, and clicked: the notice stays in front.
    controller.showSettings();
    pump(300ms);
    EXPECT_TRUE(above(*notice, *controller.window()));
    const QRect frame = serverFrame(*controller.window());
    ASSERT_TRUE(xdotoolClick(frame.topLeft() + QPoint(frame.width() / 6, frame.height() - 30)));
    pump(300ms);
    EXPECT_TRUE(above(*notice, *controller.window()));
    saveFrameShot(*controller.window(), "settingsx11", std::string("notice-over-settings-") + GetParam().name);
    if (notice) notice->close();
}

INSTANTIATE_TEST_SUITE_P(Screens, X11SettingsAtScale,
                         ::testing::Values(testsupport::ScreenAtScale{"FullHDAtOne", "1920x1080x24", "1"},
                                           testsupport::ScreenAtScale{"FullHDAtTwo", "1920x1080x24", "2"},
                                           testsupport::ScreenAtScale{"LaptopAtOneAndAHalf", "1366x768x24", "1.5"}),
                         [](const auto& info) { return std::string(info.param.name); });
