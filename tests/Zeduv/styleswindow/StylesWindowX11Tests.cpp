// The styles window on a real X display with a window manager: its size, its minimum size,
// its frame kept across controllers, its whole frame on small screens at large scales, and
// closing with unsaved edits.
#include "StylesFixture.h"

#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Styles/StylesDetailViewController.h"
#include "Zeduv/Styles/StylesSidebarViewController.h"
#include "Zeduv/Styles/StylesWindowController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "support/DesktopTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace zeduv;
using namespace styleswindowtest;
using namespace std::chrono_literals;

namespace {

// Each test first brings up a real X desktop with a window manager, then does the app's setup. The
// fixture is built with `false` because the desktop test has already started its own Qt
// application.
class X11StylesWindow : public testsupport::DesktopTest {
protected:
    // prepared runs only when the desktop started; otherwise start returns false and the test
    // skips with skipReason.
    bool start() { return startDesktop() && prepared(); }
    bool prepared() {
        QtMainQueue::install();
        VLFont::registerFonts();
        fixture = std::make_unique<StylesFixture>(false);
        return true;
    }
    // The controller goes first because it was built from references to the fixture's service and
    // availability. The fixture, with its folder and log sink, goes next, and the desktop is torn
    // down last.
    void TearDown() override {
        controller.reset();
        fixture.reset();
        DesktopTest::TearDown();
    }
    // A new controller is built on each call, so a test can drop one and make another over the
    // same defaults to check what it restores.
    void makeController() {
        controller = std::make_unique<StylesWindowController>(*fixture->service, *fixture->availability,
                                                              fixture->runner(), fixture->defaults);
    }

    std::unique_ptr<StylesFixture> fixture;
    std::unique_ptr<StylesWindowController> controller;
};

}  // namespace

// The frame is saved to the defaults under frameKey when the window closes. A second controller
// built later over the same defaults reopens at that size and within 2 pixels of that position.
TEST_F(X11StylesWindow, OpensAtItsSizeKeepsItsMinimumAndReopensAtItsFrame) {
    if (!start()) GTEST_SKIP() << skipReason;
    makeController();
    controller->showWindow();
    auto* w = controller->window();
    ASSERT_TRUE(viewable(*w));
    // 760x520 is the opening size; on failure the streamed value is the width the server reported.
    EXPECT_TRUE(pumpUntil([&] { return serverSize(*w) == QSize(760, 520); })) << serverSize(*w).width();

    // Asking the server for less than the minimum: the window manager keeps the minimum.
    XResizeWindow(display, static_cast<Window>(w->winId()), 400, 300);
    // The predicate is never true, so this just pumps events for 500 ms to give the window manager
    // time to answer the resize.
    pumpUntil([] { return false; }, 500ms);
    // The window manager enforces the 640x420 minimum, so the 400x300 request ends at least that
    // large.
    EXPECT_GE(serverSize(*w).width(), 640);
    EXPECT_GE(serverSize(*w).height(), 420);

    w->resize(700, 480);
    w->move(40, 60);
    ASSERT_TRUE(pumpUntil([&] { return serverSize(*w) == QSize(700, 480); }));
    pumpUntil([] { return false; }, 300ms);
    // The frame is read only after the server size matches and a further settle, so the position
    // it holds is the one the window manager placed.
    const QRect frame = w->geometry();
    // No edits are pending, so close returns true without an alert.
    EXPECT_TRUE(w->close());
    pumpUntil([&] { return !w->isVisible(); });
    ASSERT_TRUE(fixture->defaults->data(StylesWindowController::frameKey).has_value());

    // Resetting the controller and making a new one checks restoring from the defaults, not from a
    // window that is still alive.
    controller.reset();
    makeController();
    controller->showWindow();
    auto* again = controller->window();
    ASSERT_TRUE(viewable(*again));
    EXPECT_TRUE(pumpUntil([&] { return serverSize(*again) == QSize(700, 480); }));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_LE(std::abs(again->geometry().x() - frame.x()), 2);
    EXPECT_LE(std::abs(again->geometry().y() - frame.y()), 2);
}

