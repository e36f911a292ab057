// The desktop layer against real X11 clients under a private Xvfb with openbox and an
// accessibility bus: push-to-talk and hot keys sent with XTest, a paste into another
// process's text field with the user's clipboard put back, and the caret read over AT-SPI.
// Skipped with a message where the session cannot start.
#include <gtest/gtest.h>

// Qt before Xlib: Xlib's macros (Bool, Status) break Qt's headers.
#include <QApplication>
#include <QCoreApplication>

#include "Zeduv/Dictation/EscapeKeyMonitor.h"
#include "Zeduv/Dictation/FocusedFieldReader.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/PasteboardHelper.h"
#include "Zeduv/Dictation/TemporaryPaste.h"
#include "Zeduv/Dictation/TextInserter.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/Clipboard.h"
#include "support/DesktopSession.h"
#include "Zeduv/desktop/SharedDesktop.h"
#include "Zeduv/desktop/TestClientChannel.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

using namespace zeduv;
using namespace std::chrono_literals;
using testsupport::DesktopSession;
namespace Dispatch = platform::core::Dispatch;

namespace {

using desktoptest::sharedDesktop;
using testsupport::pump;

// Each test opens its own X connection to the shared desktop, used to inject keys with XTest and
// to create windows, and owns the test client process when startClient has spawned one.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = sharedDesktop();
        // Skips instead of failing when sharedDesktop() could start no X server at all; whyNot
        // carries the reason into the test output.
        if (!s.session) GTEST_SKIP() << "no desktop session for this test: " << s.whyNot;
        // This connection is separate from the ones Qt and the platform layer hold, so injected
        // keys and created windows come from a distinct X client.
        display_ = XOpenDisplay(s.session->display().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        // Only runs when startClient spawned a process. It closes the client's input pipe, sends
        // SIGTERM, waits up to two seconds for the process to be gone, then sends SIGKILL before
        // closing the output pipe.
        if (client_.pid > 0) {
            ::close(client_.in);
            ::kill(client_.pid, SIGTERM);
            DesktopSession::waitFor([&] { return !DesktopSession::alive(client_.pid); }, 2000ms);
            ::kill(client_.pid, SIGKILL);
            ::close(client_.out);
        }
        // display_ is still null when SetUp skipped before opening the connection.
        if (display_) XCloseDisplay(display_);
    }

