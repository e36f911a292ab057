// The process around the road: a second copy finds the first and leaves, termination
// signals end the process even when its main thread is stuck, Qt's console messages follow
// our form, a device change during a recording does not cut it, an input fed from an output's
// monitor is recorded from start-up and across device changes, and the real binary ends
// cleanly on a signal with onboarding open or a dictation under way, keeping the dictation.
#include "CoordinatorTestSupport.h"
#include "SentenceRecognizer.h"
#include "Zeduv/App/App.h"
#include "Zeduv/Foundation/QtConsoleMessages.h"
#include "Zeduv/App/SingleInstance.h"
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/cloud/FakeProvider.h"
#include "platform/audio/PulseTestServer.h"
#include "platform/core/Paths.h"
#include "platform/ml/StageManifest.h"

// Xlib after Qt's headers (its macros break them).
#include "support/DesktopSession.h"
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <cstdlib>

extern char** environ;

using namespace coordtest;

namespace {

struct Process {
    pid_t pid = -1;
    int out = -1;
    std::string output;

    // Standard output, and standard error too when `withErrors` is set.
    static Process start(const std::vector<std::string>& argv, bool withErrors = false) {
        Process p;
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return p;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        if (withErrors) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&p.pid, args[0], &actions, nullptr, args.data(), environ) != 0) p.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        p.out = pipeFds[0];
        return p;
    }
    // Reads output until `part` has appeared or the time is up.
    bool waitForOutput(const std::string& part, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (output.find(part) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{out, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[256];
            const auto n = ::read(out, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // The exit status when the process ends within the time.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    ~Process() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
};

std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

#ifdef ZEDUV_SIGNAL_TEST_CHILD
// The first SIGTERM ends the event loop normally; with the main thread stuck a second one
// ends the process at once, through the emergency path (which puts the volume back).
TEST(ProcessSignals, TerminationWorksWithAFreeAndWithAStuckMainThread) {
    {
        auto p = Process::start({ZEDUV_SIGNAL_TEST_CHILD, "loop"});
        ASSERT_GT(p.pid, 0);
        ASSERT_TRUE(p.waitForOutput("ready\n", 5s));
        ::kill(p.pid, SIGTERM);
        auto status = p.waitForExit(2s);
        ASSERT_TRUE(status) << "SIGTERM did not end the process within 2 s";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        p.waitForOutput("quit\n", 1s);
        EXPECT_EQ(p.output, "ready\nquit\n");
    }
    {
        auto p = Process::start({ZEDUV_SIGNAL_TEST_CHILD, "stuck"});
        ASSERT_GT(p.pid, 0);
        ASSERT_TRUE(p.waitForOutput("ready\n", 5s));
        ::kill(p.pid, SIGTERM);
        EXPECT_FALSE(p.waitForExit(300ms)) << "a stuck main thread cannot end its loop";
        ::kill(p.pid, SIGTERM);
        auto status = p.waitForExit(2s);
        ASSERT_TRUE(status) << "the second SIGTERM did not end the process within 2 s";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM);
        p.waitForOutput("immediate exit\n", 1s);
        EXPECT_EQ(p.output, "ready\nimmediate exit\n");
    }
}
#endif

#ifdef ZEDUV_EXECUTABLE
// A second Zeduv finds the first through the lock in the runtime folder, says so, exits 0
// and touches no file; the first keeps its history writable.
TEST(SingleInstance, ASecondCopyLeavesAndTheFirstKeepsItsHistory) {
    testsupport::TempHome home;
    testsupport::TempDir runtime;
    testsupport::TempDir otherRuntime;
    // A display of this test's own, so that the lock is not a real session's.
    const char* savedDisplay = std::getenv("DISPLAY");
    const std::string display = savedDisplay ? savedDisplay : "";
    ::setenv("DISPLAY", (":" + std::to_string(90000 + ::getpid() % 10000)).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    zeduv::SingleInstance first;
    ASSERT_EQ(first.outcome(), zeduv::SingleInstance::Outcome::acquired);
    EXPECT_EQ(zeduv::SingleInstance().outcome(), zeduv::SingleInstance::Outcome::runningAlready);
    kit::TranscriptionHistory history(platform::core::Paths::applicationSupport());
    const auto before = filesBelow(home.path());

    // The second copy sees another runtime folder, as a copy started from another shell may.
    ::setenv("XDG_RUNTIME_DIR", otherRuntime.path().c_str(), 1);
    auto second = Process::start({ZEDUV_EXECUTABLE});
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ASSERT_GT(second.pid, 0);
    auto status = second.waitForExit(10s);
    ASSERT_TRUE(status) << "the second copy kept running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    second.waitForOutput("\n", 1s);
    EXPECT_EQ(second.output, "ℹ️ Zeduv is already running\n");
    EXPECT_EQ(filesBelow(home.path()), before) << "the second copy touched a file";

    history.add("still mine", {}, std::nullopt, std::nullopt, std::nullopt, "Base", false, std::nullopt);
    kit::TranscriptionHistory reread(platform::core::Paths::applicationSupport());
    ASSERT_EQ(reread.allEntries().size(), 1u);
    EXPECT_EQ(reread.allEntries()[0].text, "still mine");
    ::unsetenv("XDG_RUNTIME_DIR");
    if (savedDisplay) ::setenv("DISPLAY", display.c_str(), 1); else ::unsetenv("DISPLAY");
}
#endif

#ifdef ZEDUV_EXECUTABLE
namespace {

// The application binary on a private X display, in a home and runtime folder of its own,
// with the speech file for a microphone and the random-weight checkpoint as its "base"
// model (its text is meaningless, its road is real).
class RealBinary : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* platform = std::getenv("QT_QPA_PLATFORM")) qtPlatform = platform;
        std::string why;
        // The accessibility bus: with it and XTest the paste permission counts as granted.
        session = testsupport::DesktopSession::start({.accessibility = true}, why);
        if (!session) GTEST_SKIP() << "no X display for this test: " << why;
        display = XOpenDisplay(session->display().c_str());
        ASSERT_NE(display, nullptr);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("ZEDUV_TEST_MICROPHONE_FILE", testsupport::sharedData("speech/jfk_16k_mono.wav").c_str(), 1);
    }
    // The settings of a user who has been through onboarding: the microphone question
    // answered, the "base" model and the cloud engine chosen (at `cloudBase`); recordings kept
    // with their entries; the model hub a closed port on the loopback, so nothing leaves the
    // machine.
    void writeOnboardedSettings(const std::string& cloudBase) {
        std::filesystem::create_directories(home.path() / ".config/Zeduv");
        std::ofstream(home.path() / ".config/Zeduv/defaults.json")
            << R"({"microphoneAccessAsked": true, "selectedModel": "base", "saveAudioEnabled": true,
                   "transcriptionEngine": "cloud", "modelHubEndpoint": "http://127.0.0.1:9", "cloudAPIBaseURL": ")"
            << cloudBase << R"("})";
    }
    // The cloud key in a keyring of the session's own: gnome-keyring on the session bus,
    // unlocked with a password of the test's.
    std::string storeCloudKey() {
        if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0 || ::access("/usr/bin/secret-tool", X_OK) != 0)
            return "gnome-keyring-daemon or secret-tool is not installed (packages gnome-keyring, libsecret-tools)";
        auto daemon = session->spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, {}, true);
        if (daemon.pid <= 0) return "gnome-keyring-daemon did not start";
        const std::string password = "zeduv-test\n";
        (void)!::write(daemon.in, password.data(), password.size());
        ::close(daemon.in);
        // Bounded: a keyring not yet unlocked asks a prompter, which no one answers here.
        const std::string store = "printf %s gsk_realbinarytestkey | timeout 5 secret-tool store --label=Zeduv service " +
                                  std::string(zeduv::GroqKeyStore::defaultService) + " 2>/dev/null";
        if (!testsupport::DesktopSession::waitFor([&] { return std::system(store.c_str()) == 0; }, 10s))
            return "the keyring took no key";
        return {};
    }
    // The sound server with a microphone: the desktop grants microphone access when the
    // server offers an input.
    static std::string soundServerWithAnInput() {
        auto& pulse = testsupport::PulseTestServer::instance();
        if (!pulse.available()) return "no PulseAudio server: " + pulse.skipReason();
        const auto sources = pulse.pactl("list short sources");
        if (sources && sources->find("zmic") != std::string::npos) return {};
        if (!pulse.pactl("load-module module-null-source source_name=zmic") || !pulse.pactl("set-default-source zmic"))
            return "the sound server took no input";
        return {};
    }
    void TearDown() override {
        ::unsetenv("ZEDUV_TEST_MICROPHONE_FILE");
        ::unsetenv("ZEDUV_ONBOARDING");
        ::unsetenv("XDG_RUNTIME_DIR");
        if (qtPlatform) ::setenv("QT_QPA_PLATFORM", qtPlatform->c_str(), 1);
        else ::unsetenv("QT_QPA_PLATFORM");
        if (display) XCloseDisplay(display);
        session.reset();
    }

    void installModel() {
        const auto folder = home.path() / "Documents/huggingface/models" / zeduv::TranscriptionService::defaultModelRepo /
                            "openai_whisper-base";
        std::filesystem::create_directories(folder);
        auto write = [&](const char* name, const std::string& text) { std::ofstream(folder / name) << text; };
        write("config.json", R"({"d_model": 4, "decoder_attention_heads": 2, "decoder_ffn_dim": 4, "decoder_layers": 1,
            "encoder_attention_heads": 2, "encoder_ffn_dim": 4, "encoder_layers": 1, "vocab_size": 51865})");
        write("generation_config.json", R"({"alignment_heads": [[0, 1]]})");
        const auto tokenizer = testsupport::sharedData("whisper-tokenizer-hf/multilingual_openai-whisper-base");
        for (const char* name : {"tokenizer.json", "tokenizer_config.json"})
            std::filesystem::copy_file(tokenizer / name, folder / name);
        std::filesystem::copy_file(testsupport::sharedData("whisper-weights-tiny-random/whisper-tiny-random.safetensors"),
                                   folder / "model.safetensors");
        ASSERT_TRUE(platform::ml::writeStageFolders(folder));
    }
    void key(bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym("Control_R")), down, CurrentTime);
        XSync(display, False);
    }
    // Ends the process with the signal; its exit status when it ended by itself in time.
    static std::optional<int> terminate(Process& p, int signal) {
        ::kill(p.pid, signal);
        auto status = p.waitForExit(20s);
        while (p.waitForOutput("\x01", 100ms)) {}  // the rest of its console
        return status;
    }
    static bool exitedCleanly(const std::optional<int>& status) {
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    testsupport::TempHome home;
    testsupport::TempDir runtime;
    std::unique_ptr<testsupport::DesktopSession> session;
    Display* display = nullptr;
    std::optional<std::string> qtPlatform;
};

}  // namespace

