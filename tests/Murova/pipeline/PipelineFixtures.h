/*
 * Shared fakes for the pipeline tests. They provide a 12-word vocabulary with special tokens at
 * ids 12 to 20 and 1501 timestamp tokens from id 21, plus a tokenizer over that table. They also
 * provide mel and encoder stages that return tiny arrays and count their calls, and a text decoder
 * that replays scripted attempts. Tests fill the decoder's script and progressReports before
 * running, then read calls, paddedLengths and the call counters afterwards. When an attempt lists
 * frames, the decoder writes one-hot alignment weights into the inputs, so the word-timing code
 * runs on known attention.
 */
#pragma once
// A small word vocabulary with timestamps up to 30 s, a tokenizer over it, scripted fake
// stages (mel, encoder, text decoder) and a log capture for the pipeline tests.
#include "Murova/FeatureExtractor.h"
#include "Murova/AudioEncoder.h"
#include "Murova/TextDecoding.h"
#include "Murova/TokenSampler.h"
#include "Murova/MurovaTestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pipelinetest {

// Text tokens 0..11, special tokens 12..20, timestamps 21.. (0.02 s apart, up to 30 s).
enum Text { hello = 0, comma, world, period, openParen, hi, closeParen, wordA, wordB, quote, wordC, dot2 };
// The special ids start right after the last text token (dot2 is 11) and run in the order of the
// specials table below.
constexpr int endToken = 12;
constexpr int startOfTranscript = 13;
constexpr int english = 14;
constexpr int translate = 15;
constexpr int transcribe = 16;
constexpr int startOfPrevious = 17;
constexpr int noSpeech = 18;
constexpr int noTimestamps = 19;
constexpr int spare = 20;
constexpr int timeBegin = 21;
// Times from 0.00 to 30.00 s in 0.02 s steps give 1501 tokens, so the size is 21 + 1501 = 1522.
constexpr int vocabularySize = timeBegin + 1501;

// The timestamp token of a time in seconds.
inline int ts(double seconds) { return timeBegin + static_cast<int>(seconds / 0.02 + 0.5); }

// With specialTokenBegin at endToken, every id from 12 upward counts as special, timestamps
// included, just as splitToWordTokens treats them.
inline murova::SpecialTokens specialTokens() {
    murova::SpecialTokens t;
    t.endToken = endToken;
    t.englishToken = english;
    t.noSpeechToken = noSpeech;
    t.noTimestampsToken = noTimestamps;
    t.specialTokenBegin = endToken;
    t.startOfPreviousToken = startOfPrevious;
    t.startOfTranscriptToken = startOfTranscript;
    t.timeTokenBegin = timeBegin;
    t.transcribeToken = transcribe;
    t.translateToken = translate;
    // This id lies far past vocabularySize, so it matches no token of this table.
    t.whitespaceToken = 1000000;
    return t;
}

// The ids, the names and the word splitting all match what SegmentSeekerTests expects from decoded
// text.
class FakeTokenizer : public murovatest::TableTokenizer {
public:
    FakeTokenizer() : TableTokenizer(pipelinetest::specialTokens(), {english}) {
        // Names are indexed by the Text enum. Both period and dot2 decode to ".", so decoded text
        // cannot tell them apart.
        const char* texts[] = {" Hello", ",", " world", ".", " (", "hi", ")", " a", " b", "\"", " c", "."};
        for (int i = 0; i < 12; ++i) names_[i] = texts[i];
        const char* specials[] = {"<|endoftext|>", "<|startoftranscript|>", "<|en|>", "<|translate|>", "<|transcribe|>",
                                  "<|startofprev|>", "<|nospeech|>", "<|notimestamps|>", "<|spare|>"};
        for (int i = 0; i < 9; ++i) names_[endToken + i] = specials[i];
        // Names the timestamp ids. The segment text test expects names such as "<|0.00|>" and
        // "<|1.00|>".
        addTimestamps(timeBegin, vocabularySize);
    }
    // A word starts at a special token, at a token with a leading space, and at punctuation.
    murova::WordTokens splitToWordTokens(const std::vector<int>& tokenIds) const override {
        murova::WordTokens split;
        for (int id : tokenIds) {
            const std::string text = decode({id});
            // The first token always opens a word. For example, hello, world, hi, closeParen
            // splits into " Hello", " worldhi", ")": "hi" has no leading space and is not
            // punctuation, so it joins the word before it.
            const bool starts = split.words.empty() || id >= endToken || text.front() == ' ' ||
                                (text.size() == 1 && std::ispunct(static_cast<unsigned char>(text[0])));
            if (starts) {
                split.words.push_back(text);
                split.wordTokens.push_back({id});
            } else {
                split.words.back() += text;
                split.wordTokens.back().push_back(id);
            }
        }
        return split;
    }
};

