// The text decoder on the CPU runtime, over the random-weight checkpoint: the text is
// meaningless, the shapes, steps and stop rules are not.
#include "DecodingFixtures.h"
#include "Murova/AudioEncoder.h"
#include "Murova/Constants.h"
#include "Murova/FeatureExtractor.h"
#include "Murova/TextDecoder.h"
#include "platform/ml/StageManifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace murova;
using decodingtest::LogCapture;

namespace {

// The decoder cache length: the checkpoint's max_target_positions.
constexpr std::size_t slots = 448;

class RuntimeDecoding : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zeduv-decoding-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        std::ofstream(folder / "config.json") << R"({"d_model": 4, "decoder_attention_heads": 2, "decoder_ffn_dim": 4,
          "decoder_layers": 1, "encoder_attention_heads": 2, "encoder_ffn_dim": 4, "encoder_layers": 1,
          "max_source_positions": 1500, "max_target_positions": 448, "num_mel_bins": 80, "vocab_size": 51865})";
        std::ofstream(folder / "generation_config.json") << R"({"alignment_heads": [[0, 1]]})";
        fs::create_symlink(fs::path(ZEDUV_SHARED_DATA) / "whisper-weights-tiny-random/whisper-tiny-random.safetensors",
                           folder / "model.safetensors");
        ASSERT_TRUE(platform::ml::writeStageFolders(folder));
        ASSERT_TRUE(mel.loadModel(folder / "MelSpectrogram.mlmodelc", MLComputeUnits::cpuOnly, false));
        ASSERT_TRUE(encoder.loadModel(folder / "AudioEncoder.mlmodelc", MLComputeUnits::cpuOnly, false));
        ASSERT_TRUE(decoder.loadModel(folder / "TextDecoder.mlmodelc", MLComputeUnits::cpuOnly, false));
        auto tokenizer = ModelUtilities::loadTokenizer(
            ModelVariant::tiny, fs::path(ZEDUV_SHARED_DATA) / "whisper-tokenizer-hf/multilingual_openai-whisper-base", {});
        ASSERT_TRUE(tokenizer.hasValue());
        decoder.setTokenizer(tokenizer.value());
        decoder.setIsModelMultilingual(true);
    }
    void TearDown() override { fs::remove_all(folder); }

    // One window of a 440 Hz tone followed by silence, through the mel and encoder stages.
    std::shared_ptr<AudioEncoderOutputType> encodedWindow() {
        std::vector<float> samples(480000, 0.0f);
        for (int i = 0; i < 16000; ++i) samples[static_cast<std::size_t>(i)] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * i / 16000.0f);
        const MLMultiArrayValue audio(MLMultiArray::fromFloats({480000}, MLMultiArrayDataType::Float32, samples));
        auto features = mel.logMelSpectrogram(audio);
        EXPECT_TRUE(features.hasValue() && features.value());
        auto encoded = encoder.encodeFeatures(*features.value());
        EXPECT_TRUE(encoded.hasValue() && encoded.value());
        return encoded.value();
    }

    // The shapes, steps and stop rules of a decoded window.
    void checkWindow(const DecodingResult& result, const std::vector<int>& prompt) {
        const SpecialTokens special = decoder.tokenizer()->specialTokens();
        const auto& tokens = result.tokens;
        // The window ends at the end token or after 224 sampled tokens, and is closed either way.
        ASSERT_GE(tokens.size(), 5u);
        EXPECT_LE(tokens.size(), prompt.size() + 224 + 1);
        // A timestamp predicted while the prompt was forced takes the prompt's first timestamp's place.
        EXPECT_EQ(std::vector<int>(tokens.begin(), tokens.begin() + 3), std::vector<int>(prompt.begin(), prompt.begin() + 3));
        EXPECT_GE(tokens[3], special.timeTokenBegin);
        EXPECT_EQ(tokens.back(), special.endToken);
        EXPECT_EQ(std::count(tokens.begin(), tokens.end(), special.endToken), 1);
        ASSERT_TRUE(result.timings.has_value());
        // The step that ends the window stores nothing; at the length limit the end token
        // is added without a step.
        EXPECT_EQ(result.timings->totalDecodingLoops, static_cast<double>(tokens.size() - (result.endedAtLengthLimit ? 2 : 1)));
        EXPECT_EQ(result.timings->totalKVUpdateRuns, static_cast<double>(tokens.size() - 2));

        // The sampled part keeps the timestamp rules: no "no timestamps" token, never three
        // timestamps in a row, and timestamps that never go back.
        int previousTimestamp = tokens[3];
        int run = 1;
        for (std::size_t i = 4; i + 1 < tokens.size(); ++i) {
            EXPECT_NE(tokens[i], special.noTimestampsToken);
            if (tokens[i] >= special.timeTokenBegin) {
                EXPECT_GE(tokens[i], previousTimestamp) << i;
                previousTimestamp = tokens[i];
                EXPECT_LE(++run, 2) << i;
            } else {
                run = 0;
            }
        }

        // Every stored step left its keys and alignment row; the positions beyond stay empty.
        ASSERT_TRUE(result.cache && result.cache->keyCache && result.cache->alignmentWeights);
        const auto keys = result.cache->keyCache->toFloats();
        const auto stored = static_cast<std::size_t>(result.timings->totalKVUpdateRuns);
        auto positionIsEmpty = [&](std::size_t p) {
            for (int e = 0; e < 4; ++e)
                if (keys[static_cast<std::size_t>(e) * slots + p] != 0.0f) return false;
            return true;
        };
        for (std::size_t p = 0; p < stored; ++p) EXPECT_FALSE(positionIsEmpty(p)) << p;
        for (std::size_t p = stored; p < slots; ++p) EXPECT_TRUE(positionIsEmpty(p)) << p;
        const auto alignment = result.cache->alignmentWeights->toFloats();
        float rowOne = 0.0f;
        for (int i = 0; i < 1500; ++i) rowOne += alignment[1500 + static_cast<std::size_t>(i)];
        EXPECT_GT(rowOne, 0.0f);
    }

    fs::path folder;
    FeatureExtractor mel;
    AudioEncoder encoder;
    TextDecoder decoder;
};

}  // namespace

