// The shared player of recorded audio: play, pause, seek, fade-out, progress and the end of a
// file, on the private server's null sink where one can start and on a simulated output.
#include "TestSupport.h"
#include "Zeduv/Audio/AudioPlayerService.h"
#include "platform/audio/AudioTestSupport.h"
#include "platform/audio/PulseTestServer.h"
#include "platform/audio/SimulatedPcmSink.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

using namespace zeduv;
namespace Dispatch = platform::core::Dispatch;
using namespace std::chrono_literals;

namespace {

// One onProgress report, with its fields in the order the callback passes them.
struct Progress {
    double fraction, current, duration;
};

// SetUp makes this thread the main queue's thread, so runUntil and runFor in the tests run the
// service's queued work here.
class Player : public ::testing::Test {
protected:
    void SetUp() override {
        Dispatch::main().adoptCurrentThread();
        // History recordings: 16 kHz mono float WAV.
        testsupport::writeWav(dir / "a.wav", testsupport::sine(440, 16000, 0.6, 0.4f), 16000);
        // Each file is 0.6 s at 16 kHz, which is the duration the cycle expects; b has another
        // pitch and is used where a second file must differ from a.
        testsupport::writeWav(dir / "b.wav", testsupport::sine(660, 16000, 0.6, 0.4f), 16000);
        // No samples at all, for the zero-duration case.
        testsupport::writeWav(dir / "empty.wav", {}, 16000);
    }
    // Tests point the log sink at lambdas that capture local vectors, so the sink must not outlive
    // the test.
    void TearDown() override { platform::core::Log::setSink(nullptr); }

    void watch(AudioPlayerService& s) {
        // Every report is kept in order, and every finish is counted.
        s.onProgress = [this](double f, double c, double d) { progress.push_back({f, c, d}); };
        s.onFinished = [this] { ++finished; };
    }
    static platform::audio::PcmSinkFactory simulated() {
        // A new simulated sink for each call, so these tests need no sound server.
        return [] { return std::make_unique<platform::audio::SimulatedPcmSink>(); };
    }

    testsupport::TempDir dir;
    std::vector<Progress> progress;
    int finished = 0;
};

// The same cycle runs on both outputs: play, pause, seek and resume, the end of the file, then a
// fade-out from a fresh start.
void checkFullCycle(AudioPlayerService& s, const std::filesystem::path& a, std::vector<Progress>& progress,
                    int& finished) {
    s.play(a);
    ASSERT_TRUE(s.isPlaying());
    EXPECT_EQ(s.currentURL(), a);
    // Two reports are needed so that the check after the next one can compare fractions.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return progress.size() >= 2; }, 3000ms));
    EXPECT_DOUBLE_EQ(progress[0].duration, 0.6);
    EXPECT_LE(progress[0].fraction, progress[1].fraction);

    s.pause();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.currentURL(), a);
    const auto reports = progress.size();
    Dispatch::main().runFor(300ms);
    // The count taken before the pause must not grow during the 300 ms wait.
    EXPECT_EQ(progress.size(), reports);  // no reports while paused

    // Seek, then resume the same file from there.
    s.player()->setCurrentTime(0.45);
    // The same URL resumes from the seek position instead of starting again.
    s.play(a);
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return progress.size() > reports; }, 3000ms));
    EXPECT_GE(progress.back().fraction, 0.6);
    // Only 0.15 s is left, and it must end with exactly one finish.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return finished > 0; }, 8000ms));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.currentURL(), a);  // kept: play starts it again
    const auto afterEnd = progress.size();
    // After the end, no more reports arrive.
    Dispatch::main().runFor(250ms);
    EXPECT_EQ(progress.size(), afterEnd);

    // Again from the beginning, faded out while playing: idle once the fade is over.
    s.play(a);
    ASSERT_TRUE(s.isPlaying());
    Dispatch::main().runFor(100ms);
    const auto fadeStart = std::chrono::steady_clock::now();
    // The fade takes 0.25 s; the check below allows 10 ms less for timer slack.
    s.fadeOutAndStop(0.25);
    // During the fade the file still counts as playing.
    EXPECT_TRUE(s.isPlaying());
    // The URL cleared means the stop after the fade has happened.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return !s.currentURL(); }, 3000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - fadeStart, 240ms);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.player(), nullptr);
}

}  // namespace

