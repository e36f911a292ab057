// The whole local path on this machine: the random-weight checkpoint downloaded from a hub
// on 127.0.0.1, loaded by the recognizer, and real speech transcribed through it. The text
// is meaningless; the path, the padding, the options, the window split, the repair passes
// and the timings are not.
#include "LocalServiceSupport.h"

#include "Zeduv/Engines/SileroVADService.h"
#include "Zeduv/Engines/VADBox.h"
#include "platform/vad/TestWav.h"

namespace {

using namespace localservice;
using zeduv::ServiceState;
using zeduv::TranscriptionService;

// Folder of recorded speech; the minute-long recording below is read from here.
const std::string kSpeech = ZEDUV_SHARED_DATA "/speech/";

// The real recognizer, with the first pass of chosen windows made to fail and every
// outcome kept for the test.
class Observed : public zeduv::LocalRecognizer {
public:
    // Every call is forwarded to the wrapped recognizer; only the two transcribe methods add
    // bookkeeping.
    explicit Observed(std::shared_ptr<zeduv::LocalRecognizer> real) : real_(std::move(real)) {}
    std::optional<fs::path> modelFolder() const override { return real_->modelFolder(); }
    std::shared_ptr<const murova::WhisperTokenizer> tokenizer() const override { return real_->tokenizer(); }
    std::optional<int> windowSamples() const override { return real_->windowSamples(); }
    std::shared_ptr<murova::VoiceActivityDetector> voiceActivityDetector() const override {
        return real_->voiceActivityDetector();
    }
    murova::TranscriptionOutcome transcribe(const std::vector<float>& audio, const murova::DecodingOptions& options,
                                            const platform::core::CancellationToken& cancel) override {
        // The real decode runs first and its outcome is recorded under the lock, so results holds
        // only successful outcomes; wholeCalls counts single-window calls, which the service makes
        // when the audio fits one window.
        auto outcome = real_->transcribe(audio, options, cancel);
        std::lock_guard lock(mutex);
        if (outcome) for (const auto& r : *outcome) results.push_back(r);
        ++wholeCalls;
        return outcome;
    }
    std::vector<murova::TranscriptionOutcome> transcribeWithOptions(const std::vector<std::vector<float>>& arrays,
                                                                    const std::vector<murova::DecodingOptions>& options,
                                                                    const std::vector<std::int64_t>& offsets,
                                                                    const platform::core::CancellationToken& cancel) override {
        // The real batch decode runs for every window, including the one to be failed; the failure
        // is written over its outcome afterwards, so that window's results are never added to
        // results.
        auto outcomes = real_->transcribeWithOptions(arrays, options, offsets, cancel);
        std::lock_guard lock(mutex);
        // Each batch call's offsets are kept in order: index 0 is the concurrent first pass, later
        // entries are repair passes.
        passes.push_back(offsets);
        // Only the first batch call is altered, so a repair pass that re-decodes the same offset
        // succeeds; e.g. failFirstPassOf = 0 fails the window starting at sample 0 once.
        if (passes.size() == 1 && failFirstPassOf) {
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                if (offsets[i] == *failFirstPassOf) {
                    outcomes[i] = platform::core::unexpected(murova::ModelStageError(murova::WhisperError::decodingFailed()));
                }
            }
        }
        for (const auto& o : outcomes) {
            if (o) for (const auto& r : *o) results.push_back(r);
        }
        return outcomes;
    }

    // Offset, in samples, of the window to fail in the first pass; empty means no window fails.
    std::optional<std::int64_t> failFirstPassOf;
    // Guards passes, results and wholeCalls, which the service's decode calls write and the test
    // reads.
    std::mutex mutex;
    std::vector<std::vector<std::int64_t>> passes;
    std::vector<std::shared_ptr<murova::TranscriptionResult>> results;
    int wholeCalls = 0;

private:
    std::shared_ptr<zeduv::LocalRecognizer> real_;
};

// Downloads and builds through the application's own factory and wraps the recognizer.
class ObservingFactory : public zeduv::MurovaRecognizerFactory {
public:
    platform::core::Expected<std::shared_ptr<zeduv::LocalRecognizer>, zeduv::LocalModelError> load(
        const zeduv::RecognizerConfig& config, const platform::core::CancellationToken& cancel) override {
        // Real download and model build through the base factory; a failure is returned unchanged
        // and leaves observed null.
        auto real = MurovaRecognizerFactory::load(config, cancel);
        if (!real) return real;
        observed = std::make_shared<Observed>(real.value());
        return std::shared_ptr<zeduv::LocalRecognizer>(observed);
    }
    // Set only after a successful load; the test dereferences it only after asserting that the
    // load succeeded.
    std::shared_ptr<Observed> observed;
};

using RealModel = ServiceTest;