TEST_F(RuntimeDecoding, DecodesAWindowEndToEnd) {
    EXPECT_EQ(decoder.kvCacheEmbedDim(), 4);
    // The cache holds the checkpoint's max_target_positions.
    EXPECT_EQ(decoder.kvCacheMaxSequenceLength(), static_cast<int>(slots));
    EXPECT_EQ(decoder.windowSize(), 1500);
    EXPECT_EQ(decoder.logitsSize(), 51865);
    EXPECT_TRUE(decoder.supportsWordTimestamps());

    const auto encoded = encodedWindow();
    const SpecialTokens special = decoder.tokenizer()->specialTokens();
    auto inputs = decoder.prepareDecoderInputs({special.startOfTranscriptToken});
    ASSERT_TRUE(inputs.hasValue());

    DecodingOptions options;
    GreedyTokenSampler greedy(Float16(0.0f), special.endToken, options);
    auto detected = decoder.detectLanguage(*encoded, *inputs.value(), greedy, options, Float16(0.0f));
    ASSERT_TRUE(detected.hasValue());
    EXPECT_TRUE(Constants::languageCodes().contains(detected->language));
    ASSERT_EQ(detected->languageProbs.size(), 1u);

    options.language = "en";
    ASSERT_TRUE(decoder.prefillDecoderInputs(inputs.value(), options).hasValue());
    const std::vector<int> prompt{special.startOfTranscriptToken, special.englishToken, special.transcribeToken,
                                  special.timeTokenBegin};
    ASSERT_EQ(inputs.value()->initialPrompt(), prompt);

    LogCapture log;
    auto result = decoder.decodeText(*encoded, *inputs.value(), greedy, options);
    ASSERT_TRUE(result.hasValue());
    // 224 sampled tokens after the three forced prompt positions.
    EXPECT_TRUE(log.contains("Running main loop for a maximum of 227 iterations, starting at index 0"));
    checkWindow(*result, prompt);
    // Random weights give a flat distribution: the first sampled token is far too unlikely.
    ASSERT_TRUE(result->fallback.has_value());
    EXPECT_EQ(result->fallback->fallbackReason, "firstTokenLogProbThreshold");
    EXPECT_EQ(result->tokens.size(), 5u);

    // Without that check, and with the end token forbidden by a configured filter, the window
    // runs to its sample length.
    options.firstTokenLogProbThreshold.reset();
    decoder.setLogitsFilters(std::vector<std::shared_ptr<LogitsFiltering>>{
        std::make_shared<SuppressTokensFilter>(std::vector<int>{special.endToken})});
    inputs.value()->reset(0, options.sampleLength);
    ASSERT_TRUE(decoder.prefillDecoderInputs(inputs.value(), options).hasValue());
    GreedyTokenSampler unending(Float16(0.0f), special.endToken, options);
    auto full = decoder.decodeText(*encoded, *inputs.value(), unending, options);
    ASSERT_TRUE(full.hasValue());
    EXPECT_TRUE(full->endedAtLengthLimit);
    EXPECT_EQ(full->tokens.size(), prompt.size() + 224 + 1);
    checkWindow(*full, prompt);
    const auto tokens = full->tokens;

    // A reset state decodes the same window to the same tokens.
    inputs.value()->reset(0, options.sampleLength);
    ASSERT_TRUE(decoder.prefillDecoderInputs(inputs.value(), options).hasValue());
    GreedyTokenSampler again(Float16(0.0f), special.endToken, options);
    auto repeated = decoder.decodeText(*encoded, *inputs.value(), again, options);
    ASSERT_TRUE(repeated.hasValue());
    EXPECT_EQ(repeated->tokens, tokens);
}

