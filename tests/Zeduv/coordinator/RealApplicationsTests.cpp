// The road with the applications people use, under a private Xvfb with openbox (and the
// accessibility bus where a test needs it): a GTK 3 entry (zenity), a real xterm, Right
// Control shortcuts, and the push-to-talk key pressed with XTest. The application runs with
// a stand-in recognizer and a file for a microphone. Skipped with a message where a piece
// cannot start.
#include "CoordinatorTestSupport.h"
#include "SentenceRecognizer.h"
#include "Zeduv/App/App.h"
#include "Zeduv/cloud/FakeProvider.h"
#include <gtest/gtest.h>

// Qt after our headers (its "forever" macro) and before Xlib (whose macros break Qt's headers).
#include <QApplication>
#include <QCoreApplication>

#include "platform/desktop/ActiveWindow.h"
#include "support/DesktopSession.h"
#include "Zeduv/desktop/TestClientChannel.h"

#include <X11/extensions/XTest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace coordtest;
using testsupport::DesktopSession;
using testsupport::pump;

namespace {

const std::string spoken = "Ask not what your country can do for you. ";

// "(<true>,)" or "(<false>,)", or empty when the bus does not answer.
std::string accessibilitySwitch() {
    FILE* p = ::popen("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method "
                      "org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled 2>/dev/null",
                      "r");
    if (!p) return {};
    std::string out;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

bool installed(const char* program) { return ::access(program, X_OK) == 0; }

class RealApplications : public ::testing::Test {
protected:
    void TearDown() override {
        if (app) pump([] { return !zeduv::TemporaryPaste::isInProgress(); }, 5s);
        app.reset();
        for (auto& c : children) {
            if (c.in >= 0) ::close(c.in);
            if (c.out >= 0) ::close(c.out);
        }
        if (display) XCloseDisplay(display);
        qt.reset();
        session.reset();
    }

    // The desktop, Qt on it, and our connection for XTest.
    bool start(bool accessibility) {
        std::string why;
        session = DesktopSession::start({.windowManager = true, .accessibility = accessibility}, why);
        if (!session) {
            whyNot = why;
            return false;
        }
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_NO_GLIB", "1", 1);  // as main() runs the application
        static int argc = 1;
        static char name[] = "test_zeduv_coordinator";
        static char* argv[] = {name, nullptr};
        qt = std::make_unique<QApplication>(argc, argv);
        Dispatch::main().adoptCurrentThread();
        display = XOpenDisplay(session->display().c_str());
        return display != nullptr;
    }

    DesktopSession::Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        auto c = session->spawn(argv, env, true);
        children.push_back(c);
        return c;
    }

    // Waits until the focused window belongs to `pid`.
    bool focusedOn(pid_t pid) {
        return pump([&] {
            auto w = platform::desktop::ActiveWindow::current();
            return w && w->pid && *w->pid == pid;
        }, 8s);
    }

    void launch() {
        zeduv::App::Environment environment;
        environment.microphoneFile = testsupport::sharedData("speech/jfk_16k_mono.wav");
        environment.fastMicrophoneFile = true;
        app = std::make_unique<zeduv::App>(withSentenceRecognizer(std::move(environment), languages, "zeduv.real.test"));
        app->setupServices();
        ASSERT_TRUE(pump([&] { return app->transcriptionService()->hasRecognizer(); }, 10s));
        ASSERT_TRUE(app->hotkeyManager()->hasGlobalMonitor()) << "the push-to-talk key is watched on this display";
        app->recordingCoordinator()->cuePlayer = [this](const std::string& name, float) { cues.push_back(name); };
    }

    void key(const char* keysym, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(keysym)), down, CurrentTime);
        XSync(display, False);
    }
    void tap(const char* keysym) {
        key(keysym, true);
        key(keysym, false);
    }

    // Holds Right Control while the file plays, lets it go, and waits for the paste.
    void dictate() {
        const auto entries = app->transcriptionHistory()->allEntries().size();
        key("Control_R", true);
        ASSERT_TRUE(pump([&] { return app->recordingCoordinator()->isRecording(); }, 3s));
        pump([] { return false; }, 300ms);
        key("Control_R", false);
        ASSERT_TRUE(pump([&] { return !app->recordingCoordinator()->isRecording(); }, 3s));
        ASSERT_TRUE(pump(
            [&] {
                return app->recordingCoordinator()->dictationsUndelivered() == 0 &&
                       !zeduv::TemporaryPaste::isInProgress() &&
                       app->transcriptionHistory()->allEntries().size() > entries;
            },
            15s));
    }

    std::unique_ptr<DesktopSession> session;
    std::string whyNot;
    std::unique_ptr<QApplication> qt;
    Display* display = nullptr;
    std::vector<DesktopSession::Child> children;
    testsupport::TempHome home;
    testsupport::FakeProvider provider;  // a fresh settings store
    testsupport::MemoryKeyring keyring;
    kit::TranscriptionLanguageStore languages{platform::core::Defaults::standard(),
                                              platform::core::NotificationCenter::shared(),
                                              [] { return std::optional<std::string>("en"); }};
    std::unique_ptr<zeduv::App> app;
    std::vector<std::string> cues;

