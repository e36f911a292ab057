// A capture held like a push-to-talk key holds it, on a private PulseAudio server whose input
// plays a signal with marks: what the recording holds must be what the input played between
// start and stop, nothing from before the start, nothing lost at the end.
#include "platform/audio/PulseCaptureSource.h"
#include "platform/audio/PulseTestServer.h"
#include "support/BusyCores.h"
#include "support/MarkedInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform::audio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::BusyCores;
using testsupport::findTone;
using testsupport::Heard;
using testsupport::MarkedInput;

namespace {

void holdAndCheck(CaptureSource& source, MarkedInput& input, std::chrono::milliseconds hold, const char* setting) {
    input.measureLead();
    const auto startAt = Clock::now() + 1500ms;
    const auto stopAt = startAt + hold;
    ASSERT_TRUE(input.play(testsupport::marksAround(startAt, stopAt, 150ms))) << setting << ": the marks were set too late";
    std::mutex mutex;
    std::vector<float> samples;
    const int channels = source.format().channels;
    source.setBufferHandler([&](const float* data, std::size_t frames) {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < frames; ++i) samples.push_back(data[i * static_cast<std::size_t>(channels)]);
    });
    std::this_thread::sleep_until(startAt);
    const auto started = Clock::now();
    ASSERT_TRUE(source.start().hasValue());
    std::this_thread::sleep_until(stopAt);
    const auto stopping = Clock::now();
    source.stop();
    const double held = std::chrono::duration<double>(stopping - started).count();
    std::this_thread::sleep_for(600ms);  // the tone after the stop has played
    source.setBufferHandler({});
    const double length = static_cast<double>(samples.size()) / source.format().sampleRate;
    const std::string what = std::string(setting) + ", held " + std::to_string(held) + " s, recorded " + std::to_string(length) + " s";
    const int sampleRate = static_cast<int>(source.format().sampleRate);
    const Heard before = findTone(samples, sampleRate, testsupport::outsideMark);
    const Heard first = findTone(samples, sampleRate, testsupport::startMark);
    const Heard last = findTone(samples, sampleRate, testsupport::stopMark);
    EXPECT_NEAR(length, held, 0.05) << what;
    if (!input.playsMarks()) return;
    EXPECT_TRUE(first.first) << what << ": the mark just after the start is missing";
    if (first.first) {
        EXPECT_NEAR(*first.first, 0.1, 0.05) << what << ": the mark 0.1 s after the start";
    }
    EXPECT_TRUE(last.first) << what << ": the mark just before the stop is missing";
    EXPECT_FALSE(before.first) << what << ": the recording holds sound from before its start or after its stop (at "
                               << before.first.value_or(0) << " s to " << before.last.value_or(0) << " s)";
}

// Takes the marked input "zmic", which the server may list a moment after it was made.
bool selectMarkedInput(PulseCaptureSource& source) {
    for (int i = 0; i < 40; ++i) {
        if (source.selectDevice("zmic").hasValue()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace

TEST(PulseCaptureSource, ARecordingHoldsWhatTheInputPlayedFromStartToStop) {
    ZEDUV_REQUIRE_PULSE();
    for (const char* kind : {"null", "pipe"}) {
        SCOPED_TRACE(kind);
        MarkedInput input(kind);
        ASSERT_TRUE(input.ready()) << "the input could not be made";
        PulseCaptureSource source;
        ASSERT_TRUE(selectMarkedInput(source));
        ASSERT_TRUE(source.prepare().hasValue());
        for (auto hold : {2000ms, 5000ms, 20000ms}) holdAndCheck(source, input, hold, "idle");
        BusyCores busy;
        for (auto hold : {2000ms, 5000ms, 20000ms}) holdAndCheck(source, input, hold, "every core busy");
    }
}

// An output's monitor remapped into an input, the output fed by a player with a second of
// buffer: the sink renders that far ahead and its monitor passes each block on once, to the
// streams connected then. The source, prepared as the recorder prepares it, records the input
// between recordings and keeps what was rendered ahead, so a recording still holds its start.
TEST(PulseCaptureSource, ARecordingFromARemappedMonitorHoldsTheWholeHold) {
    ZEDUV_REQUIRE_PULSE();
    MarkedInput input("remap");
    ASSERT_TRUE(input.ready()) << "the input could not be made";
    PulseCaptureSource source;
    ASSERT_TRUE(selectMarkedInput(source));
    ASSERT_TRUE(source.prepare().hasValue());
    // The app prepares its recorder at start-up, long before a press. The output was playing
    // already and rendered up to two seconds ahead before the stream was connected; that
    // never reaches the stream, so the first press comes after it.
    std::this_thread::sleep_for(2500ms);
    for (auto hold : {2000ms, 5000ms}) holdAndCheck(source, input, hold, "idle");
    BusyCores busy;
    for (auto hold : {2000ms, 5000ms}) holdAndCheck(source, input, hold, "every core busy");
}
