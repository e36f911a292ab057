// Tooltips and popovers on a real X display: Xvfb, openbox and (mostly) xcompmgr, with a
// second process of ours standing in for another application. Each test runs in a process
// of its own (as CTest runs them).
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Interface/CompositorWatch.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLOrbPopover.h"
#include "Zeduv/Interface/VLTooltipButton.h"
#include "Zeduv/Interface/VLTooltipController.h"
#include "Zeduv/Interface/VLTooltipPanel.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

using namespace zeduv;
using namespace std::chrono_literals;
using testsupport::DesktopSession;

namespace {

// The other application: this very binary started with ZEDUV_SURFACES_OTHER_APP set. It
// shows one window over the left of the screen and prints "ready", then "press X Y" (global)
// for every button press it receives, until it is killed.
class OtherAppWindow : public QWidget {
protected:
    // Flushes after each line so the test process, reading this child's output line by line, sees
    // the press without waiting for a buffer to fill.
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint g = e->globalPosition().toPoint();
        std::printf("press %d %d\n", g.x(), g.y());
        std::fflush(stdout);
    }
};

// Runs during static initialization, before GoogleTest's main. With the variable set, this process
// becomes the other application and leaves through _Exit, so no test runs in it; without the
// variable it yields false and does nothing. argc and argv are static because QApplication
// requires them to stay valid while it exists.
const bool otherApp = [] {
    if (!std::getenv("ZEDUV_SURFACES_OTHER_APP")) return false;
    static int argc = 1;
    static char name[] = "other-app";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    OtherAppWindow window;
    window.setWindowTitle("Other application");
    window.setGeometry(0, 0, 900, 560);
    window.show();
    // "ready" is printed 300 ms after the event loop starts; start waits up to 15 s for this line.
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    app.exec();
    // _Exit ends the process without running static destructors or atexit handlers.
    std::_Exit(0);
}();

// A popover whose card holds two labels inside 12-pixel margins; the popover tests anchor it to a
// 38 by 38 rectangle at (420, 320).
class SmallPopover : public VLOrbPopover {
public:
    SmallPopover() : VLOrbPopover(228) {
        auto* column = new QVBoxLayout(card());
        column->setContentsMargins(12, 12, 12, 12);
        column->addWidget(new KitLabel("Style"));
        column->addWidget(new KitLabel("Language"));
    }
};

class X11Surfaces : public testsupport::DesktopTest {
protected:
    // Starts the desktop session, then by default runs this binary again as the other application
    // and waits up to 15 s for its "ready". Any failure sets skipReason and returns false, so the
    // caller skips the test instead of failing it. The main queue and fonts are installed only
    // after the other application is up.
    bool start(DesktopSession::Options options, bool withOtherApp = true) {
        if (!startDesktop(options)) return false;
        if (withOtherApp) {
            other = session->spawn({"/proc/self/exe"}, {"ZEDUV_SURFACES_OTHER_APP=1"}, true);
            if (other.pid < 0 || DesktopSession::readLine(other.out, 15000ms) != "ready") {
                skipReason = "the other application did not start";
                return false;
            }
        }
        QtMainQueue::install();
        VLFont::registerFonts();
        return true;
    }
    void click(QPoint p) {
        pointerTo(p);
        fakeClick();
    }
    // The next press the other application reports, if any comes within the time.
    std::optional<QPoint> otherPress(std::chrono::milliseconds timeout = 3000ms) {
        std::optional<std::string> line;
        DesktopSession::waitFor([&] {
            QCoreApplication::processEvents();
            line = DesktopSession::readLine(other.out, 50ms);
            return line.has_value();
        }, timeout);
        if (!line) return std::nullopt;
        std::istringstream in(*line);
        std::string word;
        int x = 0, y = 0;
        in >> word >> x >> y;
        if (word != "press") return std::nullopt;
        return QPoint(x, y);
    }
    // Converts a Qt rectangle into the screen-point rectangle that popover.show takes, relative to
    // the primary screen's geometry.
    QRectF pointsOf(const QRect& qt) {
        return ScreenPoints::fromQt(QRectF(qt), QGuiApplication::primaryScreen()->geometry());
    }

    // The spawned other application; otherPress reads its press reports from out.
    DesktopSession::Child other;
};

}  // namespace