public:
    RealApplications() {
        placeModel(home.path());
    }
};

// A GTK 3 application with the accessibility bus running: the caret is read on the
// accessibility thread, two dictations in a row land in the field, the main thread stays
// free, and the desktop-wide accessibility switch is left as it was.
TEST_F(RealApplications, TwoDictationsLandInAGtkEntryAndAccessibilityStaysAsItWas) {
    if (!installed("/usr/bin/zenity")) GTEST_SKIP() << "zenity is not installed";
    if (!start(true)) GTEST_SKIP() << "no desktop with an accessibility bus for this test: " << whyNot;
    const std::string switchBefore = accessibilitySwitch();
    ASSERT_FALSE(switchBefore.empty()) << "the accessibility bus does not answer";

    auto zenity = spawn({"zenity", "--entry", "--title=Notes", "--text=Dictate here"}, {"GDK_BACKEND=x11"});
    ASSERT_GT(zenity.pid, 0);
    if (!focusedOn(zenity.pid)) GTEST_SKIP() << "zenity did not come up with the focus";
    launch();

    dictate();
    dictate();
    // The main thread answers at once: nothing of libatspi runs on its loop.
    bool ran = false;
    Dispatch::main().async([&] { ran = true; });
    EXPECT_TRUE(pump([&] { return ran; }, 1s));

    tap("Return");
    auto answer = DesktopSession::readLine(zenity.out, 5000ms);
    ASSERT_TRUE(answer) << "zenity printed nothing";
    EXPECT_EQ(*answer, spoken + spoken);
    EXPECT_EQ(app->transcriptionHistory()->allEntries().size(), 2u);
    EXPECT_EQ(accessibilitySwitch(), switchBefore) << "the dictation switched desktop-wide accessibility";
}

// xterm has no Ctrl+Shift+V: the text arrives through Shift+Insert, and the user's
// clipboard (owned by another client) is theirs again afterwards.
TEST_F(RealApplications, AnXtermReceivesTheDictationAndTheClipboardComesBack) {
    if (!installed("/usr/bin/xterm")) GTEST_SKIP() << "xterm is not installed";
    if (!start(false)) GTEST_SKIP() << "no X display for this test: " << whyNot;
#ifndef ZEDUV_DESKTOP_TEST_CLIENT
    GTEST_SKIP() << "the desktop test client is not part of this build";
#else
    auto client = spawn({ZEDUV_DESKTOP_TEST_CLIENT}, {"QT_QPA_PLATFORM=xcb"});
    auto ready = DesktopSession::readLine(client.out, 10000ms);
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << "the test client did not start";
    ASSERT_EQ(testsupport::askClient(client, "copy user's own words"), "ok");

    const auto received = home.path() / "received.txt";
    auto xterm = spawn({"xterm", "-e", "sh", "-c", "IFS= read -r line; printf '%s' \"$line\" > \"$0\"", received.string()});
    ASSERT_GT(xterm.pid, 0);
    if (!focusedOn(xterm.pid)) GTEST_SKIP() << "xterm did not come up with the focus";
    launch();

    dictate();
    tap("Return");
    ASSERT_TRUE(pump([&] { return !DesktopSession::alive(xterm.pid); }, 5s)) << "the line did not reach the shell";
    std::ifstream in(received);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), spoken);
    EXPECT_EQ(testsupport::askClient(client, "clipboard"), "clipboard user's own words|second:user's own words");
#endif
}

// Right Control + C is a shortcut: the recording it started ends without a cue, a
// transcription, a history entry or a paste; a plain hold afterwards dictates.
TEST_F(RealApplications, RightControlShortcutsStartNoDictation) {
    if (!start(false)) GTEST_SKIP() << "no X display for this test: " << whyNot;
#ifndef ZEDUV_DESKTOP_TEST_CLIENT
    GTEST_SKIP() << "the desktop test client is not part of this build";
#else
    auto client = spawn({ZEDUV_DESKTOP_TEST_CLIENT}, {"QT_QPA_PLATFORM=xcb"});
    auto ready = DesktopSession::readLine(client.out, 10000ms);
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << "the test client did not start";
    ASSERT_EQ(testsupport::askClient(client, "focus editor"), "ok");
    launch();

    key("Control_R", true);
    ASSERT_TRUE(pump([&] { return app->recordingCoordinator()->isRecording(); }, 3s));
    tap("c");
    ASSERT_TRUE(pump([&] { return !app->recordingCoordinator()->isRecording(); }, 3s)) << "the shortcut ended nothing";
    key("Control_R", false);
    pump([] { return false; }, 500ms);
    EXPECT_EQ(cues, std::vector<std::string>{"recording_start"}) << "no stop cue";
    EXPECT_TRUE(app->transcriptionHistory()->allEntries().empty());
    EXPECT_EQ(testsupport::askClient(client, "text"), "text ");

    cues.clear();
    dictate();
    EXPECT_EQ(cues, (std::vector<std::string>{"recording_start", "recording_stop"}));
    EXPECT_EQ(app->transcriptionHistory()->allEntries().size(), 1u);
    EXPECT_EQ(testsupport::askClient(client, "text"), "text " + spoken);
#endif
}

}  // namespace
