// The end of a dictation longer than one window reaches the text: real speech cut into
// chunks by the recognizer, each chunk decoded by a scripted decoder that says whether its
// window held the recording's last second.
#include "PipelineFixtures.h"

#include "Murova/AudioProcessor.h"
#include "Murova/Murova.h"
#include "platform/ml/StageManifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace murova;
using namespace pipelinetest;
namespace fs = std::filesystem;

namespace {

// Speech without a pause the detector would cut at: every frame is voiced.
class AlwaysVoiced : public VoiceActivityDetector {
public:
    AlwaysVoiced() : VoiceActivityDetector(16000, 1600, 0) {}
    std::vector<bool> voiceActivity(std::span<const float> samples) const override {
        return std::vector<bool>((samples.size() + 1599) / 1600, true);
    }
};

// A mel stage that notes whether the window it is given holds the recording's last second.
class TailSpotter : public FakeFeatureExtractor {
public:
    explicit TailSpotter(std::vector<float> tail) : tail_(std::move(tail)) {}
    bool lastWindowHadTail = false;
    platform::core::Expected<std::shared_ptr<FeatureExtractorOutputType>, ModelStageError> logMelSpectrogram(
        const AudioProcessorOutputType& fromAudio, const platform::core::CancellationToken& cancel) override {
        lastWindowHadTail = false;
        if (const auto* audio = asMultiArray(fromAudio)) {
            std::vector<float> window(static_cast<std::size_t>(audio->count()));
            for (std::size_t i = 0; i < window.size(); ++i) window[i] = static_cast<float>(audio->value(static_cast<std::int64_t>(i)).value_or(0));
            lastWindowHadTail = std::search(window.begin(), window.end(), tail_.begin(), tail_.end()) != window.end();
        }
        return FakeFeatureExtractor::logMelSpectrogram(fromAudio, cancel);
    }

private:
    std::vector<float> tail_;
};

// Decodes " c" for a window that held the last second, " a" for any other; each window is
// one segment that ends with a single timestamp, so the seek moves on by the whole window.
class TailDecoder : public FakeTextDecoder {
public:
    explicit TailDecoder(std::shared_ptr<TailSpotter> spotter) : spotter_(std::move(spotter)) {}
    StageResult<DecodingResult> decodeText(const AudioEncoderOutputType& encoded, DecodingInputsType& inputs, TokenSampling& sampler,
                                           const DecodingOptions& options, const TranscriptionCallback& callback,
                                           const platform::core::CancellationToken& cancel) override {
        const int word = spotter_->lastWindowHadTail ? wordC : wordA;
        script = {Attempt{{startOfTranscript, ts(0), word, ts(1), endToken}}};
        calls.clear();
        return FakeTextDecoder::decodeText(encoded, inputs, sampler, options, callback, cancel);
    }

private:
    std::shared_ptr<TailSpotter> spotter_;
};

// Clips of the shared speech one after the other, cut to `samples`.
std::vector<float> concatenatedSpeech(std::size_t samples) {
    const fs::path speech = fs::path(ZEDUV_SHARED_DATA) / "speech";
    std::vector<float> out;
    for (const char* name : {"jfk_16k_mono.wav", "fleurs/fleurs-en-000_16k.wav", "fleurs/fleurs-en-001_16k.wav",
                             "fleurs/fleurs-en-002_16k.wav", "fleurs/fleurs-en-003_16k.wav"}) {
        auto clip = AudioProcessor::loadAudioAsFloatArray((speech / name).string());
        if (!clip) continue;
        out.insert(out.end(), clip->begin(), clip->end());
        if (out.size() >= samples) break;
    }
    out.resize(std::min(out.size(), samples));
    return out;
}

TEST(LongDictation, TheLastSecondOfSpeechPastOneWindowReachesTheText) {
    // 30.6 s: past one window by less than the one-second padding, the case whose tail no
    // window used to decode.
    const std::size_t n = 489600;
    const auto audio = concatenatedSpeech(n);
    ASSERT_EQ(audio.size(), n) << "speech clips missing under " << ZEDUV_SHARED_DATA;

    char pattern[] = "/tmp/zeduv-long-dictation-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    ASSERT_TRUE(platform::ml::writeStageFolders(folder));

    auto spotter = std::make_shared<TailSpotter>(std::vector<float>(audio.end() - 16000, audio.end()));
    auto decoder = std::make_shared<TailDecoder>(spotter);
    auto tokenizer = std::make_shared<FakeTokenizer>();
    auto murova = Murova::create(std::make_shared<MurovaConfig>(MurovaConfigArguments{
        .modelFolder = folder.string(), .featureExtractor = spotter, .audioEncoder = std::make_shared<FakeAudioEncoder>(),
        .textDecoder = decoder, .voiceActivityDetector = std::make_shared<AlwaysVoiced>(), .verbose = false, .load = false}));
    ASSERT_TRUE(murova) << describe(murova.error());
    (*murova)->setTokenizer(tokenizer);

    DecodingOptions options;
    options.temperatureFallbackCount = 0;
    options.chunkingStrategy = ChunkingStrategy::vad;
    options.concurrentWorkerCount = 1;  // one window at a time: the spotter speaks for the decoder's window
    auto results = (*murova)->transcribe(std::span<const float>(audio), options);
    fs::remove_all(folder);
    ASSERT_TRUE(results) << describe(results.error());
    std::string text;
    for (const auto& result : *results)
        for (const auto& segment : result->segments()) text += segment.text;
    EXPECT_NE(text.find(" c"), std::string::npos) << "the last second was decoded by no window; text: " << text;
}

}  // namespace
