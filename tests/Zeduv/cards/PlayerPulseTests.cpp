// The shared player on a private PulseAudio server's null sink plays a real recording from a
// card: the progress reaches the strip, the end resets it, a missing file leaves Play.
#include "TestSupport.h"
#include "Zeduv/Audio/AudioPlayerService.h"
#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryPlayerStrip.h"
#include "Zeduv/History/WaveformView.h"
#include "Zeduv/Interface/VLFont.h"
#include "platform/audio/PulseTestServer.h"
#include "platform/core/Dispatch.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace zeduv;
namespace Dispatch = platform::core::Dispatch;
using namespace std::chrono_literals;

TEST(CardPlayerOnPulse, PlaysARecordingToTheEndAndResets) {
    ZEDUV_REQUIRE_PULSE();
    testsupport::offscreenApp();
    VLFont::registerFonts();
    Dispatch::main().adoptCurrentThread();
    const auto wav = testsupport::sharedData("speech/jfk_16k_mono.wav");
    ASSERT_TRUE(std::filesystem::exists(wav)) << wav;

    AudioPlayerService service;  // the sound server's default output: the null sink
    HistoryCardView::playerOverride = &service;
    kit::TranscriptionEntry entry;
    entry.id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    entry.text = "And so my fellow Americans, ask not what your country can do for you.";
    HistoryCardView card;
    card.audioURL = wav;
    card.setEntry(entry);
    card.togglePlayer();
    HistoryPlayerStrip* strip = card.playerStrip();
    strip->onPlayPause();
    ASSERT_TRUE(service.isPlaying());
    ASSERT_TRUE(strip->isPlaying());

    // Progress reaches the strip: the recording's length (11 s) and a moving position.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return strip->waveform()->progress() > 0; }, 5000ms));
    EXPECT_NEAR(card.audioDuration(), 11.0, 0.1);
    EXPECT_TRUE(strip->timeText().endsWith(QStringLiteral(" / 0:11"))) << strip->timeText().toStdString();

    // Seek close to the end, then the end resets the strip.
    strip->waveform()->onSeek(0.97);
    EXPECT_GT(strip->waveform()->progress(), 0.9);
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return !strip->isPlaying(); }, 5000ms));
    EXPECT_EQ(strip->waveform()->progress(), 0.0);
    EXPECT_EQ(strip->timeText(), QStringLiteral("0:00 / 0:11"));
    EXPECT_FALSE(service.isPlaying());

    // A recording that is gone: nothing plays and the strip keeps Play.
    HistoryCardView missing;
    missing.audioURL = wav.parent_path() / "no-such-recording.wav";
    missing.setEntry(entry);
    missing.togglePlayer();
    missing.playerStrip()->onPlayPause();
    EXPECT_FALSE(service.isPlaying());
    EXPECT_FALSE(missing.playerStrip()->isPlaying());

    service.stop();
    HistoryCardView::playerOverride = nullptr;
}
