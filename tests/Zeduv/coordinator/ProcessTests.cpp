// The process around the road: a second copy finds the first and leaves, termination
// signals end the process even when its main thread is stuck, Qt's console messages follow
// our form, and a device change during a recording does not cut it.
#include "CoordinatorTestSupport.h"
#include "SentenceRecognizer.h"
#include "Zeduv/App/App.h"
#include "Zeduv/Foundation/QtConsoleMessages.h"
#include "Zeduv/App/SingleInstance.h"
#include "Zeduv/cloud/FakeProvider.h"
#include "platform/audio/PulseTestServer.h"
#include "platform/core/Paths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

using namespace coordtest;

namespace {

struct Process {
    pid_t pid = -1;
    int out = -1;
    std::string output;

    static Process start(const std::vector<std::string>& argv) {
        Process p;
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return p;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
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

TEST(QtConsoleMessages, WarningsInOurFormAndTheSoundServerChatterLeftOut) {
    using zeduv::QtConsoleMessages::Kind;
    using zeduv::QtConsoleMessages::line;
    EXPECT_EQ(line(Kind::warning, "PulseAudioService: pa_context_connect() failed"), std::nullopt);
    EXPECT_EQ(line(Kind::warning, "QXcbConnection: no XInput"), "⚠️ QXcbConnection: no XInput");
    EXPECT_EQ(line(Kind::critical, "something broke"), "❌ something broke");
    EXPECT_EQ(line(Kind::debug, "plain"), "plain");
}

// A sink appearing while the user speaks (an HDMI output, a Bluetooth profile switch) does
// not cut the recording: the capture engine is rebuilt after the stop.
TEST(DeviceChanges, ASinkAddedDuringARecordingDoesNotShortenIt) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    Dispatch::main().adoptCurrentThread();
    testsupport::FakeProvider provider;  // a fresh settings store
    std::filesystem::create_directories(platform::core::Paths::documents() / "huggingface/models" /
                                        zeduv::TranscriptionService::defaultModelRepo / "openai_whisper-base" /
                                        "AudioEncoder.mlmodelc");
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
    kit::TranscriptionLanguageStore languages{platform::core::Defaults::standard(),
                                              platform::core::NotificationCenter::shared(),
                                              [] { return std::optional<std::string>("en"); }};
    zeduv::App::Environment environment;
    environment.microphoneFile = testsupport::sharedData("speech/jfk_16k_mono.wav");  // played in real time
    environment.microphoneAuthorized = [] { return true; };
    environment.accessibilityTrusted = [] { return true; };
    environment.localService.recognizers = std::make_shared<SentenceFactory>();
    environment.languages = &languages;
    environment.runAlert = [](const zeduv::App::Alert&) { return 1; };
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