// Alt+F4 goes through the window manager as a close request. The first try is cancelled through
// the alert and keeps the window and its edits; the second is discarded and closes it.
TEST_F(X11StylesWindow, AltF4WithUnsavedEditsAndCancelKeepsItOpen) {
    if (!start()) GTEST_SKIP() << skipReason;
    auto style = fixture->addCustom("Notes");
    makeController();
    controller->showWindow();
    auto* w = controller->window();
    ASSERT_TRUE(viewable(*w));
    controller->sidebar().select(style.id);
    QTest::keyClicks(controller->detail().nameField()->textField, "!");
    // Typing "!" into the name field makes the editor dirty, so a close must ask first.
    ASSERT_TRUE(controller->detail().isDirty());

    // The faked keys go to the focused window, so the test waits until this window has focus
    // before pressing them.
    w->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::focusWindow() == w->windowHandle(); }));
    fixture->answers = {2};  // Cancel
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode f4 = XKeysymToKeycode(display, XK_F4);
    // The sequence is Alt down, F4 down, F4 up, Alt up. XFlush sends the queued events to the
    // server at once.
    XTestFakeKeyEvent(display, alt, True, 0);
    XTestFakeKeyEvent(display, f4, True, 0);
    XTestFakeKeyEvent(display, f4, False, 0);
    XTestFakeKeyEvent(display, alt, False, 0);
    XFlush(display);
    ASSERT_TRUE(pumpUntil([&] { return !fixture->alerts.empty(); })) << "the close request never arrived";
    // This extra time lets a close, if one wrongly followed the cancelled alert, take effect
    // before visibility is checked.
    pumpUntil([] { return false; }, 500ms);
    EXPECT_TRUE(w->isVisible());
    // The alert title is the localized discard text with the style's name filled in.
    EXPECT_EQ(fixture->alerts[0].title, formatText(L("styles.discardChanges.title"), {"Notes"}));
    EXPECT_EQ(controller->detail().nameField()->textField->text(), "Notes!");

    // Discard: the same key closes it.
    fixture->answers = {1};
    // Answer 1 is Discard, so the same key sequence now ends with the window hidden.
    XTestFakeKeyEvent(display, alt, True, 0);
    XTestFakeKeyEvent(display, f4, True, 0);
    XTestFakeKeyEvent(display, f4, False, 0);
    XTestFakeKeyEvent(display, alt, False, 0);
    XFlush(display);
    EXPECT_TRUE(pumpUntil([&] { return !w->isVisible(); }));
}

namespace {
// Screens and scales on which the window's size with its title bar is more than the screen's
// height.
class X11StylesWindowOnSmallScreen : public X11StylesWindow, public ::testing::WithParamInterface<testsupport::ScreenAtScale> {
protected:
    // Like start, but the desktop comes up at the screen size and scale of the test parameter.
    bool startAtScale() { return startDesktopAt(GetParam()) && prepared(); }
};

}  // namespace

TEST_P(X11StylesWindowOnSmallScreen, OpensWithItsWholeFrameOnTheScreenFirstAndAtAStoredFrame) {
    if (!startAtScale()) GTEST_SKIP() << skipReason;
    // The screen rectangle is read from the X server, so the check compares server frames with
    // server geometry.
    const QRect screen = serverScreen();
    // Waits for the window manager to frame the window, then pumps 300 ms. It then checks that the
    // whole frame, title bar included, lies on the screen; a failure prints the parameter, the
    // moment and the frame.
    auto expectOnScreen = [&](const char* when) {
        auto* w = controller->window();
        ASSERT_TRUE(framed(*w));
        pump(300ms);
        const QRect frame = serverFrame(*w);
        EXPECT_TRUE(screen.contains(frame)) << GetParam().name << ", " << when << ": frame at " << frame.x() << ","
                                            << frame.y() << " " << frame.width() << "x" << frame.height();
    };
    makeController();
    controller->showWindow();
    expectOnScreen("first");
    // Saves a picture of the framed window, named after the parameter.
    saveFrameShot(*controller->window(), "styleswindowx11", std::string("styles-") + GetParam().name);

    // Stored at the bottom right of the screen at its full size: it opens on the screen again.
    auto* w = controller->window();
    // Moving the window to 200x150 short of the bottom-right corner leaves most of it off screen.
    // The stored frame therefore has to be moved back onto the screen when the window reopens.
    w->move(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(200, 150));
    pump(300ms);
    EXPECT_TRUE(w->close());
    pumpUntil([&] { return !w->isVisible(); });
    controller.reset();
    makeController();
    controller->showWindow();
    expectOnScreen("reopened");
}

// The lambda turns each parameter's name into the test's suffix, such as
// Screens/X11StylesWindowOnSmallScreen.OpensWith…/FullHDAtTwo.
INSTANTIATE_TEST_SUITE_P(Screens, X11StylesWindowOnSmallScreen,
                         ::testing::Values(testsupport::ScreenAtScale{"FullHDAtTwo", "1920x1080x24", "2"},
                                           testsupport::ScreenAtScale{"LaptopAtOneAndAHalf", "1366x768x24", "1.5"}),
                         [](const auto& info) { return std::string(info.param.name); });
