// Decoding files and converting captured buffers to 16 kHz mono.
#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/Resampler.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>

using namespace platform::audio;

namespace {

// Root mean square over [from, to). to is clamped to the vector's size, so the default covers the
// whole vector.
double rms(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, v.size());
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += static_cast<double>(v[i]) * v[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

// Feeds interleaved input to the converter in 1024-frame buffers, as the capture tap does.
std::vector<float> convertInBuffers(Resampler& r, const std::vector<float>& in, int channels) {
    std::vector<float> out;
    // Channels are interleaved, so frame pos starts at sample pos × channels. The last buffer is
    // short: 48000 frames give 46 full buffers and one of 896.
    const std::size_t frames = in.size() / static_cast<std::size_t>(channels);
    for (std::size_t pos = 0; pos < frames; pos += 1024) {
        std::size_t n = std::min<std::size_t>(1024, frames - pos);
        auto part = r.process(in.data() + pos * static_cast<std::size_t>(channels), n);
        // A failing buffer is recorded as a test failure, but the remaining buffers are still fed.
        EXPECT_TRUE(part.hasValue());
        if (part) out.insert(out.end(), part->begin(), part->end());
    }
    // The final call, with no input and the end flag set, collects what the converter still holds;
    // this output counts toward the expected frame total.
    auto tail = r.process(nullptr, 0, true);
    if (tail) out.insert(out.end(), tail->begin(), tail->end());
    return out;
}

}  // namespace

TEST(AudioFile, DecodesFlacAndTheCueSounds) {
    auto jfk = readAudioFile(testsupport::sharedData("speech/jfk.flac"));
    ASSERT_TRUE(jfk.hasValue()) << jfk.error().message;
    EXPECT_EQ(jfk->sampleRate, 44100);
    EXPECT_EQ(jfk->channels, 2);
    // 485100 frames at 44100 Hz are 11 seconds.
    EXPECT_EQ(jfk->frames(), 485100u);

    for (const char* name : {"recording_start.caf", "recording_stop.caf"}) {
        auto cue = readAudioFile(std::filesystem::path(ZEDUV_SOURCE_DIR) / "resources/Davov_Oziro.bundle" / name);
        ASSERT_TRUE(cue.hasValue()) << name << ": " << cue.error().message;
        EXPECT_EQ(cue->channels, 1) << name;
        EXPECT_GT(cue->duration(), 0.05) << name;
        EXPECT_LT(cue->duration(), 0.5) << name;
        float peak = 0;
        for (float s : cue->samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.1f) << name << " is silent";
        EXPECT_LT(peak, 1.0f) << name << " clips";
        // Starts and ends quietly, so it does not click.
        EXPECT_LT(std::fabs(cue->samples.front()), 0.02f) << name;
        EXPECT_LT(std::fabs(cue->samples.back()), 0.02f) << name;
    }
}

TEST(AudioFile, UnreadableFileNamesTheFile) {
    testsupport::TempDir dir;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // read. The file has a .wav name but holds no audio.
    std::ofstream(dir / "junk.wav") << "not audio at all";
    for (auto path : {dir / "missing.wav", dir / "junk.wav"}) {
        auto r = readAudioFile(path);
        ASSERT_FALSE(r.hasValue());
        EXPECT_EQ(r.error().kind, AudioError::Kind::fileUnreadable);
        // Both the missing file and the non-audio one must give fileUnreadable with their own file
        // name in the message.
        EXPECT_NE(r.error().message.find(path.filename().string()), std::string::npos) << r.error().message;
    }
}

// A damaged float file: NaN and infinities read as silence, every other sample as written.
TEST(AudioFile, SamplesThatAreNotNumbersReadAsSilence) {
    testsupport::TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 0.1 s at 16 kHz gives 1600 samples, so indices 10, 11 and 500 all exist.
    auto samples = testsupport::sine(440, 16000, 0.1, 0.5f);
    samples[10] = nan;
    samples[11] = inf;
    samples[500] = -inf;
    testsupport::writeWav(dir / "damaged.wav", samples, 16000);
    auto pcm = readAudioFile(dir / "damaged.wav");
    ASSERT_TRUE(pcm.hasValue());
    ASSERT_EQ(pcm->samples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i == 10 || i == 11 || i == 500)
            EXPECT_EQ(pcm->samples[i], 0.0f) << i;
        else
            EXPECT_EQ(pcm->samples[i], samples[i]) << i;
    }
}