// With the prefill stage loaded, the forced prompt (here a previous-text prompt of 30
// tokens) goes through the decoder in one pass: the window decodes to the same tokens with
// the same log-probabilities, caches and alignment rows as forcing it step by step.
TEST_F(RuntimeDecoding, PromptPrefilledInOnePassDecodesAsStepping) {
    const auto encoded = encodedWindow();
    const SpecialTokens special = decoder.tokenizer()->specialTokens();
    DecodingOptions options;
    options.language = "en";
    options.sampleLength = 60;
    options.firstTokenLogProbThreshold.reset();
    std::vector<int> previous;
    for (int i = 0; i < 30; ++i) previous.push_back(400 + 37 * i);
    options.promptTokens = previous;
    decoder.setLogitsFilters(std::vector<std::shared_ptr<LogitsFiltering>>{
        std::make_shared<SuppressTokensFilter>(std::vector<int>{special.endToken})});

    auto prefill = std::make_shared<TextDecoderContextPrefill>();
    ASSERT_TRUE(prefill->loadModel(folder / "TextDecoderContextPrefill.mlmodelc", MLComputeUnits::cpuOnly, false));
    DecodingResult results[2];
    for (bool onePass : {false, true}) {
        decoder.setPrefillData(onePass ? prefill : nullptr);
        auto inputs = decoder.prepareDecoderInputs({special.startOfTranscriptToken});
        ASSERT_TRUE(inputs.hasValue());
        ASSERT_TRUE(decoder.prefillDecoderInputs(inputs.value(), options).hasValue());
        ASSERT_EQ(inputs.value()->initialPrompt().size(), 35u);
        LogCapture log;
        GreedyTokenSampler greedy(Float16(0.0f), special.endToken, options);
        auto result = decoder.decodeText(*encoded, *inputs.value(), greedy, options);
        ASSERT_TRUE(result.hasValue());
        EXPECT_EQ(log.contains("Prefilled prompt tokens 0 to 33 in one pass"), onePass);
        EXPECT_EQ(log.contains("starting at index 33"), onePass);
        results[onePass ? 1 : 0] = *result;
    }
    const auto& stepped = results[0];
    const auto& prefilled = results[1];
    ASSERT_EQ(prefilled.tokens, stepped.tokens);
    ASSERT_EQ(prefilled.tokenLogProbs.size(), stepped.tokenLogProbs.size());
    for (std::size_t i = 0; i < stepped.tokenLogProbs.size(); ++i) {
        ASSERT_EQ(prefilled.tokenLogProbs[i].size(), stepped.tokenLogProbs[i].size()) << i;
        for (const auto& [token, logProb] : stepped.tokenLogProbs[i]) {
            ASSERT_TRUE(prefilled.tokenLogProbs[i].contains(token)) << i;
            EXPECT_NEAR(prefilled.tokenLogProbs[i].at(token), logProb, 1e-3) << i;
        }
    }
    EXPECT_NEAR(prefilled.avgLogProb, stepped.avgLogProb, 1e-3);
    // The start of transcript (position 31) lies inside the one pass: its no-speech verdict
    // still reaches the result.
    EXPECT_GT(stepped.noSpeechProb, 0.0f);
    EXPECT_NEAR(prefilled.noSpeechProb, stepped.noSpeechProb, 1e-3 * stepped.noSpeechProb);
    const auto keysStepped = stepped.cache->keyCache->toFloats();
    const auto keysPrefilled = prefilled.cache->keyCache->toFloats();
    for (std::size_t i = 0; i < keysStepped.size(); ++i)
        ASSERT_NEAR(keysPrefilled[i], keysStepped[i], 2e-3 * std::fabs(keysStepped[i]) + 1e-4) << i;
    const auto alignmentStepped = stepped.cache->alignmentWeights->toFloats();
    const auto alignmentPrefilled = prefilled.cache->alignmentWeights->toFloats();
    for (std::size_t i = 0; i < alignmentStepped.size(); ++i)
        ASSERT_NEAR(alignmentPrefilled[i], alignmentStepped[i], 2e-3 * std::fabs(alignmentStepped[i]) + 1e-6) << i;
}