    // Presses or releases the key named by an X keysym name such as "Control_R" or "Escape". XSync
    // makes sure the server has the event before the caller starts polling for its effect.
    void key(const char* name, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(name)), down, CurrentTime);
        XSync(display_, False);
    }

    // Starts the test client and waits until its window has the focus.
    void startClient() {
        // The environment forces the xcb platform and turns accessibility on, so the client can be
        // found on the AT-SPI bus in the caret test.
        client_ = sharedDesktop().session->spawn({ZEDUV_DESKTOP_TEST_CLIENT},
                                          {"QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}, true);
        ASSERT_GT(client_.pid, 0);
        auto ready = DesktopSession::readLine(client_.out, 10000ms);
        ASSERT_TRUE(ready) << "the test client did not start";
        // rfind with position 0 is a prefix test: the first line the client writes must begin with
        // "ready ".
        ASSERT_EQ(ready->rfind("ready ", 0), 0u) << *ready;
    }

    // Sends one command line to the client and returns its one-line reply. The replies checked
    // below echo the command word first, e.g. "text Notes: dictated text".
    std::string ask(const std::string& command) { return testsupport::askClient(client_, command); }

    void focusClientField(const std::string& field) {
        ASSERT_EQ(ask("focus " + field), "ok");
        // The focus change is asynchronous, so the event loop is pumped for up to 5 s until the
        // active window's pid is the client's.
        const bool focused = pump([&] {
            auto w = platform::desktop::ActiveWindow::current();
            return w && w->pid && *w->pid == client_.pid;
        }, 5000ms);
        ASSERT_TRUE(focused) << "the client window did not take the focus";
    }

    Display* display_ = nullptr;
    DesktopSession::Child client_;
};

// The recording callbacks report the state back through setRecordingState, as the app does, so the
// manager's view of recording matches what happened.
TEST_F(DesktopTest, PushToTalkAndHotKeysReachTheManager) {
    auto defaults = platform::core::Defaults::inMemory();
    // 62 is the Right Control row of the modifier table checked in HotkeyManagerTests.
    defaults->setInteger(HotkeyManager::recordingHotkeyKeyCodeKey, 62);  // Right Control
    HotkeyManager manager(defaults.get());
    std::vector<std::string> log;
    manager.onRecordingStart = [&] { log.push_back("start"); manager.setRecordingState(true); };
    manager.onRecordingStop = [&] { log.push_back("stop"); manager.setRecordingState(false); };
    manager.onHistoryToggle = [&] { log.push_back("history"); };
    manager.onOpenStylePicker = [&] { log.push_back("style"); };
    manager.setup();
    // Without a global monitor, keys injected with XTest would never reach the manager and every
    // wait below would time out.
    ASSERT_TRUE(manager.hasGlobalMonitor());

    key("Control_R", true);
    // Each step waits for the log to grow before sending the next key, so "start" and "stop" are
    // checked in the order they are sent.
    ASSERT_TRUE(pump([&] { return log.size() == 1; }, 3000ms));
    key("Control_R", false);
    ASSERT_TRUE(pump([&] { return log.size() == 2; }, 3000ms));
    EXPECT_EQ(log, (std::vector<std::string>{"start", "stop"}));

    key("Control_L", true);  // the other Control is not the push-to-talk key
    key("Control_L", false);
    for (const char* k : {"Super_L", "Shift_L", "y"}) key(k, true);
    for (const char* k : {"y", "Shift_L", "Super_L"}) key(k, false);
    // The log reaching exactly three entries, with "style" last, shows that the Left Control press
    // and release added nothing.
    ASSERT_TRUE(pump([&] { return log.size() == 3; }, 3000ms));
    EXPECT_EQ(log.back(), "style");

    int escapes = 0;
    auto escape = EscapeKeyMonitor::start([&] { ++escapes; });
    ASSERT_TRUE(escape);
    key("Escape", true);
    key("Escape", false);
    ASSERT_TRUE(pump([&] { return escapes == 1; }, 3000ms));

    // After cleanup, Right Control must no longer reach the manager. The 200 ms pump has a
    // predicate that never holds; it only gives late events time to arrive before the count is
    // checked.
    manager.cleanup();
    key("Control_R", true);
    key("Control_R", false);
    pump([] { return false; }, 200ms);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(DesktopTest, PasteReachesAnotherProcessAndTheClipboardComesBack) {
    startClient();
    // The client puts "user's own words" on the clipboard as plain text and as a second format.
    // Both must be back after the paste.
    ASSERT_EQ(ask("copy user's own words"), "ok");  // the user's clipboard: text and a second format
    focusClientField("editor");
    ASSERT_EQ(ask("set Notes: "), "ok");

    TextInserter inserter;
    bool settled = false;
    std::vector<std::string> lines;
    // Log lines are captured to find "Receiver read the pasteboard", which shows the other process
    // took the dictated text before the clipboard was put back.
    platform::core::Log::setSink([&](const std::string& l) { lines.push_back(l); });
    // pasteOnly finishes asynchronously. Its completion callback sets settled, and the pump waits
    // up to 6 s for it.
    inserter.pasteOnly("dictated text", [&] { settled = true; });
    const bool done = pump([&] { return settled; }, 6000ms);
    // The sink is removed before the ASSERT that may return, so the lambda that captures local
    // variables never outlives them.
    platform::core::Log::setSink(nullptr);
    ASSERT_TRUE(done);

    // The field held "Notes: " and the paste appends "dictated text" at the caret.
    EXPECT_EQ(ask("text"), "text Notes: dictated text");
    bool readSeen = false;
    for (const auto& l : lines) readSeen |= l.find("Receiver read the pasteboard") != std::string::npos;
    EXPECT_TRUE(readSeen);
    EXPECT_EQ(ask("clipboard"), "clipboard user's own words|second:user's own words");
}

TEST_F(DesktopTest, CaretContextOverAccessibilityAndNothingFromAPasswordField) {
    if (!sharedDesktop().accessibility) GTEST_SKIP() << "no accessibility bus for this test: " << sharedDesktop().whyNot;
    startClient();
    focusClientField("editor");
    // "one two" has 7 characters, and caret 3 sits just after "one". The reader should therefore
    // log caret:3 total:7 back:3 after:4.
    ASSERT_EQ(ask("set one two"), "ok");
    ASSERT_EQ(ask("caret 3"), "ok");

    std::vector<std::string> lines;
    platform::core::Log::setSink([&](const std::string& l) { lines.push_back(l); });
    auto backend = FocusedFieldBackend::desktop();
    // The client registers on the accessibility bus shortly after it starts.
    kit::InsertionPlan plan = kit::InsertionPlan::unknown;
    // Lines are cleared on every attempt, so lines.back() below always comes from the last call to
    // plan.
    pump([&] {
        lines.clear();
        plan = FocusedFieldReader::plan(*backend, true);
        return plan != kit::InsertionPlan::unknown;
    }, 8000ms);
    EXPECT_EQ(plan, (kit::InsertionPlan{false, true, false, false})) << (lines.empty() ? "" : lines.back());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" caret:3 total:7 back:3 after:4 -> "), std::string::npos) << lines.back();

    // The password field must give the secure-field line and an unknown plan, without its text
    // ever being read.
    focusClientField("password");
    lines.clear();
    // The pump repeats because the focus change reaches the accessibility bus some time after the
    // client reports "ok".
    pump([&] {
        lines.clear();
        FocusedFieldReader::plan(*backend, true);
        return !lines.empty() && lines.back().find("secure field, skipped") != std::string::npos;
    }, 5000ms);
    platform::core::Log::setSink(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("secure field, skipped"), std::string::npos) << lines.back();
}

}  // namespace

