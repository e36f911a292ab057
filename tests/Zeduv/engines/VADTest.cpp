/*
 * Tests the speech-detection chain: a detector giving per-frame probabilities, SileroVADService
 * turning them into a yes/no voice answer, VADBox loading that service once on another thread, the
 * speech gate and pause-probability functions reading a VADBox through a weak pointer, and
 * SileroMurovaVAD giving one decision per frame. FixedDetector replaces the model so each
 * threshold case is exact, while two tests load the real model file and a recorded speech clip
 * instead. Throughout, a frame counts as voiced only when its probability is strictly above 0.5.
 */
#include "Zeduv/Engines/SileroMurovaVAD.h"
#include "Zeduv/Engines/SileroVADService.h"
#include "Zeduv/Engines/SpeechGate.h"
#include "Zeduv/Engines/VADBox.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "platform/vad/SileroVAD.h"
#include "platform/vad/TestWav.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <mutex>

namespace {

using platform::core::Error;
using zeduv::SileroVADService;
using zeduv::VADBox;

const std::string kModel = ZEDUV_SHARED_DATA "/silero-vad/silero_vad_v5.1.2.onnx";

// Gives fixed probabilities (or fails) whatever the samples.
class FixedDetector : public platform::vad::FrameDetector {
public:
    explicit FixedDetector(std::optional<std::vector<float>> frames) : frames_(std::move(frames)) {}
    // The SileroMurovaVAD test expects this same 4096 back as its frame length.
    std::size_t frameLength() const override { return 4096; }
    platform::core::Expected<std::vector<float>, Error> process(std::span<const float>) const override {
        // The tests only check whether a value exists, so the error code itself is never compared.
        if (!frames_) return platform::core::unexpected(Error{3, "detector failed"});
        return *frames_;
    }

private:
    std::optional<std::vector<float>> frames_;
};

// Wraps a FixedDetector in a real SileroVADService so the service's own threshold logic runs on
// known numbers.
std::shared_ptr<SileroVADService> fixedService(std::optional<std::vector<float>> frames) {
    return std::make_shared<SileroVADService>(std::make_shared<FixedDetector>(std::move(frames)));
}

// Console lines while alive.
struct Console {
    // Guards lines, since the log sink may be called from a thread other than the test's.
    std::mutex mutex;
    std::vector<std::string> lines;
    Console() {
        platform::core::Log::setSink([this](const std::string& l) {
            std::lock_guard lock(mutex);
            lines.push_back(l);
        });
    }
    // Clears the sink so later logging cannot reach this destroyed object.
    ~Console() { platform::core::Log::setSink(nullptr); }
    bool has(const std::string& line) {
        std::lock_guard lock(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// Case table: 0.5 itself is not voice but 0.51 is, an empty probability list is silence, and a
// failing detector makes hasVoice fail rather than answer.
TEST(SileroVADService, VoiceMeansOneFrameAboveHalf) {
    struct Case {
        std::optional<std::vector<float>> frames;
        std::optional<bool> voice;  // nullopt: fails
    };
    const Case cases[] = {
        {std::vector<float>{0.1f, 0.5f, 0.5f}, false},
        {std::vector<float>{0.1f, 0.51f, 0.2f}, true},
        {std::vector<float>{}, false},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto service = fixedService(c.frames);
        // 8192 samples are two 4096-sample frames, but FixedDetector ignores the samples, so only
        // the case's probabilities decide.
        auto voice = service->hasVoice(std::vector<float>(8192, 0.0f));
        ASSERT_EQ(voice.hasValue(), c.voice.has_value());
        if (c.voice) {
            EXPECT_EQ(*voice, *c.voice);
        }
    }
}

TEST(SileroVADService, RealModelHearsSpeechNotSilence) {
    Console console;
    auto service = SileroVADService::create(kModel);
    ASSERT_TRUE(service.hasValue()) << service.error().message;
    // The initialisation line is logged during create, so the Console must exist before that call.
    EXPECT_TRUE(console.has("✅ Silero VAD initialized (threshold: 0.5)"));
    EXPECT_TRUE((*service)->hasVoice(testwav::read(ZEDUV_SHARED_DATA "/speech/jfk_16k_mono.wav")).value());
    // 48000 zero samples are pure silence, so no frame may pass 0.5.
    EXPECT_FALSE((*service)->hasVoice(std::vector<float>(48000, 0.0f)).value());
    EXPECT_FALSE((*service)->hasVoice({}).value()) << "no frames, no voice";
    EXPECT_FALSE(SileroVADService::create("/nonexistent/silero.onnx").hasValue());
}

// The gate answers false only when a loaded detector heard no frame above 0.5.
TEST(SpeechGate, OpenUnlessALoadedDetectorHearsNothing) {
    struct Case {
        const char* name;
        int phase;  // 0 loading, 1 loaded, 2 load failed, 3 box dropped
        std::optional<std::vector<float>> frames;
        bool gate;
        bool timed;
        std::vector<float> probabilities;
    };
    // A failing detector still counts as one timed call but leaves the gate open and the
    // probabilities empty; with no loaded service, neither the timing callback nor the
    // probabilities see anything.
    const Case cases[] = {
        {"still loading", 0, std::vector<float>{0.0f}, true, false, {}},
        {"loaded, silent", 1, std::vector<float>{0.2f, 0.5f}, false, true, {0.2f, 0.5f}},
        {"loaded, speech", 1, std::vector<float>{0.2f, 0.9f}, true, true, {0.2f, 0.9f}},
        {"loaded, detector fails", 1, std::nullopt, true, true, {}},
        {"load failed", 2, std::vector<float>{0.0f}, true, false, {}},
        {"box gone", 3, std::vector<float>{0.0f}, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::latch release(1);
        auto service = fixedService(c.frames);
        // The loader captures release and service by reference, so it must finish before the
        // iteration ends; phase 0 blocks on the latch so the box is still loading when the gate is
        // asked.
        auto box = std::make_shared<VADBox>([&, phase = c.phase]() -> VADBox::Loader::result_type {
            if (phase == 0) release.wait();
            if (phase == 2) return platform::core::unexpected(Error{1, "no model"});
            return service;
        });
        // value() waits for the load, so phases 1 to 3 start from a finished load or a final
        // failure.
        if (c.phase != 0) box->value();
        std::weak_ptr<VADBox> weak = box;
        // Dropping the only strong reference leaves the weak pointer expired.
        if (c.phase == 3) box.reset();
        int timings = 0;
        auto gate = zeduv::makeSpeechGate(weak, [&](double ms) {
            ++timings;
            EXPECT_GE(ms, 0.0);
        });
        auto probabilities = zeduv::makePauseProbabilities(weak);
        const kit::AudioSamples samples(16000, 0.0f);
        EXPECT_EQ(gate(samples), c.gate);
        EXPECT_EQ(timings, c.timed ? 1 : 0);
        EXPECT_EQ(probabilities(samples), c.probabilities);
        // Unblocks the phase 0 loader; the other loaders never wait on the latch.
        release.count_down();
        // Waits for the loader before release and service go out of scope.
        if (box) box->value();
    }
}

TEST(VADBox, AFailedLoadIsFinal) {
    Console console;
    std::atomic<int> loads{0};
    VADBox box([&]() -> VADBox::Loader::result_type {
        ++loads;
        return platform::core::unexpected(Error{1, "cannot open model"});
    });
    EXPECT_EQ(box.value(), nullptr);
    EXPECT_EQ(box.value(), nullptr);
    EXPECT_EQ(box.loaded(), nullptr);
    EXPECT_FALSE(box.isLoading());
    EXPECT_EQ(loads.load(), 1);
    EXPECT_TRUE(console.has("⚠️ Failed to initialize Silero VAD, speech gate disabled: cannot open model"));
}

TEST(VADBox, DroppedWhileLoadingEndsQuietly) {
    // The loader outlives this test's locals: it owns everything it touches.
    auto release = std::make_shared<std::latch>(1);
    // The future lets the test wait for the loader after the box itself is gone.
    auto loaderDone = std::make_shared<std::promise<void>>();
    auto ended = loaderDone->get_future();
    {
        VADBox box([release, loaderDone]() -> VADBox::Loader::result_type {
            release->wait();
            auto service = fixedService(std::vector<float>{0.9f});
            loaderDone->set_value();
            return service;
        });
        // The loader is still blocked on the latch, so the box reports loading with no service
        // yet.
        EXPECT_TRUE(box.isLoading());
        EXPECT_EQ(box.loaded(), nullptr);
    }
    // Releasing only after the box's scope has closed shows its destructor did not wait for the
    // loader; otherwise the test would never reach this line.
    release->count_down();
    // The ten-second bound turns a loader that never finishes into a failure instead of a hang.
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Each probability above 0.5 maps to true and 0.5 to false; no probabilities and a detector
// failure both give a single false, never an empty list.
TEST(SileroMurovaVAD, OneDecisionPerFrameAndNeverEmpty) {
    struct Case {
        std::optional<std::vector<float>> frames;
        std::vector<bool> decisions;
    };
    const Case cases[] = {
        {std::vector<float>{0.51f, 0.5f, 0.1f, 0.99f}, {true, false, false, true}},
        {std::vector<float>{}, {false}},
        {std::nullopt, {false}},
    };
    for (const auto& c : cases) {
        zeduv::SileroMurovaVAD vad(std::make_shared<FixedDetector>(c.frames));
        EXPECT_EQ(vad.voiceActivity(std::vector<float>(4096 * 4, 0.0f)), c.decisions);
        EXPECT_EQ(vad.sampleRate(), 16000);
        EXPECT_EQ(vad.frameLengthSamples(), 4096);
        EXPECT_EQ(vad.frameOverlapSamples(), 0);
    }
}

// The recognizer's splitter calls the detector from pool threads: with every pool thread
// busy splitting, each call must still finish (it runs where it is called).
TEST(SileroMurovaVAD, CallsFromEveryPoolThreadFinish) {
    auto detector = platform::vad::SileroVAD::create(kModel);
    ASSERT_TRUE(detector.hasValue());
    auto vad = std::make_shared<zeduv::SileroMurovaVAD>(*detector);
    const auto speech = testwav::read(ZEDUV_SHARED_DATA "/speech/jfk_16k_mono.wav");
    auto& pool = platform::core::Dispatch::background();
    // Twice the thread count makes tasks queue behind busy threads, so calls run while every pool
    // thread is occupied.
    const auto count = pool.threadCount() * 2;
    std::vector<std::promise<std::size_t>> results(count);
    for (std::size_t i = 0; i < count; ++i)
        pool.async([&, i] { results[i].set_value(vad->voiceActivity(speech).size()); });
    for (auto& r : results) {
        auto f = r.get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "detector stuck on the pool";
        // One decision per started frame, rounding up: 20000 samples give (20000 + 4095) / 4096 =
        // 5.
        EXPECT_EQ(f.get(), (speech.size() + 4095) / 4096);
    }
}

}  // namespace
