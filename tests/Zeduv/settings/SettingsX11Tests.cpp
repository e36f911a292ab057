// The settings window on a real X display with a window manager (Xvfb and openbox): its
// size, its fixed width and its frame kept from one opening to the next. Runs in a process
// of its own (as CTest runs every test).
#include "Zeduv/App/L.h"
#include "Zeduv/App/QtMainQueue.h"
#include "Zeduv/App/ResourceBundle.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Settings/SettingsWindow.h"
#include "Zeduv/Settings/SettingsWindowController.h"
#include "platform/core/Defaults.h"
#include "support/QtApp.h"

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopSession.h"

#include <X11/Xlib.h>

using namespace zeduv;
using namespace std::chrono_literals;
using testsupport::DesktopSession;

namespace {

class X11Settings : public ::testing::Test {
protected:
    bool start() {
        if (QCoreApplication::instance()) {
            skipReason = "a Qt application already runs in this process: run this test alone";
            return false;
        }
        session = DesktopSession::start({.windowManager = true}, skipReason);
        if (!session) return false;
        app = testsupport::xcbApp();
        if (!app) {
            skipReason = "no xcb platform";
            return false;
        }
        QtMainQueue::install();
        VLFont::registerFonts();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        Localization::shared().setBundle(ResourceBundle(ZEDUV_BUNDLE_DIR));
        display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
        return true;
    }
    void TearDown() override {
        delete app;
        app = nullptr;
        session.reset();
    }
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15000ms) {
        return DesktopSession::waitFor([&] {
            QCoreApplication::processEvents();
            XSync(display, False);
            return done();
        }, timeout);
    }
    void pump(std::chrono::milliseconds ms) { pumpUntil([] { return false; }, ms); }
    // The client window's size as the X server has it.
    QSize xSize(QWidget& w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, static_cast<Window>(w.winId()), &a)) return {};
        return {a.width, a.height};
    }
    bool viewable(QWidget& w) {
        XWindowAttributes a;
        return w.isVisible() && XGetWindowAttributes(display, static_cast<Window>(w.winId()), &a) && a.map_state == IsViewable;
    }

    std::unique_ptr<DesktopSession> session;
    QApplication* app = nullptr;
    Display* display = nullptr;
    std::string skipReason;
};

}  // namespace

TEST_F(X11Settings, OpensAtItsSizeStaysNarrowAndComesBackWhereItWas) {
    if (!start()) GTEST_SKIP() << skipReason;
    QPoint placed;
    {
        SettingsWindowController controller;
        controller.showSettings();
        SettingsWindow* window = controller.window();
        ASSERT_TRUE(pumpUntil([&] { return viewable(*window); }));
        EXPECT_EQ(xSize(*window), QSize(780, 560));

        // Asked to grow (as a window manager's resize would), it stays 780 wide.
        XResizeWindow(display, static_cast<Window>(window->winId()), 1100, 700);
        pump(500ms);
        EXPECT_EQ(xSize(*window).width(), 780);
        EXPECT_EQ(window->width(), 780);
        EXPECT_GE(window->height(), 560);

        window->move(140, 110);
        ASSERT_TRUE(pumpUntil([&] { return window->pos() == QPoint(140, 110); }, 5000ms));
        placed = window->pos();
        window->close();
        pump(200ms);
    }
    SettingsWindowController again;
    again.showSettings();
    ASSERT_TRUE(pumpUntil([&] { return viewable(*again.window()); }));
    pump(300ms);
    EXPECT_EQ(again.window()->pos(), placed);
    EXPECT_EQ(again.window()->width(), 780);
}
