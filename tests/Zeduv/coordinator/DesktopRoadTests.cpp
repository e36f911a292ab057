// The real road on an X display: the application with a file for a microphone and the
// cloud engine answered by a provider on 127.0.0.1; the push-to-talk key pressed and
// released with XTest; the transcript typed into a text field of another process through
// the clipboard, and the user's clipboard put back. And the same key held over a microphone
// of a private sound server that plays marks at known times: the recording is the hold.
// Skipped with a message where no display (or no sound server) can be started.
#include "CoordinatorTestSupport.h"
#include "SentenceRecognizer.h"
#include "Zeduv/App/App.h"
#include "Zeduv/cloud/FakeProvider.h"
#include "platform/audio/PulseTestServer.h"
#include "support/BusyCores.h"
#include "support/MarkedInput.h"
#include <gtest/gtest.h>

#include <cstdio>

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

    // The application with the stand-in recognizer, set up and listening to the key.
    void launch(zeduv::App::Environment environment, kit::TranscriptionLanguageStore& languages) {
        app = std::make_unique<zeduv::App>(withSentenceRecognizer(std::move(environment), languages, "zeduv.desktop.test"));
        app->setupServices();
        ASSERT_TRUE(pump([&] { return app->transcriptionService()->hasRecognizer(); }, 10s));
        ASSERT_TRUE(app->hotkeyManager()->hasGlobalMonitor()) << "the push-to-talk key is watched on this display";
    }

    // Permissions granted and no microphone file: the app records the sound server's input.
    static zeduv::App::Environment onTheServersInput() {
        zeduv::App::Environment environment;
        environment.microphoneAuthorized = [] { return true; };
        environment.accessibilityTrusted = [] { return true; };
        return environment;
    }

    // Keeps every recording the coordinator hands on to transcription.
    void keepRecordings(std::vector<kit::AudioSamples>& recordings) {
        auto& coordinator = *app->recordingCoordinator();
        coordinator.transcribe = [&recordings, transcribe = coordinator.transcribe](kit::AudioSamples samples, std::string language,
                                                                                      kit::Vocabulary words, auto done) {
            recordings.push_back(samples);
            transcribe(std::move(samples), std::move(language), std::move(words), std::move(done));
        };
    }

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
    placeModel(home.path());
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
    launch(environment, languages);
    if (HasFatalFailure()) return;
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

// Holds of 2, 5 and 20 s, idle and with every core busy, through the whole key path: XTest,
// the hot-key manager's raw key monitor, the application, the coordinator and the recorder
// on the sound server's input. The input plays a tone 0.1 s after the press and one just
// before the release (both must be in the recording, the first at its place) and tones
// before the press and after the release (neither may be). The hold is timed from the
// moments the hot-key manager saw the key go down and up: when XTest's events reach the
// raw key monitor is the X server's business, not the recording's.
TEST_F(DesktopRoad, AHeldKeyRecordsWhatTheMicrophoneHeardFromPressToRelease) {
    ZEDUV_REQUIRE_PULSE();
    using Clock = std::chrono::steady_clock;
    auto& pulse = testsupport::PulseTestServer::instance();
    testsupport::TempHome home;
    testsupport::FakeProvider provider;  // a fresh settings store
    testsupport::MemoryKeyring keyring;
    testsupport::MarkedInput input("pipe");
    ASSERT_TRUE(input.ready()) << "the marked input could not be made";
    ASSERT_TRUE(pulse.pactl("set-default-source zmic"));
    placeModel(home.path());
    kit::TranscriptionLanguageStore languages{platform::core::Defaults::standard(),
                                              platform::core::NotificationCenter::shared(),
                                              [] { return std::optional<std::string>("en"); }};
    zeduv::PasteboardHelper::setBackend(std::make_unique<FakePasteboard>());

    launch(onTheServersInput(), languages);
    if (HasFatalFailure()) return;

    // When the hot-key manager decided, and what the coordinator recorded.
    auto& keys = *app->hotkeyManager();
    auto& coordinator = *app->recordingCoordinator();
    Clock::time_point pressSeen, releaseSeen;
    keys.onRecordingStart = [&, start = keys.onRecordingStart] {
        pressSeen = Clock::now();
        start();
    };
    keys.onRecordingStop = [&, stop = keys.onRecordingStop] {
        releaseSeen = Clock::now();
        stop();
    };
    std::vector<kit::AudioSamples> recordings;
    keepRecordings(recordings);
    // Pumps until shortly before the moment, then waits for it exactly.
    auto until = [&](Clock::time_point at) {
        pump([&] { return Clock::now() >= at - 20ms; }, 30s);
        std::this_thread::sleep_until(at);
    };

    auto hold = [&](std::chrono::milliseconds duration, const char* setting) {
        SCOPED_TRACE(std::string(setting) + ", " + std::to_string(duration.count()) + " ms");
        const auto pressAt = Clock::now() + 1s;
        const auto releaseAt = pressAt + duration;
        ASSERT_TRUE(input.play(testsupport::marksAround(pressAt, releaseAt, 250ms)));
        const std::size_t before = recordings.size();
        until(pressAt);
        key("Control_R", true);
        ASSERT_TRUE(pump([&] { return coordinator.isRecording(); }, 3s));
        until(releaseAt);
        key("Control_R", false);
        ASSERT_TRUE(pump([&] { return recordings.size() > before; }, 10s)) << "nothing was recorded";
        ASSERT_TRUE(pump([&] { return coordinator.dictationsUndelivered() == 0 && !zeduv::TemporaryPaste::isInProgress(); },
                         15s));
        pump([&] { return Clock::now() >= releaseAt + 700ms; }, 2s);  // the last tone is over

        const auto& samples = recordings.back();
        const double seconds = [](auto d) { return std::chrono::duration<double>(d).count(); }(releaseSeen - pressSeen);
        const double length = static_cast<double>(samples.size()) / 16000;
        const double pressLate = std::chrono::duration<double>(pressSeen - pressAt).count();
        const double releaseLate = std::chrono::duration<double>(releaseSeen - releaseAt).count();
        std::printf("%s: key held %.3f s as the hot-key manager saw it (XTest's press seen %.0f ms, release %.0f ms "
                    "after sending), recorded %.3f s\n",
                    setting, seconds, pressLate * 1000, releaseLate * 1000, length);
        const std::string what = "held " + std::to_string(seconds) + " s, recorded " + std::to_string(length) + " s";
        EXPECT_NEAR(length, seconds, 0.05) << what;
        const auto first = testsupport::findTone(samples, 16000, testsupport::startMark);
        const auto last = testsupport::findTone(samples, 16000, testsupport::stopMark);
        const auto outside = testsupport::findTone(samples, 16000, testsupport::outsideMark);
        ASSERT_TRUE(first.first) << what << ": the mark 0.1 s after the press is missing";
        EXPECT_NEAR(*first.first, 0.1 - pressLate, 0.05) << what << ": the mark 0.1 s after the press is out of place";
        EXPECT_TRUE(last.first) << what << ": the mark just before the release is missing";
        EXPECT_FALSE(outside.first) << what << ": the recording holds sound from before the press or after the release (at "
                                    << outside.first.value_or(0) << " s to " << outside.last.value_or(0) << " s)";
    };
    for (auto duration : {2000ms, 5000ms, 20000ms}) hold(duration, "idle");
    {
        testsupport::BusyCores busy;
        for (auto duration : {2000ms, 5000ms, 20000ms}) hold(duration, "every core busy");
    }
    app.reset();
    zeduv::PasteboardHelper::setBackend(nullptr);
}