TEST_F(RealBinary, ASignalWithOnboardingOpenEndsTheProcessCleanly) {
    ::setenv("ZEDUV_ONBOARDING", "1", 1);
    for (int signal : {SIGTERM, SIGINT}) {
        auto p = Process::start({ZEDUV_EXECUTABLE});
        ASSERT_GT(p.pid, 0);
        ASSERT_TRUE(p.waitForOutput("Opening onboarding", 30s)) << p.output;
        std::this_thread::sleep_for(500ms);  // the window is up and painted
        const auto status = terminate(p, signal);
        EXPECT_TRUE(exitedCleanly(status)) << "signal " << signal << ", status " << status.value_or(-1) << "\n"
                                           << p.output;
    }
}

// A first start on a fresh home: onboarding opens with its steps built (every language's
// title shaped), the accessibility checks run; neither Qt's font matching nor GLib complains
// on the console.
TEST_F(RealBinary, AFirstStartPrintsNoFontOrGLibComplaints) {
    auto p = Process::start({ZEDUV_EXECUTABLE}, true);
    ASSERT_GT(p.pid, 0);
    ASSERT_TRUE(p.waitForOutput("Opening onboarding", 30s)) << p.output;
    p.waitForOutput("\x01", 5s);  // the window up and painted, its first checks done
    terminate(p, SIGTERM);
    EXPECT_EQ(p.output.find("OpenType support missing"), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("CRITICAL"), std::string::npos) << p.output;
}

