/*
 * Tests the Silero voice detector. It covers typed load errors, chunk probabilities compared with
 * a numpy script run as a child process, low output on silence and faint noise, mostly voiced
 * output on speech, how frames are made of chunks, agreement of the baseline and wide kernels, and
 * independence of concurrent calls. One detector built from the v5.1.2 model is created once and
 * shared through detector(). A failed creation marks the first caller as failed and returns null,
 * and each test then stops at its ASSERT.
 */
#include "platform/vad/SileroVAD.h"
#include "platform/vad/TestWav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using platform::vad::SileroLoadError;
using platform::vad::SileroVAD;

const std::string kData = ZEDUV_SHARED_DATA;
const std::string kModel = kData + "/silero-vad/silero_vad_v5.1.2.onnx";

std::shared_ptr<SileroVAD> detector() {
    // The lambda runs once, on the first call, under the language's thread-safe initialisation of
    // statics.
    static auto vad = [] {
        auto created = SileroVAD::create(kModel);
        EXPECT_TRUE(created.hasValue()) << (created ? "" : created.error().message);
        return created ? *created : nullptr;
    }();
    return vad;
}

TEST(SileroWeights, LoadErrorsAreTyped) {
    struct Case {
        std::string file;
        SileroLoadError kind;
    };
    const Case cases[] = {
        {kData + "/silero-vad/does-not-exist.onnx", SileroLoadError::unreadable},
        {kData + "/speech/jfk_16k_mono.wav", SileroLoadError::unreadable},
        // v4 has another network (no reparametrised encoder): its tensors are not ours.
        {kData + "/silero-vad/silero_vad_v4.0.onnx", SileroLoadError::missingWeight},
    };
    for (const auto& c : cases) {
        auto loaded = platform::vad::loadSileroWeights(c.file);
        ASSERT_FALSE(loaded.hasValue()) << c.file;
        // The error code is an int and is compared with the enum's value.
        EXPECT_EQ(loaded.error().code, static_cast<int>(c.kind)) << c.file << ": " << loaded.error().message;
    }
    // The second option, 1000 samples, is not a multiple of the 512-sample chunk (4096 samples are
    // eight chunks), so creation must fail.
    auto frame = SileroVAD::create(kModel, {0.5f, 1000});
    EXPECT_FALSE(frame.hasValue()) << "a frame must be a whole number of chunks";
}

// The chunk probabilities agree with an independent numpy forward pass over real speech.
TEST(SileroVAD, MatchesNumpyReference) {
    const std::string python = "/usr/bin/python3";
    // The test is skipped rather than failed when this interpreter path is absent.
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "Debian's python3 is not installed";
    const std::string wav = kData + "/speech/silero_test.wav";
    const std::string command = python + " " + ZEDUV_SOURCE_DIR "/tests/platform/vad/silero_reference.py " + kModel +
                                " " + wav;
    // The deleter is pclose, so the pipe is closed and the child waited for on every exit from the
    // test.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::vector<double> expected;
    double v;
    while (std::fscanf(pipe.get(), "%lf", &v) == 1) expected.push_back(v);

    auto vad = detector();
    ASSERT_TRUE(vad);
    const auto actual = vad->chunkProbabilities(testwav::read(wav));
    // Equal counts also catch a script that failed and printed nothing.
    ASSERT_EQ(actual.size(), expected.size()) << "the reference script failed or framed differently";
    double worst = 0;
    std::size_t voiced = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        worst = std::max(worst, std::abs(actual[i] - expected[i]));
        // The comparison adds 0 or 1.
        voiced += actual[i] > 0.5f;
    }
    EXPECT_LT(worst, 1e-4);
    RecordProperty("worstDifference", std::to_string(worst));
    // The fixture has speech and pauses: both must show up.
    EXPECT_GT(voiced, actual.size() / 5);
    EXPECT_LT(voiced, actual.size() * 9 / 10);
}

