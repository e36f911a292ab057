// The real road on an X display: the application with a file for a microphone and the
// cloud engine answered by a provider on 127.0.0.1; the push-to-talk key pressed and
// released with XTest; the transcript typed into a text field of another process through
// the clipboard, and the user's clipboard put back. Skipped with a message where no display
// can be started.
#include "CoordinatorTestSupport.h"
#include "SentenceRecognizer.h"
#include "Zeduv/App/App.h"
#include "Zeduv/cloud/FakeProvider.h"
#include <gtest/gtest.h>

// Qt after our headers (its "forever" macro) and before Xlib (whose macros break Qt's headers).
#include <QApplication>
#include <QCoreApplication>

#include "support/DesktopSession.h"
#include "Zeduv/desktop/TestClientChannel.h"

#include <X11/extensions/XTest.h>

#include <poll.h>
#include <unistd.h>

using namespace coordtest;
using testsupport::DesktopSession;

namespace {

#ifdef ZEDUV_DESKTOP_TEST_CLIENT

using testsupport::pump;

class DesktopRoad : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        session = DesktopSession::start({.windowManager = true}, why);
        if (!session) GTEST_SKIP() << "no X display for this test: " << why;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "test_zeduv_coordinator";
        static char* argv[] = {name, nullptr};
        qt = std::make_unique<QApplication>(argc, argv);
        Dispatch::main().adoptCurrentThread();
        display = XOpenDisplay(session->display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        app.reset();
        DesktopSession::end(client);
        if (display) XCloseDisplay(display);
        qt.reset();
        session.reset();
    }

    void key(const char* keysym, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(keysym)), down, CurrentTime);
        XSync(display, False);
    }

    std::string ask(const std::string& command) { return testsupport::askClient(client, command); }

    std::unique_ptr<DesktopSession> session;
    std::unique_ptr<QApplication> qt;
    Display* display = nullptr;
    DesktopSession::Child client;
    std::unique_ptr<zeduv::App> app;
};

TEST_F(DesktopRoad, PushToTalkPutsTheCloudTranscriptIntoAnotherApplication) {
    testsupport::TempHome home;
    testsupport::FakeProvider provider;
    testsupport::MemoryKeyring keyring;
    keyring.items["zeduv.desktop.test"] = "gsk_desktop_road_key";
    platform::core::Defaults::standard().setString(zeduv::CloudAvailability::choiceKey, "cloud");
    provider.add({200, R"({"object":"list","data":[]})"});  // the warm-up
    provider.add({200, R"({"text":" Ask not what your country can do for you."})"});
    std::filesystem::create_directories(home.path() / "Documents/huggingface/models" /
                                        zeduv::TranscriptionService::defaultModelRepo / "openai_whisper-base" /
                                        "AudioEncoder.mlmodelc");
    kit::TranscriptionLanguageStore languages{platform::core::Defaults::standard(),
                                              platform::core::NotificationCenter::shared(),
                                              [] { return std::optional<std::string>("en"); }};

    client = session->spawn({ZEDUV_DESKTOP_TEST_CLIENT}, {"QT_QPA_PLATFORM=xcb"}, true);
    ASSERT_GT(client.pid, 0);
    auto ready = DesktopSession::readLine(client.out, 10000ms);
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << "the test client did not start";
    ASSERT_EQ(ask("copy user's own words"), "ok");
    ASSERT_EQ(ask("focus editor"), "ok");

    zeduv::App::Environment environment;
    environment.microphoneFile = testsupport::sharedData("speech/jfk_16k_mono.wav");
    environment.fastMicrophoneFile = true;
    environment.localService.recognizers = std::make_shared<SentenceFactory>();
    environment.languages = &languages;
    environment.keychainService = "zeduv.desktop.test";
    environment.runAlert = [](const zeduv::App::Alert& a) {
        ADD_FAILURE() << "unexpected alert: " << a.title;
        return 1;
    };
    app = std::make_unique<zeduv::App>(environment);
    app->setupServices();
    ASSERT_TRUE(pump([&] { return app->transcriptionService()->hasRecognizer(); }, 10s));
    ASSERT_TRUE(app->hotkeyManager()->hasGlobalMonitor()) << "the push-to-talk key is watched on this display";
    app->cloudAvailability()->setChoice(kit::TranscriptionEngineChoice::cloud);

    // Hold the push-to-talk key (Right Control) while the file plays, then let it go.
    key("Control_R", true);
    ASSERT_TRUE(pump([&] { return app->recordingCoordinator()->isRecording(); }, 3s));
    pump([] { return false; }, 300ms);
    key("Control_R", false);
    ASSERT_TRUE(pump([&] { return !app->recordingCoordinator()->isRecording(); }, 3s));
    ASSERT_TRUE(pump(
        [&] {
            return app->recordingCoordinator()->dictationsUndelivered() == 0 &&
                   !zeduv::TemporaryPaste::isInProgress() && !app->transcriptionHistory()->allEntries().empty();
        },
        15s));

    EXPECT_EQ(ask("text"), "text Ask not what your country can do for you. ");
    // The user's text always comes back; the second format too unless the snapshot's time
    // budget ran out before the other client answered for it (a loaded machine).
    const auto clipboard = ask("clipboard");
    EXPECT_TRUE(clipboard == "clipboard user's own words|second:user's own words" ||
                clipboard == "clipboard user's own words|")
        << clipboard;
    ASSERT_EQ(app->transcriptionHistory()->allEntries().size(), 1u);
    EXPECT_EQ(app->transcriptionHistory()->allEntries()[0].engine, "cloud");
    auto requests = provider.received();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/openai/v1/audio/transcriptions");
}

#else

TEST(DesktopRoad, PushToTalkPutsTheCloudTranscriptIntoAnotherApplication) {
    GTEST_SKIP() << "the desktop test client is not part of this build";
}

#endif

}  // namespace