// Checks that a tooltip leaves the X input focus and Qt's active window unchanged. It also checks
// that a click at its centre goes through to the other application, landing within 2 pixels.
TEST_F(X11Surfaces, ATooltipTakesNoFocusAndClicksReachTheWindowBelow) {
    if (!start({.windowManager = true, .compositor = true})) GTEST_SKIP() << skipReason;
    QWidget window;
    auto* button = new VLTooltipButton("Copy", &window);
    button->tooltipTitle = "Copy the transcript";
    (new QVBoxLayout(&window))->addWidget(button);
    // The window starts at y 560, just under the other application's 900 by 560 window, so a
    // tooltip shown above the button lies over that application.
    window.setWindowFlag(Qt::FramelessWindowHint);  // no title bar under the tooltip
    window.setGeometry(300, 560, 240, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));
    // Records the X input focus before the tooltip appears, for comparison after it has been up
    // for 300 ms.
    Window before = 0;
    int revert = 0;
    XGetInputFocus(display, &before, &revert);

    auto& tips = VLTooltipController::shared();
    // A delay of 0 lets the tooltip appear on the next event pump.
    tips.scheduleShow(button, button->tooltipTitle, {}, VLTooltipEdge::above, 0);
    ASSERT_TRUE(pumpUntil([&] { return tips.isShown(); }));
    ASSERT_TRUE(viewable(*tips.panel()));
    pump(300ms);
    Window after = 0;
    XGetInputFocus(display, &after, &revert);
    EXPECT_EQ(after, before);
    EXPECT_EQ(QApplication::activeWindow(), &window);

    const QRect panel = tips.panel()->frameGeometry();
    ASSERT_LT(panel.center().y(), 560) << "the tooltip should lie over the other application";
    click(panel.center());
    const auto press = otherPress();
    ASSERT_TRUE(press.has_value()) << "the click did not reach the window below";
    // A Manhattan distance of at most 2 allows for rounding between Qt and X coordinates.
    EXPECT_LE((*press - panel.center()).manhattanLength(), 2);
}

// Checks three kinds of click on the popover. A click in its transparent margin passes through to
// the other application without dismissing it, and a click on the card keeps it up. A click at
// (60, 60), inside the other application, dismisses it exactly once.
TEST_F(X11Surfaces, APopoverClosesOnAClickElsewhereButNotInItsMargin) {
    if (!start({.windowManager = true, .compositor = true})) GTEST_SKIP() << skipReason;
    SmallPopover popover;
    int dismissed = 0;
    popover.onDismissed = [&] { ++dismissed; };
    QScreen* screen = QGuiApplication::primaryScreen();
    popover.show(pointsOf(QRect(420, 320, 38, 38)), screen);
    ASSERT_TRUE(viewable(popover));
    pump(400ms);
    // The transparent margin beside the card: the click goes through to the window below.
    const QPoint margin = popover.frameGeometry().topLeft() + QPoint(6, popover.cardRect().center().y());
    click(margin);
    const auto press = otherPress();
    ASSERT_TRUE(press.has_value()) << "the margin click did not reach the window below";
    pump(400ms);
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(popover.isVisible());
    // Inside the card: stays up.
    click(popover.frameGeometry().topLeft() + popover.cardRect().center());
    pump(400ms);
    EXPECT_EQ(dismissed, 0);
    // Elsewhere in the other application: closes.
    click(QPoint(60, 60));
    EXPECT_TRUE(pumpUntil([&] { return dismissed == 1; }));
    EXPECT_FALSE(popover.isVisible());
}

// Escape goes through XTest to whichever window has focus, yet the popover, which takes no focus,
// must still be dismissed. The extra 300 ms pump then checks that it is dismissed only once.
TEST_F(X11Surfaces, EscapeDismissesAPopoverWithoutFocus) {
    if (!start({.windowManager = true, .compositor = true})) GTEST_SKIP() << skipReason;
    SmallPopover popover;
    int dismissed = 0;
    popover.onDismissed = [&] { ++dismissed; };
    popover.show(pointsOf(QRect(420, 320, 38, 38)), QGuiApplication::primaryScreen());
    ASSERT_TRUE(viewable(popover));
    pump(300ms);
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, 0);
    XTestFakeKeyEvent(display, escape, False, 0);
    XFlush(display);
    EXPECT_TRUE(pumpUntil([&] { return dismissed == 1; }));
    pump(300ms);
    EXPECT_EQ(dismissed, 1);
}

// Runs without a compositor and without the other application. The popover is then not
// translucent; X's Shape extension cuts away its margin and rounded corners instead.
TEST_F(X11Surfaces, WithoutACompositorThePopoverHasNoBlackMargins) {
    if (!start({.windowManager = true}, false)) GTEST_SKIP() << skipReason;
    ASSERT_FALSE(CompositorWatch::queryDisplay());
    SmallPopover popover;
    popover.show(pointsOf(QRect(420, 320, 38, 38)), QGuiApplication::primaryScreen());
    ASSERT_TRUE(viewable(popover));
    EXPECT_FALSE(popover.isTranslucent());
    int count = 0, ordering = 0;
    // Returns count rectangles of the bounding shape in window coordinates; they are freed with
    // XFree only when the pointer is non-null.
    XRectangle* r = XShapeGetRectangles(display, static_cast<Window>(popover.winId()), ShapeBounding, &count, &ordering);
    auto covers = [&](QPoint p) {
        for (int i = 0; i < count; ++i)
            if (QRect(r[i].x, r[i].y, r[i].width, r[i].height).contains(p)) return true;
        return false;
    };
    EXPECT_FALSE(covers(QPoint(3, 3)));                              // margin: cut away
    EXPECT_FALSE(covers(popover.cardRect().topLeft()));              // rounded corner
    EXPECT_TRUE(covers(popover.cardRect().center()));                // card
    EXPECT_TRUE(covers(popover.arrowRect().center()));               // tail
    if (r) XFree(r);
}
