// The repetition verdict of decoded windows over the real multilingual tokenizer: ordinary
// dictation, repetitive as it may be, is kept; a loop is retried.
#include "FakeModels.h"
#include "TestSupport.h"

#include "Murova/NonSpeechTokens.h"
#include "Murova/TextDecoder.h"
#include "Murova/TextUtilities.h"
#include "platform/tokenizer/Tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>

using murova::DecodingOptions;

namespace {

// Length of the score vector the fake model returns at each step.
constexpr int whisperVocabulary = 51865;

std::shared_ptr<murova::WhisperTokenizerWrapper> realTokenizer() {
    // Built once per process; null when the tokenizer files cannot be loaded, which the tests
    // assert against.
    static const auto tokenizer = []() -> std::shared_ptr<murova::WhisperTokenizerWrapper> {
        const auto folder = testsupport::sharedData("whisper-tokenizer-hf/multilingual_openai-whisper-base");
        auto files = platform::tokenizer::TokenizerFiles::load(folder);
        if (!files) return nullptr;
        return std::make_shared<murova::WhisperTokenizerWrapper>(files.value(), std::nullopt);
    }();
    return tokenizer;
}

std::vector<int> textTokens(const murova::WhisperTokenizer& tokenizer, const std::string& text) {
    std::vector<int> ids = tokenizer.encode(text);
    // Drops every id at or above the special range, leaving only text tokens.
    std::erase_if(ids, [&](int id) { return id >= tokenizer.specialTokens().specialTokenBegin; });
    return ids;
}

// Decodes one window in which the model confidently says `text`.
murova::DecodingResult decodeSaying(const std::shared_ptr<murova::WhisperTokenizerWrapper>& tokenizer, const std::string& text) {
    const std::vector<int> said = textTokens(*tokenizer, text);
    const int end = tokenizer->specialTokens().endToken;
    murova::TextDecoder decoder;
    decoder.setModel(std::make_shared<decodingtest::FakeDecoderModel>(
        [&](const decodingtest::FedStep& fed) {
            std::vector<float> scores(whisperVocabulary, 0.0f);
            // The score depends only on cacheLength. At 3, i is 0 and the first word scores; each
            // later step scores the next token. Below 0 or past the last word the end token
            // scores, so decoding stops after the text.
            const int i = fed.cacheLength - 3;  // the prompt's last position predicts the first word
            // One score of 20 over all zeros makes the greedy sampler pick that token.
            scores[static_cast<std::size_t>(i < 0 ? end : i < static_cast<int>(said.size()) ? said[static_cast<std::size_t>(i)] : end)] = 20.0f;
            return scores;
        },
        whisperVocabulary, 448));
    decoder.setTokenizer(tokenizer);
    decoder.setIsModelMultilingual(true);
    // Progress reports run inline on the calling thread.
    decoder.setProgressExecutor([](std::function<void()> report) { report(); });
    DecodingOptions options;
    options.language = "en";
    options.withoutTimestamps = true;
    auto state = decoder.prepareDecoderInputs({tokenizer->specialTokens().startOfTranscriptToken}).value();
    EXPECT_TRUE(decoder.prefillDecoderInputs(state, options).hasValue());
    murova::GreedyTokenSampler sampler(platform::ml::Float16(0.0f), end, options);
    // The scores ignore this array's contents, so only its shape matters.
    const murova::MLMultiArrayValue encoder(
        murova::MLMultiArray({1, 8, 1, decodingtest::encoderFrames}, platform::ml::DataType::Float16));
    auto result = decoder.decodeText(encoder, *state, sampler, options);
    EXPECT_TRUE(result.hasValue());
    // A failed decode returns an empty result, so the remaining expectations still report.
    return result ? result.value() : murova::DecodingResult{};
}

// e.g. loop(" the", 60) gives 240 characters.
std::string loop(const std::string& phrase, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += phrase;
    return text;
}

}  // namespace

TEST(CompressionVerdict, OrdinaryDictationIsKeptAndALoopIsRetried) {
    const auto tokenizer = realTokenizer();
    ASSERT_TRUE(tokenizer) << "the tokenizer files are missing from the shared data";
    struct Case {
        const char* name;
        std::string text;
        bool retried;
    };
    const std::vector<Case> cases{
        {"plain prose",
         " I went to the store this morning to buy bread and milk, but they had run out of bread, so I picked up a bag "
         "of rolls instead and came straight home before the rain started.",
         false},
        {"a list",
         " Things to pack: passport, charger, two shirts, socks, a toothbrush, sunglasses, the blue notebook, and a "
         "paperback for the flight.",
         false},
        {"steps",
         " Step one, open the settings. Step two, choose the network tab. Step three, turn off the proxy. Step four, "
         "restart the browser. Step five, sign in again.",
         false},
        {"a working week",
         " On Monday I work from home. On Tuesday I work from the office. On Wednesday I work from home. On Thursday I "
         "work from the office. On Friday I work from home.",
         false},
        {"a true loop", loop(" the", 60), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = decodeSaying(tokenizer, c.text);
        // Every word was decoded; the ratio is the text measure of what was said.
        EXPECT_EQ(tokenizer->decode(textTokens(*tokenizer, c.text)), c.text);
        std::string_view said = c.text;
        // The expected ratio is computed over the text without its leading space.
        said.remove_prefix(1);
        EXPECT_FLOAT_EQ(result.compressionRatio, murova::compressionRatio(said));
        // Counts as retried only when a fallback exists and asks for one.
        const bool retried = result.fallback && result.fallback->needsFallback;
        EXPECT_EQ(retried, c.retried) << "ratio " << result.compressionRatio;
        if (c.retried) {
            EXPECT_EQ(result.fallback->fallbackReason, "compressionRatioThreshold");
        }
    }
    // Measured on 4-byte token ids, the working week would have been retried.
    const auto week = textTokens(*tokenizer, cases[3].text);
    // The same text measured over token ids exceeds 2.4, which is why the verdict is expected on
    // text.
    EXPECT_GT(murova::compressionRatio(std::span<const int>(week)), 2.4f);
}

TEST(CompressionVerdict, NonSpeechSymbolsAreTheReferenceList) {
    // The generation configuration shipped with the checkpoint lists the same symbols (the
    // ids below the special range) among its suppressed tokens.
    const auto tokenizer = realTokenizer();
    ASSERT_TRUE(tokenizer);
    std::ifstream file(testsupport::sharedData("whisper-tokenizer-hf/multilingual_openai-whisper-base/generation_config.json"));
    const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Takes the first '[' after the "suppress_tokens" key and the next ']' as the list bounds.
    const auto listStart = json.find('[', json.find("\"suppress_tokens\""));
    const auto listEnd = json.find(']', listStart);
    ASSERT_NE(listEnd, std::string::npos);
    std::vector<int> expected;
    std::string number;
    // The loop includes the closing ']' so the last number is flushed.
    for (std::size_t i = listStart + 1; i <= listEnd; ++i) {
        if (std::isdigit(static_cast<unsigned char>(json[i]))) {
            number += json[i];
        } else if (!number.empty()) {
            // Ids at or above the special range are left out, matching the set returned by
            // nonSpeechTokens.
            if (const int id = std::stoi(number); id < tokenizer->specialTokens().specialTokenBegin) expected.push_back(id);
            number.clear();
        }
    }
    // Guards against a parse that silently yields too few or too many ids.
    ASSERT_EQ(expected.size(), 82u);
    EXPECT_EQ(murova::nonSpeechTokens(*tokenizer), expected);
}
