// Key monitor, hot keys, active window and synthetic keys against a private Xvfb.
#include <gtest/gtest.h>

#include "platform/core/Dispatch.h"
#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/GlobalHotKey.h"
#include "platform/desktop/RawKeyMonitor.h"
#include "platform/desktop/SyntheticKeys.h"
#include "support/DesktopSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace platform::desktop;
namespace Dispatch = platform::core::Dispatch;
using testsupport::DesktopSession;
using namespace std::chrono_literals;

namespace {

// Each test gets its own desktop session plus a second client connection, display_, used to fake
// input and create windows.
class X11Test : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        session_ = DesktopSession::start({}, why);
        if (!session_) GTEST_SKIP() << "no X server for this test: " << why;
        display_ = XOpenDisplay(session_->display().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }
    // A user's key stroke, as XTest makes it.
    void key(const char* name, bool down) {
        // XSync waits until the server has handled the fake event, so successive key() calls reach
        // the server in order.
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(name)), down, CurrentTime);
        XSync(display_, False);
    }
    std::unique_ptr<DesktopSession> session_;
    Display* display_ = nullptr;
};

// The modifiers reported are the state after each event. Control_R down gives control, Shift_L
// down gives control|shift, Shift_L up gives control again, and Control_R up gives 0.
TEST_F(X11Test, RawMonitorSeesModifierKeysWithoutGrabbingThem) {
    std::vector<RawKeyEvent> seen;
    auto monitor = RawKeyMonitor::start([&](const RawKeyEvent& e) { seen.push_back(e); });
    ASSERT_TRUE(monitor) << monitor.error().message;
    key("Control_R", true);
    key("Shift_L", true);
    key("Shift_L", false);
    key("Control_R", false);
    key("Escape", true);
    key("Escape", false);
    // Runs the main dispatch loop until six events have arrived, or fails after 3 s.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return seen.size() >= 6; }, 3000ms));
    EXPECT_EQ(seen[0].keysym, XStringToKeysym("Control_R"));
    EXPECT_TRUE(seen[0].pressed);
    EXPECT_EQ(seen[0].modifiers, modifierControl);
    EXPECT_EQ(seen[1].modifiers, modifierControl | modifierShift);
    EXPECT_EQ(seen[2].modifiers, modifierControl);
    EXPECT_FALSE(seen[3].pressed);
    EXPECT_EQ(seen[3].modifiers, 0u);
    EXPECT_EQ(seen[4].keysym, XStringToKeysym("Escape"));

    // Nothing arrives once the monitor is gone.
    monitor.value().reset();
    key("Control_R", true);
    key("Control_R", false);
    // Dispatch runs for 200 ms so that any late event would land; the count must stay at six.
    Dispatch::main().runFor(200ms);
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(X11Test, HotKeyFiresOnItsCombinationOnlyAndIsReleasedWhenDropped) {
    int fired = 0;
    auto hotKey = GlobalHotKey::registerHotKey("h", modifierSuper | modifierShift, [&] { ++fired; });
    ASSERT_TRUE(hotKey) << hotKey.error().message;

    // A plain H, with no modifiers, must not fire the hot key.
    key("h", true);  // plain H: not ours
    key("h", false);
    key("Super_L", true);
    key("Shift_L", true);
    key("h", true);
    key("h", false);
    key("Shift_L", false);
    key("Super_L", false);
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return fired == 1; }, 3000ms));
    // Dispatch runs on after the first firing so that a duplicate firing would be counted.
    Dispatch::main().runFor(100ms);
    EXPECT_EQ(fired, 1);

    // A second client cannot take the same combination while it is held...
    auto clash = GlobalHotKey::registerHotKey("h", modifierSuper | modifierShift, [] {});
    // While the first registration holds the combination, a second one must fail.
    EXPECT_FALSE(clash);
    // ...and can once the first registration is dropped.
    hotKey.value().reset();
    auto again = GlobalHotKey::registerHotKey("h", modifierSuper | modifierShift, [] {});
    EXPECT_TRUE(again);
}