// A mel stage that hands back a tiny array and counts its calls.
class FakeFeatureExtractor : public murova::FeatureExtracting {
public:
    // 480000 samples is 30 s at 16 kHz. A test can set this to nullopt to report no window length.
    std::optional<int> windowSamplesValue = 480000;
    // When set, the stage returns a null pointer as a successful value rather than an error.
    bool giveNothing = false;
    int calls = 0;
    // The element count of each audio array handed in, one entry per call, so tests can check how
    // windows were padded.
    std::vector<std::int64_t> paddedLengths;

    std::optional<int> melCount() const override { return 80; }
    std::optional<int> windowSamples() const override { return windowSamplesValue; }
    platform::core::Expected<std::shared_ptr<murova::FeatureExtractorOutputType>, murova::ModelStageError> logMelSpectrogram(
        const murova::AudioProcessorOutputType& fromAudio, const platform::core::CancellationToken&) override {
        ++calls;
        if (const auto* audio = murova::asMultiArray(fromAudio)) paddedLengths.push_back(audio->count());
        if (giveNothing) return std::shared_ptr<murova::FeatureExtractorOutputType>();
        // A 1x1 Float16 array. Neither the fake encoder nor the fake decoder reads its contents.
        return std::shared_ptr<murova::FeatureExtractorOutputType>(
            std::make_shared<murova::MLMultiArrayValue>(murova::MLMultiArray({1, 1}, platform::ml::DataType::Float16)));
    }
};

class FakeAudioEncoder : public murova::AudioEncoding {
public:
    int calls = 0;
    // The embed size of 4 matches the fake decoder's embedSize and kvCacheEmbedDim. The {1, 4, 1,
    // 1} output uses it as its second dimension.
    std::optional<int> embedSize() const override { return 4; }
    platform::core::Expected<std::shared_ptr<murova::AudioEncoderOutputType>, murova::ModelStageError> encodeFeatures(
        const murova::FeatureExtractorOutputType&, const platform::core::CancellationToken&) override {
        ++calls;
        return std::shared_ptr<murova::AudioEncoderOutputType>(
            std::make_shared<murova::MLMultiArrayValue>(murova::MLMultiArray({1, 4, 1, 1}, platform::ml::DataType::Float16)));
    }
};

// What one call of the fake decoder saw.
struct DecodeCall {
    // Read only from a GreedyTokenSampler; any other sampler leaves 0.
    float temperature = 0;
    // Set to -1 when the first cache length value cannot be read.
    int cacheLengthAtStart = 0;
    std::vector<int> initialPrompt;
    std::optional<std::string> language;
};

// What the fake decoder answers for one window attempt.
struct Attempt {
    std::vector<int> tokens;  // from the start of transcript on
    float avgLogProb = -0.2f;
    float compressionRatio = 1.5f;
    float noSpeechProb = 0.0f;
    // Alignment weights per token row (relative to the start of transcript): the frame each
    // token attends to.
    std::vector<int> frames;
};

// A text decoder that answers scripted attempts in order (the last repeats), judges the
// fall-back with the real rule, and records what it was given.
class FakeTextDecoder : public murova::TextDecoding {
public:
    // The alignment weights are cacheSlots rows by frames columns, 224 x 1500. This is the same
    // shape SegmentSeekerTests builds by hand.
    static constexpr int cacheSlots = 224;
    static constexpr int frames = 1500;

    // Indexed by call number, with the last entry repeating. It must hold at least one attempt
    // before decodeText runs, or at() throws.
    std::vector<Attempt> script;
    std::vector<DecodeCall> calls;
    // Number of empty progress reports sent per call, and only when a callback is set.
    int progressReports = 1;
    // Not read by any code in this header.
    std::function<std::optional<bool>(int callIndex)> onCall;

    std::shared_ptr<murova::WhisperTokenizer> tokenizer() const override { return tokenizer_; }
    void setTokenizer(std::shared_ptr<murova::WhisperTokenizer> tokenizer) override { tokenizer_ = std::move(tokenizer); }
    // No prefill model and no logits filters, so the pipeline runs without either.
    std::shared_ptr<murova::WhisperMLModel> prefillData() const override { return nullptr; }
    void setPrefillData(std::shared_ptr<murova::WhisperMLModel>) override {}
    bool isModelMultilingual() const override { return false; }
    void setIsModelMultilingual(bool) override {}
    bool supportsWordTimestamps() const override { return true; }
    std::optional<int> logitsSize() const override { return vocabularySize; }
    std::optional<std::vector<std::shared_ptr<murova::LogitsFiltering>>> logitsFilters() const override { return {}; }
    void setLogitsFilters(std::optional<std::vector<std::shared_ptr<murova::LogitsFiltering>>>) override {}
    std::optional<int> kvCacheEmbedDim() const override { return 4; }
    std::optional<int> kvCacheMaxSequenceLength() const override { return cacheSlots; }
    std::optional<int> windowSize() const override { return frames; }
    std::optional<int> embedSize() const override { return 4; }