TEST(Resampler, CapacityOfOneBuffer) {
    // Each expected capacity is one more than the whole part of 1024 × 16000 / input rate: 341.3
    // gives 342, 371.5 gives 372, and 1024 gives 1025.
    EXPECT_EQ(Resampler::outputCapacity(48000, 16000, 1024), 342u);
    EXPECT_EQ(Resampler::outputCapacity(44100, 16000, 1024), 372u);
    EXPECT_EQ(Resampler::outputCapacity(16000, 16000, 1024), 1025u);
}

// A tone cut into buffers comes out as one clean tone at a third of the frame count: the
// converter keeps its state between buffers.
TEST(Resampler, StreamOfBuffersConvertsAsOnePiece) {
    auto r = Resampler::make(48000, 1, 16000);
    ASSERT_TRUE(r.hasValue());
    auto in = testsupport::sine(440, 48000, 1.0, 0.5f);
    auto out = convertInBuffers(**r, in, 1);
    // One second at 48 kHz should give 16000 output frames, within 2.
    EXPECT_NEAR(static_cast<double>(out.size()), 16000.0, 2.0);
    // Compare with the ideal tone away from the edges (the filter delay is compensated).
    auto ideal = testsupport::sine(440, 16000, 1.0, 0.5f);
    double err = 0;
    // The first and last 200 output samples (12.5 ms each) are left out of the comparison.
    for (std::size_t i = 200; i < 15800; ++i) err = std::max(err, static_cast<double>(std::fabs(out[i] - ideal[i])));
    EXPECT_LT(err, 0.01);
}

TEST(Resampler, AveragesChannelsToMono) {
    auto r = Resampler::make(44100, 2, 16000);
    ASSERT_TRUE(r.hasValue());
    auto left = testsupport::sine(300, 44100, 0.5, 0.8f);
    // opposite carries the tone on the left and its negation on the right; same carries the tone
    // on both channels.
    std::vector<float> opposite(left.size() * 2), same(left.size() * 2);
    for (std::size_t i = 0; i < left.size(); ++i) {
        opposite[2 * i] = left[i];
        opposite[2 * i + 1] = -left[i];
        same[2 * i] = same[2 * i + 1] = left[i];
    }
    // Averaging opposite channels cancels the tone to silence.
    EXPECT_LT(rms(convertInBuffers(**r, opposite, 2)), 1e-6);
    (*r)->reset();
    // A sine of amplitude 0.8 has an RMS of 0.8/√2 ≈ 0.566. Half a second gives about 8000 output
    // samples, and the 500 to 7500 range skips the edges.
    EXPECT_NEAR(rms(convertInBuffers(**r, same, 2), 500, 7500), 0.8 / std::sqrt(2.0), 0.01);
}

TEST(Resampler, RefusesFormatsItCannotConvert) {
    struct Case {
        double in;
        int channels;
    };
    // A zero or negative input rate, zero channels, and a 16 MHz input (a thousandfold ratio) must
    // all be refused with converterFailed.
    for (Case c : {Case{0, 1}, Case{-48000, 1}, Case{48000, 0}, Case{16000.0 * 1000, 1}}) {
        auto r = Resampler::make(c.in, c.channels, 16000);
        ASSERT_FALSE(r.hasValue()) << c.in << " Hz, " << c.channels << " ch";
        EXPECT_EQ(r.error().kind, AudioError::Kind::converterFailed);
    }
}