// Inputs of more channels than the sound server has a default layout for (multichannel
// interfaces, microphone arrays): a held key records from each as from any microphone.
TEST_F(DesktopRoad, AHeldKeyRecordsFromInputsOfSevenToThirtyTwoChannels) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    testsupport::TempHome home;
    testsupport::FakeProvider provider;  // a fresh settings store
    testsupport::MemoryKeyring keyring;
    placeModel(home.path());
    kit::TranscriptionLanguageStore languages{platform::core::Defaults::standard(),
                                              platform::core::NotificationCenter::shared(),
                                              [] { return std::optional<std::string>("en"); }};
    zeduv::PasteboardHelper::setBackend(std::make_unique<FakePasteboard>());
    struct Case {
        const char* input;
        const char* module;
    };
    for (const Case& c : {Case{"zc7", "module-null-source source_name=zc7 channels=7 rate=48000"},
                          Case{"zc8", "module-null-source source_name=zc8 channels=8 rate=44100"},
                          Case{"zc32", "module-null-source source_name=zc32 channels=32 rate=16000"}}) {
        SCOPED_TRACE(c.input);
        auto module = pulse.pactl(std::string("load-module ") + c.module);
        ASSERT_TRUE(module);
        ASSERT_TRUE(pulse.pactl(std::string("set-default-source ") + c.input));
        launch(onTheServersInput(), languages);
        if (HasFatalFailure()) return;
        auto& coordinator = *app->recordingCoordinator();
        std::vector<kit::AudioSamples> recordings;
        keepRecordings(recordings);
        key("Control_R", true);
        ASSERT_TRUE(pump([&] { return coordinator.isRecording(); }, 3s));
        pump([] { return false; }, 1500ms);
        auto streams = pulse.recordStreamsOn(c.input);
        ASSERT_TRUE(streams);
        EXPECT_EQ(streams->size(), 1u) << "the recording is made from this input";
        key("Control_R", false);
        ASSERT_TRUE(pump([&] { return !recordings.empty(); }, 10s)) << "nothing was recorded";
        const double length = static_cast<double>(recordings.back().size()) / 16000;
        EXPECT_NEAR(length, 1.5, 0.3) << "16 kHz mono for the whole hold";
        ASSERT_TRUE(pump([&] { return coordinator.dictationsUndelivered() == 0 && !zeduv::TemporaryPaste::isInProgress(); },
                         15s));
        app.reset();
        pulse.pactl("unload-module " + *module);
    }
    zeduv::PasteboardHelper::setBackend(nullptr);
}

#else

TEST(DesktopRoad, PushToTalkPutsTheCloudTranscriptIntoAnotherApplication) {
    GTEST_SKIP() << "the desktop test client is not part of this build";
}

#endif

}  // namespace