// A signal while the key is held stops the recording and finishes its dictation; a signal
// right after the key is released waits for the transcription (or keeps the recording). Either
// way the dictation is in the history afterwards, with its recording, and the process exits
// with 0.
TEST_F(RealBinary, ASignalDuringARecordingOrATranscriptionKeepsTheDictation) {
    if (const auto why = soundServerWithAnInput(); !why.empty()) GTEST_SKIP() << why;
    if (const auto why = storeCloudKey(); !why.empty()) GTEST_SKIP() << why;
    // The cloud answers a second after the recording reaches it: the signal comes while the
    // transcription is under way (the local model, random weights, would find no speech).
    testsupport::FakeProvider cloud;
    writeOnboardedSettings(cloud.server.base());
    installModel();
    std::size_t before = 0;
    for (bool releaseFirst : {false, true}) {
        SCOPED_TRACE(releaseFirst ? "during the transcription" : "during the recording");
        auto p = Process::start({ZEDUV_EXECUTABLE});
        ASSERT_GT(p.pid, 0);
        ASSERT_TRUE(p.waitForOutput("Ready! (loaded in", 120s)) << p.output;
        EXPECT_EQ(p.output.find("Opening onboarding"), std::string::npos) << "an onboarded user goes straight to the services";
        const auto requestsBefore = cloud.received().size();
        key(true);
        ASSERT_TRUE(p.waitForOutput("Recording started", 10s)) << p.output;
        // The recording's start warms the cloud connection (a models request) first.
        testsupport::DesktopSession::waitFor([&] { return cloud.received().size() > requestsBefore; }, 2000ms);
        cloud.add({200, R"({"text":"Ask not what your country can do for you."})", std::nullopt, 1000ms});
        std::this_thread::sleep_for(2500ms);
        if (releaseFirst) {
            key(false);
            ASSERT_TRUE(p.waitForOutput("Recording stopped", 10s)) << p.output;
        }
        const auto status = terminate(p, SIGTERM);
        if (!releaseFirst) key(false);
        EXPECT_TRUE(exitedCleanly(status)) << "status " << status.value_or(-1) << "\n" << p.output;
        if (!releaseFirst) {
            EXPECT_NE(p.output.find("Quitting during a recording"), std::string::npos) << p.output;
        }

        kit::TranscriptionHistory history(platform::core::Paths::applicationSupport());
        const auto entries = history.allEntries();
        ASSERT_EQ(entries.size(), before + 1) << p.output;
        const auto& entry = entries[0];
        EXPECT_TRUE(history.audioURL(entry)) << "the dictation keeps its recording\n" << p.output;
        if (!entry.transcriptionFailed.value_or(false)) {
            EXPECT_FALSE(entry.text.empty());
            EXPECT_NE(p.output.find("Transcribed: "), std::string::npos) << p.output;
        }
        before = entries.size();
    }
}
#endif