namespace {

// The paste chord follows the focused window's family: Shift+Insert for xterm and Emacs,
// Ctrl+Shift+V for other terminals, Ctrl+V elsewhere.
TEST_F(DesktopTest, PasteChordFollowsTheApplicationFamily) {
    PasteboardHelper::setBackend(nullptr);
    struct Case {
        const char* wmClass;
        const char* key;
        unsigned state;
    };
    // Each case gives a WM_CLASS, the keysym expected in the paste chord and the Control/Shift
    // bits expected with it.
    for (const Case c : {Case{"xterm", "Insert", ShiftMask}, Case{"URxvt", "Insert", ShiftMask},
                         Case{"Emacs", "Insert", ShiftMask}, Case{"gnome-terminal", "v", ControlMask | ShiftMask},
                         Case{"kitty", "v", ControlMask | ShiftMask}, Case{"gedit", "v", ControlMask}}) {
        const char* wmClass = c.wmClass;
        // A throwaway window per case, marked with the fake pid 777 so ActiveWindow::current() can
        // tell it from every other window.
        const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
        XClassHint hint{const_cast<char*>(wmClass), const_cast<char*>(wmClass)};
        XSetClassHint(display_, w, &hint);
        const long pid = 777;
        // Format-32 properties are passed to Xlib as an array of long, which is why pid is a long.
        XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        // KeyPressMask puts the synthetic paste chord on this connection's own event queue, where
        // the loop below reads it.
        XSelectInput(display_, w, KeyPressMask);
        XMapWindow(display_, w);
        XSync(display_, False);
        // Ask the window manager (when there is one) to activate it, as a pager does.
        XEvent activate{};
        activate.xclient.type = ClientMessage;
        activate.xclient.window = w;
        activate.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        activate.xclient.format = 32;
        activate.xclient.data.l[0] = 2;
        // Both the EWMH request and a direct XSetInputFocus are repeated on each pump tick. This
        // covers a window manager that ignores the first request as well as a bare server with no
        // window manager.
        pump([&] {
            XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &activate);
            XSetInputFocus(display_, w, RevertToParent, CurrentTime);
            XSync(display_, False);
            auto active = platform::desktop::ActiveWindow::current();
            return active && active->pid && *active->pid == 777;
        }, 3000ms);
        ASSERT_EQ(platform::desktop::ActiveWindow::current()->pid.value_or(0), 777) << "the window did not get the focus";

        ASSERT_TRUE(PasteboardHelper::simulatePaste());
        const KeyCode v = XKeysymToKeycode(display_, XStringToKeysym(c.key));
        std::optional<unsigned> state;
        // Drains every pending event and keeps the modifier state of the KeyPress whose keycode
        // matches the case's key.
        pump([&] {
            while (XPending(display_)) {
                XEvent ev;
                XNextEvent(display_, &ev);
                if (ev.type == KeyPress && ev.xkey.keycode == v) state = ev.xkey.state;
            }
            return state.has_value();
        }, 3000ms);
        ASSERT_TRUE(state) << wmClass;
        // Only the Control and Shift bits are compared, so Lock or NumLock bits in the state do
        // not matter.
        EXPECT_EQ(*state & (ControlMask | ShiftMask), c.state) << wmClass;
        // The window is destroyed before the next case, so the next window is the one that takes
        // the focus.
        XDestroyWindow(display_, w);
        XSync(display_, False);
    }
}

}  // namespace