TEST(SileroVAD, SilenceStaysLow) {
    auto vad = detector();
    ASSERT_TRUE(vad);
    // A fixed seed makes the noise identical on every run.
    std::mt19937 rng(7);
    // A standard deviation of 0.001 is 20 log10(0.001) = -60 dB of full scale.
    std::normal_distribution<float> noise(0.0f, 0.001f);  // about -60 dBFS
    // Three seconds at 16 kHz is 48000 samples, which is 11.7 frames of 4096 samples, counted as
    // 12.
    std::vector<float> quiet(16000 * 3);
    for (auto& s : quiet) s = noise(rng);
    // Both digital silence and faint noise must give 12 frames, each below 0.1.
    for (const auto& samples : {std::vector<float>(16000 * 3, 0.0f), quiet}) {
        auto frames = vad->process(samples);
        ASSERT_TRUE(frames.hasValue());
        ASSERT_EQ(frames->size(), 12u);
        for (float p : *frames) EXPECT_LT(p, 0.1f);
    }
}

TEST(SileroVAD, SpeechIsMostlyAboveThreshold) {
    auto vad = detector();
    ASSERT_TRUE(vad);
    auto frames = vad->process(testwav::read(kData + "/speech/jfk_16k_mono.wav"));
    ASSERT_TRUE(frames.hasValue());
    const auto voiced = std::count_if(frames->begin(), frames->end(), [](float p) { return p > 0.5f; });
    // At least 70% of the frames of the speech recording must be voiced.
    EXPECT_GT(static_cast<double>(voiced), 0.7 * static_cast<double>(frames->size()));
}

// A 4096-sample frame is eight chunks of one stream; its probability is the highest of them.
TEST(SileroVAD, FramesAreMadeOfChunks) {
    auto vad = detector();
    ASSERT_TRUE(vad);
    auto speech = testwav::read(kData + "/speech/jfk_16k_mono.wav");
    struct Case {
        std::size_t samples;
        std::size_t frames;
    };
    // A partial frame still counts: 1 sample gives 1 frame, 4097 gives 2, and 40000 / 4096 = 9.77
    // gives 10.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{4096, 1}, Case{4097, 2}, Case{40000, 10}}) {
        std::vector<float> samples(speech.begin(), speech.begin() + static_cast<std::ptrdiff_t>(c.samples));
        auto frames = vad->process(samples);
        ASSERT_TRUE(frames.hasValue());
        ASSERT_EQ(frames->size(), c.frames) << c.samples;
        const auto chunks = vad->chunkProbabilities(samples);
        for (std::size_t f = 0; f < c.frames; ++f) {
            const auto first = chunks.begin() + static_cast<std::ptrdiff_t>(f * 8);
            // min keeps a short last frame within the chunks that exist.
            const auto last = chunks.begin() + static_cast<std::ptrdiff_t>(std::min(chunks.size(), f * 8 + 8));
            // The frame value is the largest of the same floats, so exact equality is expected.
            EXPECT_EQ((*frames)[f], *std::max_element(first, last)) << c.samples << " frame " << f;
        }
    }
}

// The baseline build of the step (processors without AVX2) gives what the wide one gives.
TEST(SileroModel, BaselineAndWideKernelsAgree) {
    auto weights = platform::vad::loadSileroWeights(kModel);
    ASSERT_TRUE(weights.hasValue());
    using platform::vad::SileroModel;
    // Without a Kernels argument the model uses its wide kernels.
    const SileroVAD wide(std::make_shared<SileroModel>(*weights), {});
    const SileroVAD baseline(std::make_shared<SileroModel>(*weights, SileroModel::Kernels::baseline), {});
    const auto speech = testwav::read(kData + "/speech/jfk_16k_mono.wav");
    const auto a = wide.chunkProbabilities(speech);
    const auto b = baseline.chunkProbabilities(speech);
    ASSERT_EQ(a.size(), b.size());
    // The two kernels may round differently, so a difference of up to 1e-5 is allowed.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-5) << "chunk " << i;
}

// Calls share only the read-only model: concurrent calls give what a lone call gives.
TEST(SileroVAD, CallsAreIndependent) {
    auto vad = detector();
    ASSERT_TRUE(vad);
    auto speech = testwav::read(kData + "/speech/jfk_16k_mono.wav");
    // The result of a lone call is the reference for the threads.
    const auto alone = vad->process(speech).value();
    std::vector<std::vector<float>> results(4);
    std::vector<std::thread> threads;
    // The vector is sized before any thread starts, so each thread writes only its own element and
    // the references stay valid.
    for (auto& r : results) threads.emplace_back([&] { r = vad->process(speech).value(); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, alone);
}

}  // namespace
