// The status menu on a real X display: Xvfb with openbox and trayer (a tray at the top right).
// Each test runs in a process of its own (as CTest runs them).
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Menu/ChromaStatusMenuWindow.h"
#include "Zeduv/Menu/StatusTray.h"
#include "support/QtApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace zeduv;
using namespace std::chrono_literals;

namespace {

class StatusMenuDesktop : public testsupport::DesktopTest {
protected:
    bool start() {
        if (!startDesktop({.windowManager = true, .tray = true})) return false;
        QtMainQueue::install();
        return true;
    }
    void TearDown() override {
        if (other) XCloseDisplay(other);
        DesktopTest::TearDown();
    }

    Display* other = nullptr;
};

ChromaStatusMenuWindow::Context context() {
    ChromaStatusMenuWindow::Context c;
    c.statusText = "Ready";
    c.statusDot = QColor("#58d68d");
    c.styleLabel = "None";
    kit::AIStyle none;
    none.id = "builtin.none";
    none.name = "None";
    c.builtInStyles = {none};
    return c;
}

TEST_F(StatusMenuDesktop, TheIconOpensThePanelBesideItAndAClickElsewhereClosesIt) {
    if (!start()) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    StatusTray tray;
    ASSERT_TRUE(tray.isShown());
    ChromaStatusMenuWindow panel;
    int opened = 0;
    tray.onLeftClick = [&] {
        if (panel.isPresented()) {
            panel.dismiss();
            return;
        }
        ++opened;
        panel.present(tray.anchor(), context());
    };
    ASSERT_TRUE(pumpUntil([&] { return !tray.geometry().isEmpty(); })) << "the tray gave the icon no place";
    // The pointer is over the icon once the tray has embedded, mapped and placed it.
    QRect icon;
    ASSERT_TRUE(pumpUntil([&] {
        icon = tray.geometry();
        XTestFakeMotionEvent(display, -1, icon.center().x(), icon.center().y(), CurrentTime);
        Window root, child;
        int rx, ry, wx, wy;
        unsigned int mask;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return child != 0 && child != DefaultRootWindow(display) && rx == icon.center().x() && tray.geometry() == icon;
    }));
    pumpUntil([] { return false; }, 300ms);

    // A right click does not open the panel.
    fakeClick(3);
    pumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(panel.isVisible());

    fakeClick(1);
    ASSERT_TRUE(pumpUntil([&] { return panel.isVisible(); }));
    pumpUntil([] { return false; }, 300ms);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(panel.frameGeometry())) << "the panel itself fits: the window manager leaves it where it was put";
    const QRect card(panel.mainCard()->mapToGlobal(QPoint(0, 0)), panel.mainCard()->size());
    EXPECT_TRUE(screen.contains(card)) << card.x() << "," << card.y();
    // Its right edge under the icon's (or 6 inside the work area), its top 5 under the icon.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(card.right(), std::min(icon.right(), work.right() - 6))
;
    EXPECT_EQ(card.top(), icon.bottom() + 1 + 5);

    // A click in another client's window closes it.
    other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 40, 300, 200, 150, 0, 0, 0xffffff);
    XMapRaised(other, w);
    XSync(other, False);
    pumpUntil([] { return false; }, 500ms);
    XWindowAttributes a{};
    ASSERT_TRUE(pumpUntil([&] { return XGetWindowAttributes(other, w, &a) && a.map_state == IsViewable; }));
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(other, w, DefaultRootWindow(other), 100, 75, &x, &y, &child);
    ASSERT_TRUE(pointerTo({x, y}));
    fakeClick(1);
    EXPECT_TRUE(pumpUntil([&] { return !panel.isVisible(); }));
    EXPECT_EQ(opened, 1);
}

}  // namespace
