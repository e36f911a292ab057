// The player of decoded files and the cue sounds: rendering rules against a sink the test
// pulls by hand, and real playback on the private server's null sink.
#include "AudioTestSupport.h"
#include "PulseTestServer.h"
#include "TestSupport.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/SimulatedPcmSink.h"
#include "platform/audio/SystemSound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace platform::audio;
using namespace std::chrono_literals;
using testsupport::ManualPcmSink;

namespace {

// One second of a constant 0.5 at 1000 Hz: every rendered value shows the gain directly.
PcmAudio constantAudio(std::size_t frames = 1000) { return PcmAudio{std::vector<float>(frames, 0.5f), 1000, 1}; }

// Every sink the factory makes shares the one State held here, so pull on m.state drives whichever
// sink the player created, even after it replaced an earlier one.
struct Manual {
    std::shared_ptr<ManualPcmSink::State> state = std::make_shared<ManualPcmSink::State>();
    PcmSinkFactory factory() {
        auto s = state;
        return [s] { return std::make_unique<ManualPcmSink>(s); };
    }
};

// Polls every 5 ms and checks done before the deadline; returns false only once the deadline has
// passed without done holding.
template <typename F>
bool waitFor(F done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

// 1000 frames at 1000 Hz give a 1.0 s duration, and pulling 250 frames moves the time to 0.25. A
// successful end adds 1 and a failed one adds 100, so any failed end shows as a count of 100 or
// more.
TEST(AudioPlayer, PlaysPausesSeeksAndReportsTheEnd) {
    Manual m;
    AudioPlayer player(constantAudio(), m.factory());
    std::atomic<int> finished{0};
    player.setOnFinished([&](bool ok) { finished += ok ? 1 : 100; });
    EXPECT_DOUBLE_EQ(player.duration(), 1.0);
    ASSERT_TRUE(player.play().hasValue());
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(ManualPcmSink::pull(*m.state, 250).size(), 250u);
    EXPECT_DOUBLE_EQ(player.currentTime(), 0.25);

    player.pause();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.currentTime(), 0.25);
    player.setCurrentTime(0.9);
    ASSERT_TRUE(player.play().hasValue());
    // After the seek to 0.9 only 100 of the 1000 frames remain, so a pull of 250 yields 100 and
    // reaches the end.
    EXPECT_EQ(ManualPcmSink::pull(*m.state, 250).size(), 100u);  // the last 0.1 s, then the end
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(player.isPlaying());

    // Playing after the end starts from the beginning.
    ASSERT_TRUE(player.play().hasValue());
    EXPECT_EQ(ManualPcmSink::pull(*m.state, 1000).size(), 1000u);
    EXPECT_EQ(finished, 1);
}

// The value 0.5 is scaled by a gain falling linearly from 1 to 0 over 100 frames. Frame 0 already
// carries the first step, giving 0.5 × 0.99 = 0.495; frame 49 is at gain 0.5, giving 0.25; from
// frame 99 on the gain is 0.
TEST(AudioPlayer, VolumeRampsLinearlyAndAtOnce) {
    Manual m;
    AudioPlayer player(constantAudio(), m.factory());
    ASSERT_TRUE(player.play().hasValue());
    player.setVolume(0.0f, 0.1);  // 100 frames
    auto out = ManualPcmSink::pull(*m.state, 200);
    EXPECT_NEAR(out[0], 0.5f * (1 - 1.0f / 100), 1e-5);
    EXPECT_NEAR(out[49], 0.25f, 1e-3);
    EXPECT_FLOAT_EQ(out[99], 0.0f);
    EXPECT_FLOAT_EQ(out[150], 0.0f);
    EXPECT_FLOAT_EQ(player.volume(), 0.0f);
    player.setVolume(1.0f);
    EXPECT_FLOAT_EQ(ManualPcmSink::pull(*m.state, 10)[0], 0.5f);
    // Out-of-range volumes are clamped to 1.0.
    player.setVolume(7.0f);  // clamped
    EXPECT_FLOAT_EQ(player.volume(), 1.0f);
}

// A missing file gives a fileUnreadable error. A WAV with no frames opens with duration 0 and
// reports its end on the first pull.
TEST(AudioPlayer, UnreadableOrEmptyFiles) {
    testsupport::TempDir dir;
    auto missing = AudioPlayer::open(dir / "none.wav");
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().kind, AudioError::Kind::fileUnreadable);

    // A file with no frames plays to its end at once.
    testsupport::writeWav(dir / "empty.wav", {}, 16000);
    Manual m;
    auto empty = AudioPlayer::open(dir / "empty.wav", m.factory());
    ASSERT_TRUE(empty.hasValue()) << empty.error().message;
    bool finished = false;
    (*empty)->setOnFinished([&](bool) { finished = true; });
    EXPECT_DOUBLE_EQ((*empty)->duration(), 0.0);
    ASSERT_TRUE((*empty)->play().hasValue());
    ManualPcmSink::pull(*m.state, 100);
    EXPECT_TRUE(finished);
}