    murova::StageResult<std::shared_ptr<murova::TextDecoderOutputType>> predictLogits(
        const murova::TextDecoderInputType&, const platform::core::CancellationToken&) override {
        // The fake produces text only through decodeText, so this hands back a null output.
        return std::shared_ptr<murova::TextDecoderOutputType>();
    }

    murova::StageResult<murova::DecodingResult> decodeText(const murova::AudioEncoderOutputType&,
                                                           murova::DecodingInputsType& inputs, murova::TokenSampling& sampler,
                                                           const murova::DecodingOptions& options,
                                                           const murova::TranscriptionCallback& callback,
                                                           const platform::core::CancellationToken&) override {
        DecodeCall call;
        if (const auto* greedy = dynamic_cast<const murova::GreedyTokenSampler*>(&sampler)) {
            call.temperature = greedy->temperature.toFloat();
        }
        // Read before this call moves the cache on, so tests can check that the task reset it
        // between windows.
        call.cacheLengthAtStart = static_cast<int>(inputs.cacheLength().value(0).value_or(-1));
        call.initialPrompt = inputs.initialPrompt();
        call.language = options.language;
        const int index = static_cast<int>(calls.size());
        // After 100 recorded calls the decoder fails. A pipeline whose seek stops advancing
        // therefore ends with "Too many windows" instead of looping forever.
        if (index >= 100) return platform::core::unexpected(murova::WhisperError::decodingFailed("Too many windows"));
        calls.push_back(call);
        // With a two-attempt script, call index 5 takes min(5, 1) = 1, the last attempt.
        const Attempt& attempt = script.at(std::min<std::size_t>(static_cast<std::size_t>(index), script.size() - 1));

        // Decoding moves the cache on; the task must reset it before the next window.
        inputs.cacheLength().setValue(0, 50);
        // The callback is checked on every pass, so a null callback gets no reports.
        for (int r = 0; r < progressReports && callback; ++r) callback(murova::TranscriptionProgress{});

        murova::DecodingResult result;
        result.tokens = attempt.tokens;
        // Every token gets log probability -0.1, whatever avgLogProb the attempt gives.
        for (int token : attempt.tokens) result.tokenLogProbs.push_back({{token, -0.1f}});
        result.avgLogProb = attempt.avgLogProb;
        result.compressionRatio = attempt.compressionRatio;
        result.noSpeechProb = attempt.noSpeechProb;
        result.temperature = call.temperature;
        result.language = "en";
        result.timings = murova::TranscriptionTimings{};
        result.timings->totalDecodingLoops = static_cast<double>(attempt.tokens.size());
        // The fall-back verdict comes from the real DecodingFallback::decide applied to the
        // scripted numbers, not from the script itself.
        result.fallback = murova::DecodingFallback::decide(options, false, attempt.noSpeechProb, attempt.compressionRatio,
                                                           attempt.avgLogProb);
        if (!attempt.frames.empty()) {
            // When frames are given, inputs must be a murova::DecodingInputs, since the pointer is
            // dereferenced without a check.
            auto* state = dynamic_cast<murova::DecodingInputs*>(&inputs);
            // Rows of the cache positions: the start of transcript sits after any prompt.
            const auto& prompt = inputs.initialPrompt();
            const auto sot = std::find(prompt.begin(), prompt.end(), startOfTranscript);
            // For a prompt of startOfPrevious, x, y, startOfTranscript, first is 3, so frames[0]
            // lands on row 3. Without a start-of-transcript token the rows start at 0.
            const int first = sot == prompt.end() ? 0 : static_cast<int>(sot - prompt.begin());
            auto& weights = state->alignmentWeights();
            // Clears all 224 * 1500 = 336000 weights so that nothing from an earlier window stays
            // behind.
            for (int r = 0; r < cacheSlots * frames; ++r) weights.setValue(r, 0.0);
            for (std::size_t i = 0; i < attempt.frames.size(); ++i) {
                // Sets row first + i at column frames[i]. For example, first 0 and frames[2] = 5
                // set flat index 2 * 1500 + 5 = 3005.
                weights.setValue(static_cast<std::int64_t>(first + static_cast<int>(i)) * frames + attempt.frames[i], 1.0);
            }
            // The cache carries only the alignment weights; both other cache slots are left empty.
            result.cache = std::make_shared<murova::DecodingCache>(std::nullopt, std::nullopt, state->alignmentWeights());
        }
        return result;
    }

    murova::StageResult<murova::DecodingResult> detectLanguage(const murova::AudioEncoderOutputType&,
                                                               murova::DecodingInputsType&, murova::TokenSampling&,
                                                               const murova::DecodingOptions&, murova::Float16,
                                                               const platform::core::CancellationToken&) override {
        // Language detection returns a default result; these tests set or imply the language
        // instead.
        return murova::DecodingResult{};
    }

private:
    // Null until setTokenizer is called.
    std::shared_ptr<murova::WhisperTokenizer> tokenizer_;
};

using murovatest::LogCapture;

}  // namespace pipelinetest