TEST_F(Player, FullCycleOnTheNullSink) {
    ZEDUV_REQUIRE_PULSE();
    testsupport::ensureQtApp();
    AudioPlayerService s;
    watch(s);
    checkFullCycle(s, dir / "a.wav", progress, finished);
}

TEST_F(Player, FullCycleOnASimulatedOutput) {
    // The service plays through the sinks that this factory makes.
    AudioPlayerService s(simulated());
    watch(s);
    checkFullCycle(s, dir / "a.wav", progress, finished);
}

TEST_F(Player, AnotherFileStartsFromItsBeginning) {
    AudioPlayerService s(simulated());
    watch(s);
    s.play(dir / "a.wav");
    Dispatch::main().runFor(200ms);
    s.play(dir / "b.wav");
    EXPECT_EQ(s.currentURL(), dir / "b.wav");
    // a played for 200 ms, so a time under 0.05 s shows that b started from zero.
    EXPECT_LT(s.player()->currentTime(), 0.05);
    EXPECT_TRUE(s.isPlaying());
    s.stop();
    EXPECT_FALSE(s.currentURL());
}

TEST_F(Player, FadeOutWhilePausedStopsAtOnce) {
    AudioPlayerService s(simulated());
    s.play(dir / "a.wav");
    s.pause();
    // Paused, there is nothing to fade: the queue is not run, yet the player is already gone.
    s.fadeOutAndStop(0.25);
    EXPECT_FALSE(s.currentURL());
    EXPECT_EQ(s.player(), nullptr);
}

// Played again during the fade: it goes on at full volume and is not stopped.
TEST_F(Player, PlayDuringTheFadeCancelsTheStop) {
    // A 2 s file does not end during the 600 ms that the test runs.
    testsupport::writeWav(dir / "long.wav", testsupport::sine(440, 16000, 2.0, 0.4f), 16000);
    AudioPlayerService s(simulated());
    s.play(dir / "long.wav");
    Dispatch::main().runFor(100ms);
    s.fadeOutAndStop(0.25);
    Dispatch::main().runFor(100ms);
    s.play(dir / "long.wav");
    Dispatch::main().runFor(400ms);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.currentURL(), dir / "long.wav");
    ASSERT_NE(s.player(), nullptr);
    EXPECT_FLOAT_EQ(s.player()->volume(), 1.0f);
    // About 600 ms was played (100 + 100 + 400), so a time past 0.4 s shows playback went on after
    // the second play.
    EXPECT_GT(s.player()->currentTime(), 0.4);
}

TEST_F(Player, UnreadableFileLeavesTheServiceIdle) {
    std::vector<std::string> log;
    platform::core::Log::setSink([&](const std::string& line) { log.push_back(line); });
    AudioPlayerService s(simulated());
    watch(s);
    s.play(dir / "a.wav");
    // The failed file also drops the one that was playing.
    s.play(dir / "missing.wav");
    EXPECT_FALSE(s.isPlaying());
    EXPECT_FALSE(s.currentURL());
    EXPECT_EQ(s.player(), nullptr);
    ASSERT_EQ(log.size(), 1u);
    // rfind at position 0 checks that the line starts with this prefix.
    EXPECT_EQ(log[0].rfind("⚠️ Failed to create audio player: ", 0), 0u) << log[0];
    Dispatch::main().runFor(250ms);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(finished, 0);
}

TEST_F(Player, EmptyFileReportsFractionZeroAndFinishes) {
    AudioPlayerService s(simulated());
    watch(s);
    s.play(dir / "empty.wav");
    // With a zero duration, the direct report must give a fraction of 0.
    s.reportProgress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].fraction, 0.0);
    EXPECT_EQ(progress[0].duration, 0.0);
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return finished == 1; }, 2000ms));
    EXPECT_FALSE(s.isPlaying());
}