// The 0.5 samples at volume 0.7 come out as 0.35. The sound object is destroyed before any pull,
// yet activePlays still counts its play until the 100 frames have run out.
TEST(SystemSound, PlaysAtItsVolumeWithoutWaiting) {
    Manual m;
    {
        SystemSound sound(constantAudio(100), m.factory());
        sound.setVolume(0.7f);
        ASSERT_TRUE(sound.play());
    }  // the sound object may go while its play goes on
    EXPECT_EQ(SystemSound::activePlays(), 1u);
    auto out = ManualPcmSink::pull(*m.state, 200);
    ASSERT_EQ(out.size(), 100u);
    EXPECT_FLOAT_EQ(out[0], 0.35f);
    EXPECT_TRUE(waitFor([] { return SystemSound::activePlays() == 0; }, 2s));
}

// 4000 frames at 16000 Hz last 0.25 s; the end arriving no sooner than 200 ms shows that the sink
// consumes at the real rate rather than at once.
TEST(SimulatedPcmSink, ConsumesInRealTimeAndReportsTheEnd) {
    auto pcm = PcmAudio{std::vector<float>(4000, 0.25f), 16000, 1};  // 0.25 s
    AudioPlayer player(pcm, [] { return std::make_unique<SimulatedPcmSink>(); });
    std::atomic<bool> finished{false};
    player.setOnFinished([&](bool) { finished = true; });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(player.play().hasValue());
    ASSERT_TRUE(waitFor([&] { return finished.load(); }, 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

// The real output: the private server's null sink.
TEST(QtPcmSink, PlaysPausesSeeksFadesAndFinishesOnTheNullSink) {
    // With an empty sink factory, the player plays on the default output, here the private
    // server's null sink.
    ZEDUV_REQUIRE_PULSE();
    testsupport::ensureQtApp();
    PcmAudio pcm{testsupport::sine(440, 16000, 0.6, 0.5f), 16000, 1};
    AudioPlayer player(pcm, {});
    std::atomic<int> finished{0};
    player.setOnFinished([&](bool) { ++finished; });
    ASSERT_TRUE(player.prepareToPlay().hasValue());
    ASSERT_TRUE(player.play().hasValue());
    ASSERT_TRUE(waitFor([&] { return player.currentTime() > 0.1; }, 3s)) << "playback does not advance";

    player.pause();
    const double paused = player.currentTime();
    std::this_thread::sleep_for(200ms);
    // While paused, the time may drift by at most 0.02 s over 200 ms.
    EXPECT_NEAR(player.currentTime(), paused, 0.02);
    EXPECT_EQ(finished, 0);

    player.setCurrentTime(0.3);
    player.setVolume(0.0f, 0.1);
    ASSERT_TRUE(player.play().hasValue());
    // After the seek to 0.3 and a 0.1 s fade to 0, the rest must play out within 8 s, and the
    // faded volume stays 0 after the end.
    ASSERT_TRUE(waitFor([&] { return finished > 0; }, 8s)) << "no end of playback";
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FLOAT_EQ(player.volume(), 0.0f);

    // Again from the beginning, to the end.
    player.setVolume(1.0f);
    ASSERT_TRUE(player.play().hasValue());
    ASSERT_TRUE(waitFor([&] { return finished > 1; }, 8s));
}

TEST(QtPcmSink, CueSoundPlaysOnTheNullSink) {
    ZEDUV_REQUIRE_PULSE();
    testsupport::ensureQtApp();
    auto sound = SystemSound::fromFile(std::filesystem::path(ZEDUV_SOURCE_DIR) /
                                       "resources/Davov_Oziro.bundle/recording_start.caf");
    ASSERT_TRUE(sound.hasValue()) << sound.error().message;
    sound->setVolume(0.7f);
    ASSERT_TRUE(sound->play());
    EXPECT_TRUE(waitFor([] { return SystemSound::activePlays() == 0; }, 8s));
}

// Only when Qt saw no output at all does play fail, with noDevice, and leave the player stopped.
TEST(QtPcmSink, NoServerMeansNoOutput) {
    testsupport::NoSoundServer noServer;
    testsupport::ensureQtApp();
    // Qt's view of the server is fixed for the process: only meaningful when no server was seen.
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        GTEST_SKIP() << "this process already talks to a server";
    }
    AudioPlayer player(constantAudio(), {});
    auto r = player.play();
    ASSERT_FALSE(r.hasValue());
    EXPECT_EQ(r.error().kind, AudioError::Kind::noDevice);
    EXPECT_FALSE(player.isPlaying());
}