TEST_F(RealModel, DownloadLoadAndTranscribeSpeech) {
    test_hub::FakeHub hub;
    // The hub serves a random-weight tiny checkpoint and nothing is on disk, so initialize must
    // download before it loads.
    serveRandomCheckpoint(hub, "tiny");
    // The detector is built lazily from the Silero ONNX file; the console line checked below shows
    // it reached the recognizer.
    auto box = std::make_shared<zeduv::VADBox>([] {
        return zeduv::SileroVADService::create(ZEDUV_SHARED_DATA "/silero-vad/silero_vad_v5.1.2.onnx");
    });
    auto factory = std::make_shared<ObservingFactory>();
    auto defaults = platform::core::Defaults::inMemory();
    auto service = TranscriptionService::create(box, {factory, defaults.get(), nullptr});
    std::vector<ServiceState> states;
    service->setOnStateChange([&](const ServiceState& s) { states.push_back(s); });

    Console console;
    std::optional<TranscriptionService::LoadResult> loaded;
    service->initialize("tiny", [&](const auto& r) { loaded = r; });
    // 60 s covers both the download and the model build.
    ASSERT_TRUE(pumpUntil([&] { return loaded.has_value(); }, 60000));
    ASSERT_TRUE(*loaded) << loaded->error().detail;
    // The first state is loading at progress 0.0 and the last is ready, whatever progress states
    // come between.
    EXPECT_EQ(states.front(), ServiceState::loading("tiny", 0.0));
    EXPECT_EQ(states.back(), ServiceState::ready());
    EXPECT_TRUE(console.has("🎙️ Murova VAD: Silero"));
    EXPECT_TRUE(console.has("   - Model path: " + (modelsDirectory() / "openai_whisper-tiny").string()));
    EXPECT_TRUE(service->isModelDownloaded("tiny"));
    auto& observed = *factory->observed;
    // 480000 samples is 30 s at 16 kHz, the window length long audio is split by.
    EXPECT_EQ(observed.windowSamples(), 480000);
    ASSERT_NE(observed.tokenizer(), nullptr);

    // A short phrase: padded to 2 s, one window, straight to the recognizer.
    const auto hello = testwav::read(ZEDUV_SHARED_DATA "/espeak/hello_world_16k.wav");
    // Under 32000 samples (2 s), so the padding line below must appear and the single-window path
    // is used.
    ASSERT_LT(hello.size(), 32000u);
    auto shortText = service->transcribe(hello, "en");
    ASSERT_TRUE(shortText) << shortText.error().description();
    EXPECT_TRUE(console.has("🔇 Padding short audio: " + std::to_string(hello.size()) + " → 32000 samples"));
    // Audio that fits one window makes one single-window call and no batch call.
    EXPECT_EQ(observed.wholeCalls, 1);
    ASSERT_FALSE(observed.results.empty());
    EXPECT_GT(observed.results.back()->timings().fullPipeline, 0);
    EXPECT_TRUE(console.hasPrefix("📊 Result[0]: segments="));

    // A minute with pauses: cut by the neural detector, decoded concurrently, one window
    // failing the first pass and repaired serially.
    const auto minute = testwav::read(kSpeech + "silero_test.wav");
    // Longer than one window, so the service must split it and go through transcribeWithOptions.
    ASSERT_GT(minute.size(), 480000u);
    // The first window starts at sample 0, so this fails exactly one window in the first pass.
    observed.failFirstPassOf = 0;
    console.clear();
    auto longText = service->transcribe(minute, "auto");
    ASSERT_TRUE(longText) << longText.error().description();
    // At least the concurrent pass and one repair pass.
    ASSERT_GE(observed.passes.size(), 2u);
    const auto windows = observed.passes[0].size();
    EXPECT_GE(windows, 2u);
    EXPECT_EQ(longText->windowCount, static_cast<int>(windows));
    // The repair pass carries only the failed window's offset.
    EXPECT_EQ(observed.passes[1], std::vector<std::int64_t>{0});
    EXPECT_TRUE(console.has("🔧 Repair: 1/" + std::to_string(windows) +
                            " window(s) failed the concurrent pass — re-decoding serially"));
    EXPECT_TRUE(console.has("✅ Repair recovered all windows"));
    EXPECT_FALSE(longText->incomplete());
    // Each window's cut lies inside the minute, in order.
    for (std::size_t i = 1; i < windows; ++i) EXPECT_LT(observed.passes[0][i - 1], observed.passes[0][i]);
    // The cap learned after a first pass with failures: at least 1, at most one less than the
    // window count, otherwise 60 % of it rounded down; e.g. 3 windows give max(1, min(2, 1)) = 1,
    // and 12 windows give min(11, 7) = 7.
    EXPECT_EQ(defaults->integer("whisperConcurrencyCap"), std::max<int>(1, std::min<int>(windows - 1, windows * 6 / 10)));
}

}  // namespace

namespace {

using namespace localservice;

TEST_F(RealModel, ABrokenModelFolderFailsToLoadAndIsKept) {
    auto folder = makeModelFolder("base");  // a compiled-model entry, but no stages or weights
    auto defaults = platform::core::Defaults::inMemory();
    // No detector box and no factory are given; the real load of the incomplete folder must fail.
    auto service = zeduv::TranscriptionService::create(nullptr, {nullptr, defaults.get(), nullptr});
    std::optional<zeduv::TranscriptionService::LoadResult> loaded;
    service->initialize("base", [&](const auto& r) { loaded = r; });
    ASSERT_TRUE(pumpUntil([&] { return loaded.has_value(); }, 60000));
    ASSERT_FALSE(*loaded);
    EXPECT_EQ(loaded->error().kind, zeduv::LocalModelError::Kind::loadFailed);
    EXPECT_EQ(service->state(), zeduv::ServiceState::error(loaded->error().detail));
    EXPECT_FALSE(loaded->error().detail.empty());
    // A folder that fails to load is not deleted, whereas a failed download removes its folder.
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_FALSE(service->hasRecognizer());
    // selectedModel is written only after a successful load.
    EXPECT_FALSE(defaults->string("selectedModel"));
}

}  // namespace