TEST(QtConsoleMessages, WarningsInOurFormAndTheSoundServerChatterLeftOut) {
    using zeduv::QtConsoleMessages::Kind;
    using zeduv::QtConsoleMessages::line;
    EXPECT_EQ(line(Kind::warning, "PulseAudioService: pa_context_connect() failed"), std::nullopt);
    EXPECT_EQ(line(Kind::warning, "QXcbConnection: no XInput"), "⚠️ QXcbConnection: no XInput");
    EXPECT_EQ(line(Kind::critical, "something broke"), "❌ something broke");
    EXPECT_EQ(line(Kind::debug, "plain"), "plain");
    // Qt's font matching noting that a face has no shaping tables for a script before it
    // takes a fallback face that has them: the text is drawn right, nothing to tell.
    EXPECT_EQ(line(Kind::warning, "  OpenType support missing for \"Inter\", script 11"), std::nullopt);
}

namespace {

// What an application under test needs besides its microphone: a fresh settings store, a
// model on disk, English as the language, and answers to its permissions and alerts.
struct AppSetting {
    testsupport::FakeProvider provider;
    kit::TranscriptionLanguageStore languages{platform::core::Defaults::standard(),
                                              platform::core::NotificationCenter::shared(),
                                              [] { return std::optional<std::string>("en"); }};
    zeduv::App::Environment environment;

    AppSetting() {
        std::filesystem::create_directories(platform::core::Paths::documents() / "huggingface/models" /
                                            zeduv::TranscriptionService::defaultModelRepo / "openai_whisper-base" /
                                            "AudioEncoder.mlmodelc");
        environment.microphoneAuthorized = [] { return true; };
        environment.accessibilityTrusted = [] { return true; };
        environment.localService.recognizers = std::make_shared<SentenceFactory>();
        environment.languages = &languages;
        environment.runAlert = [](const zeduv::App::Alert&) { return 1; };
    }
};

}  // namespace