TEST_F(X11Test, ActiveWindowFallsBackToTheInputFocusAndNamesItsProcess) {
    // The window carries _NET_WM_PID 4242 and the class kitty, but focus goes to its child.
    // ActiveWindow must climb from the focused child to this window to find both. With format 32,
    // Xlib takes the value as a long.
    const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
    const long pid = 4242;
    XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XClassHint hint{const_cast<char*>("kitty"), const_cast<char*>("kitty")};
    XSetClassHint(display_, w, &hint);
    const Window child = XCreateSimpleWindow(display_, w, 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(display_, w);
    XMapWindow(display_, child);
    XSync(display_, False);
    XSetInputFocus(display_, child, RevertToParent, CurrentTime);
    XSync(display_, False);

    auto active = ActiveWindow::current();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->window, w);
    ASSERT_TRUE(active->pid);
    EXPECT_EQ(*active->pid, 4242);
    EXPECT_TRUE(active->isTerminalEmulator());
}

TEST(TerminalClasses, KnownTerminalsOnly) {
    for (const char* name : {"xterm", "XTerm", "Gnome-terminal", "konsole", "Alacritty", "kitty", "org.gnome.Console"})
        EXPECT_TRUE(isTerminalEmulatorClass(name)) << name;
    // "terminal-notes" is rejected, so only listed classes count, not names containing "terminal".
    for (const char* name : {"firefox", "code", "", "terminal-notes"}) EXPECT_FALSE(isTerminalEmulatorClass(name)) << name;
}

TEST_F(X11Test, ChordReachesTheFocusedWindowWithoutTheUsersHeldModifiers) {
    const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
    // The window selects key events so the test can read the state of the chord's keys on its own
    // connection.
    XSelectInput(display_, w, KeyPressMask | KeyReleaseMask);
    XMapWindow(display_, w);
    XSync(display_, False);
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);

    // Two monitors (push-to-talk and Escape watch): neither takes our chord for the user's keys.
    std::vector<RawKeyEvent> seen, seenToo;
    auto monitor = RawKeyMonitor::start([&](const RawKeyEvent& e) { seen.push_back(e); });
    auto other = RawKeyMonitor::start([&](const RawKeyEvent& e) { seenToo.push_back(e); });
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(other);
    // The user holds Shift_R while the chord Control_L+v is posted.
    key("Shift_R", true);  // the user still holds Shift
    ASSERT_TRUE(SyntheticKeys::postChord({"Control_L", "v"}));

    const KeyCode v = XKeysymToKeycode(display_, XStringToKeysym("v"));
    std::optional<unsigned> stateAtV;
    // Drains the test connection's events until the KeyPress of v arrives, and records its
    // modifier state.
    DesktopSession::waitFor([&] {
        while (XPending(display_)) {
            XEvent ev;
            XNextEvent(display_, &ev);
            if (ev.type == KeyPress && ev.xkey.keycode == v) stateAtV = ev.xkey.state;
        }
        return stateAtV.has_value();
    }, 3000ms);
    ASSERT_TRUE(stateAtV);
    // At v only Control may be down: the user's held Shift must be lifted for the chord.
    EXPECT_EQ(*stateAtV & (ShiftMask | ControlMask), static_cast<unsigned>(ControlMask));

    // Shift is down again afterwards, and the monitors saw only the user's Shift: none of the
    // chord's keys (a paste during a recording is no shortcut).
    char keymap[32];
    // XQueryKeymap gives 32 bytes with one bit per keycode. Keycode 62, for example, is byte 7,
    // bit 6.
    XQueryKeymap(display_, keymap);
    const KeyCode shift = XKeysymToKeycode(display_, XStringToKeysym("Shift_R"));
    EXPECT_TRUE(keymap[shift / 8] & (1 << (shift % 8)));
    // Gives both monitors 300 ms to receive events. Both must have seen only the user's Shift_R
    // press and none of the chord's keys.
    Dispatch::main().runFor(300ms);
    std::vector<unsigned long> syms;
    for (const auto& e : seen) syms.push_back(e.keysym);
    EXPECT_EQ(syms, (std::vector<unsigned long>{XStringToKeysym("Shift_R")}));
    EXPECT_EQ(seenToo.size(), seen.size());
    // Releases Shift so later tests start with no key held.
    key("Shift_R", false);
}

TEST(SyntheticKeysWithoutDisplay, ReportFailure) {
    const char* old = std::getenv("DISPLAY");
    // The value is copied because the pointer getenv returned may not survive the setenv below.
    std::string saved = old ? old : "";
    ::setenv("DISPLAY", ":9999", 1);
    EXPECT_FALSE(SyntheticKeys::available());
    EXPECT_FALSE(SyntheticKeys::postChord({"Control_L", "v"}));
    EXPECT_FALSE(ActiveWindow::current());
    if (old) ::setenv("DISPLAY", saved.c_str(), 1);
    else ::unsetenv("DISPLAY");
}

}  // namespace