// A sink appearing while the user speaks (an HDMI output, a Bluetooth profile switch) does
// not cut the recording: the capture engine is rebuilt after the stop.
TEST(DeviceChanges, ASinkAddedDuringARecordingDoesNotShortenIt) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    Dispatch::main().adoptCurrentThread();
    AppSetting setting;
    std::mutex linesMutex;
    std::vector<std::string> lines;
    platform::core::Log::setSink([&](const std::string& l) {
        std::lock_guard lock(linesMutex);
        lines.push_back(l);
    });
    auto logged = [&](const std::string& part) -> std::optional<std::string> {
        std::lock_guard lock(linesMutex);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return l;
        return std::nullopt;
    };
    zeduv::App::Environment& environment = setting.environment;
    environment.microphoneFile = testsupport::sharedData("speech/jfk_16k_mono.wav");  // played in real time
    auto pasteboard = std::make_unique<FakePasteboard>();
    zeduv::PasteboardHelper::setBackend(std::move(pasteboard));
    {
        zeduv::App app(environment);
        app.setupServices();
        ASSERT_TRUE(Dispatch::main().runUntil([&] { return app.transcriptionService()->hasRecognizer(); }, 10s));

        app.hotkeyManager()->onRecordingStart();
        ASSERT_TRUE(app.recordingCoordinator()->isRecording());
        Dispatch::main().runFor(300ms);
        ASSERT_TRUE(pulse.pactl("load-module module-null-sink sink_name=hdmi_extra"));
        const bool seen = Dispatch::main().runUntil(
            [&] { return logged("Audio devices changed while recording").has_value(); }, 5s);
        const double atChange = static_cast<double>(app.recorder()->capturedSampleCount()) / 16000;
        if (seen) Dispatch::main().runFor(800ms);
        app.hotkeyManager()->onRecordingStop();
        Dispatch::main().runUntil([&] { return !zeduv::TemporaryPaste::isInProgress() && app.recordingCoordinator()->dictationsUndelivered() == 0; }, 10s);
        pulse.pactl("unload-module module-null-sink");
        ASSERT_TRUE(seen) << "no device change was reported";
        auto stopped = logged("Recording stopped, ");
        ASSERT_TRUE(stopped);
        const double seconds = std::stod(stopped->substr(stopped->find("stopped, ") + 9));
        EXPECT_GT(seconds, atChange + 0.4) << "the recording ended at the device change: " << *stopped;
        EXPECT_FALSE(app.recordingCoordinator()->isRecording());
    }
    platform::core::Log::setSink(nullptr);
    zeduv::PasteboardHelper::setBackend(nullptr);
}

// With an input fed from an output's monitor as the default input, the application records it
// from its start, so the first press finds the stream running; a device change builds the
// capture engine again with a new stream, and the application's end closes it.
TEST(DeviceChanges, AnInputFedFromAMonitorIsRecordedFromStartUpAndRebuiltAtADeviceChange) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    Dispatch::main().adoptCurrentThread();
    const auto player = pulse.pactl("load-module module-null-sink sink_name=zplayer channels=1");
    const auto listener =
        pulse.pactl("load-module module-remap-source source_name=zlistener master=zplayer.monitor channels=1");
    ASSERT_TRUE(player && listener);
    auto previousDefault = pulse.pactl("get-default-source").value_or("zsink.monitor");
    previousDefault.erase(previousDefault.find_last_not_of(" \n") + 1);
    ASSERT_TRUE(pulse.pactl("set-default-source zlistener"));
    auto streams = [&] { return pulse.recordStreamsOn("zlistener").value_or(std::vector<std::string>{"?"}); };
    auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) Dispatch::main().runFor(50ms);
        return done();
    };
    std::optional<std::string> extraSink;
    {
        AppSetting setting;
        zeduv::App app(setting.environment);
        app.setupServices();
        const auto atStart = streams();
        EXPECT_EQ(atStart.size(), 1u) << "the input is not recorded before the first press";
        extraSink = pulse.pactl("load-module module-null-sink sink_name=zhdmi");
        ASSERT_TRUE(extraSink);
        EXPECT_TRUE(waitFor([&] {
            const auto now = streams();
            return now.size() == 1 && now != atStart;
        })) << "the device change did not build the engine again";
    }
    EXPECT_TRUE(waitFor([&] { return streams().empty(); })) << "the stream outlived the application";
    pulse.pactl("set-default-source " + previousDefault);
    if (extraSink) pulse.pactl("unload-module " + *extraSink);
    pulse.pactl("unload-module " + *listener);
    pulse.pactl("unload-module " + *player);
}
