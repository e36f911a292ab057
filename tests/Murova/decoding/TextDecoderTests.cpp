/*
 * Exercises TextDecoder end to end against scripted fakes. The areas covered are building and
 * prefilling decoder inputs, writing single cache positions, assembling the logits filter chain,
 * validating options, the greedy decoding loop with its stop conditions and fallback reasons,
 * progress callbacks, errors, language detection, and sharing one decoder across threads. Rig
 * wires a FakeDecoderModel and FakeTokenizer into a decoder whose progress reports run inline, so
 * callback effects are visible as soon as decodeText returns. Tests first build state with
 * prepareDecoderInputs and then prefillDecoderInputs, in that order, before calling decodeText.
 * They then check the fake's record of fed tokens and cache positions, or the returned
 * DecodingResult.
 */
#include "DecodingFixtures.h"
#include "FakeModels.h"
#include "Murova/TextDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace decodingtest;
using murova::DecodingInputs;
using murova::DecodingOptions;
using murova::DecodingResult;
using murova::GreedyTokenSampler;
using murova::TextDecoder;
using murova::WhisperError;
using platform::ml::Float16;
using platform::ml::MultiArray;

namespace {

// Every test starts from English and lets a case adjust the options; cases that want no language
// must reset it explicitly.
DecodingOptions options(std::function<void(DecodingOptions&)> change = {}) {
    DecodingOptions o;
    o.language = "en";
    if (change) change(o);
    return o;
}


// A decoder over a scripted model, with progress reports run in line.
struct Rig {
    // Each Rig owns a separate fake tokenizer and model, so per-test state such as the record of
    // fed steps never leaks between cases.
    std::shared_ptr<FakeTokenizer> tokenizer = std::make_shared<FakeTokenizer>();
    std::shared_ptr<FakeDecoderModel> model;
    TextDecoder decoder;
    // The encoder output is only shaped here, with its frame count setting the width of each
    // alignment row. The fake model's logits come from the script, not from these values.
    murova::MLMultiArrayValue encoder{MultiArray({1, 8, 1, encoderFrames}, platform::ml::DataType::Float16)};

    // The multilingual flag decides whether language and task tokens appear in the prompt. The
    // alignment flag is passed straight to the fake model.
    explicit Rig(FakeDecoderModel::Script script, bool multilingual = true, bool alignment = true)
        : model(std::make_shared<FakeDecoderModel>(std::move(script), alignment)) {
        decoder.setModel(model);
        decoder.setTokenizer(tokenizer);
        decoder.setIsModelMultilingual(multilingual);
        // Runs each progress report on the calling thread at once, so report counts and stop
        // answers are deterministic. The background-thread test uses the decoder's default
        // executor instead.
        decoder.setProgressExecutor([](std::function<void()> report) { report(); });
    }

    // Prefill mutates the prepared state in place, which is why the prepared object is returned
    // and its result value is not. A failure in either call is recorded without aborting, and the
    // state is still returned.
    std::shared_ptr<DecodingInputs> inputs(const std::optional<DecodingOptions>& o) {
        auto made = decoder.prepareDecoderInputs({startOfTranscript});
        EXPECT_TRUE(made.hasValue());
        auto prefilled = decoder.prefillDecoderInputs(made.value(), o);
        EXPECT_TRUE(prefilled.hasValue());
        return made.value();
    }

    // Builds fresh state unless the caller passes one; tests that inspect caches afterwards pass
    // their own. The sampler gets temperature 0, so decoding is greedy.
    murova::StageResult<DecodingResult> decode(const DecodingOptions& o, const murova::TranscriptionCallback& callback = {},
                                               std::shared_ptr<DecodingInputs> state = nullptr) {
        if (!state) state = inputs(o);
        GreedyTokenSampler sampler(Float16(0.0f), endToken, o);
        return decoder.decodeText(encoder, *state, sampler, o, callback);
    }
};

// Any error other than a WhisperError becomes a placeholder whose message and kind match no
// expectation. A wrong error type therefore fails the assertion rather than throwing from
// std::get.
WhisperError whisperError(const murova::ModelStageError& error) {
    const auto* e = std::get_if<WhisperError>(&error);
    return e ? *e : WhisperError(WhisperError::Kind::initializationError, "not a recognizer error");
}

}  // namespace

// MARK: - Prompt and prefill

TEST(TextDecoderPrefill, LaysThePromptOutForEachOptionCombination) {
    // 150 prompt tokens cycling through 0 to 9, with two entries planted near the end. Both
    // entries fall in the tail the decoder keeps.
    std::vector<int> longPrompt;
    for (int i = 0; i < 150; ++i) longPrompt.push_back(i % 10);
    longPrompt[140] = timeBegin;  // special: dropped
    longPrompt[141] = -3;         // negative: dropped
    // The expected previous text is the last 111 prompt tokens (indices 39 to 149). Ids that are
    // negative or at or above endToken are removed, which takes out both planted entries and
    // leaves 109 tokens.
    std::vector<int> keptPrompt(longPrompt.end() - 111, longPrompt.end());
    std::erase_if(keptPrompt, [](int t) { return t < 0 || t >= endToken; });
    // Only the last 112 prefix tokens are expected after the prompt. The leading 1 at index 0 is
    // cut, leaving 112 sevens.
    std::vector<int> longPrefix(200, 7);
    longPrefix[0] = 1;  // outside the last 112

    struct Case {
        const char* name;
        bool multilingual;
        std::optional<DecodingOptions> options;
        std::vector<int> expected;
    };
    // Unknown or absent languages fall back to the English token. English-only models get neither
    // language nor task token. Turning timestamps off swaps timeBegin for noTimestamps. Previous
    // text goes before startOfTranscript, behind startOfPrevious.
    const std::vector<Case> cases{
        {"no options", true, std::nullopt, {startOfTranscript}},
        {"German translation", true,
         options([](auto& o) {
             o.language = "de";
             o.task = murova::DecodingTask::translate;
         }),
         {startOfTranscript, german, translate, timeBegin}},
        {"unknown language", true, options([](auto& o) { o.language = "zz"; }),
         {startOfTranscript, english, transcribe, timeBegin}},
        {"no language given", true, options([](auto& o) { o.language.reset(); }),
         {startOfTranscript, english, transcribe, timeBegin}},
        {"English-only", false, options(), {startOfTranscript, timeBegin}},
        {"English-only without timestamps", false, options([](auto& o) { o.withoutTimestamps = true; }),
         {startOfTranscript, noTimestamps}},
        {"previous text", true, options([&](auto& o) { o.promptTokens = longPrompt; }),
         join(join({startOfPrevious}, keptPrompt), {startOfTranscript, english, transcribe, timeBegin})},
        {"prefix", false, options([&](auto& o) { o.prefixTokens = longPrefix; }),
         join({startOfTranscript, timeBegin}, std::vector<int>(112, 7))},
    };
    // A new Rig per case is needed because multilingual support is fixed at construction. Without
    // a prefill stage the cache length stays 0.
    for (const auto& c : cases) {
        Rig rig(sampling({}, 0), c.multilingual);
        auto state = rig.inputs(c.options);
        EXPECT_EQ(state->initialPrompt(), c.expected) << c.name;
        EXPECT_EQ(state->cacheLength().value(0), 0.0) << c.name;
    }
}

// The prefill model fills positions 0 to 2, so the state starts with cache length 3. Only position
// 3, the next write, is set in the update mask, and padding opens positions 0 to 3 while the rest
// stay at -10000.
TEST(TextDecoderPrefill, FillsTheFirstCachePositionsFromThePrefillModel) {
    Rig rig(sampling({}, 0));
    auto prefillModel = std::make_shared<FakePrefillModel>(3);
    auto stage = std::make_shared<murova::TextDecoderContextPrefill>();
    stage->setModel(prefillModel);
    rig.decoder.setPrefillData(stage);

    auto state = rig.inputs(options([](auto& o) {
        o.language = "de";
        o.task = murova::DecodingTask::translate;
    }));
    // Translation is passed to the prefill model as task 1, along with the prompt's language
    // token.
    EXPECT_EQ(prefillModel->task, 1);
    EXPECT_EQ(prefillModel->language, german);
    EXPECT_EQ(state->cacheLength().value(0), 3.0);
    const auto update = state->kvCacheUpdateMask().toInt32s();
    const auto padding = state->decoderKeyPaddingMask().toFloats();
    for (int i = 0; i < cacheSlots; ++i) {
        EXPECT_EQ(update[static_cast<std::size_t>(i)], i == 3 ? 1 : 0) << i;
        EXPECT_EQ(padding[static_cast<std::size_t>(i)], i <= 3 ? 0.0f : -10000.0f) << i;
    }
    // Caches are laid out embedding-major, at index e * cacheSlots + p. The fake prefill writes
    // 100 + p at each filled position, and position 3 is still zero.
    for (int e = 0; e < embedDim; ++e) {
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(state->keyCache().floatAt(e * cacheSlots + p), p < 3 ? 100.0f + static_cast<float>(p) : 0.0f);
            EXPECT_EQ(state->valueCache().floatAt(e * cacheSlots + p), p < 3 ? 100.0f + static_cast<float>(p) : 0.0f);
        }
    }

    // A previous-text prompt keeps the whole prompt for the decoder.
    auto withPrompt = rig.inputs(options([](auto& o) { o.promptTokens = std::vector<int>{3, 4}; }));
    // A cache length of 0 means the decoder will force every prompt token itself rather than
    // skipping prefilled ones.
    EXPECT_EQ(withPrompt->cacheLength().value(0), 0.0);
}

// A prefill stage with no model does not fail preparation. The decoder logs, leaves the cache
// empty and keeps the full plain prompt to be forced step by step.
TEST(TextDecoderPrefill, APrefillStageWithoutItsModelLogsAndForcesThePrompt) {
    LogCapture log;
    Rig rig(sampling({}, 0));
    rig.decoder.setPrefillData(std::make_shared<murova::TextDecoderContextPrefill>());
    auto state = rig.inputs(options());
    EXPECT_TRUE(log.contains("Unable to prefill cache"));
    EXPECT_EQ(state->cacheLength().value(0), 0.0);
    EXPECT_EQ(state->initialPrompt(), plainPrompt);
}

// A decoder with no model cannot size its caches, so preparation fails before any tokenizer is
// needed.
TEST(TextDecoderPrefill, RefusesWhatItCannotBuild) {
    TextDecoder bare;
    auto noModel = bare.prepareDecoderInputs({startOfTranscript});
    ASSERT_FALSE(noModel.hasValue());
    EXPECT_EQ(whisperError(noModel.error()).message(), "Unable to determine kvCacheEmbedDim");

    Rig rig(sampling({}, 0));
    auto state = rig.inputs(std::nullopt);
    // The tokenizer is removed only after the state exists, so this isolates the prefill step's
    // own tokenizer check.
    rig.decoder.setTokenizer(nullptr);
    auto noTokenizer = rig.decoder.prefillDecoderInputs(state, options());
    ASSERT_FALSE(noTokenizer.hasValue());
    EXPECT_EQ(whisperError(noTokenizer.error()).kind(), WhisperError::Kind::tokenizerUnavailable);
}

// updateKVCache writes one column into each embedding row. With the slice 1..4 at position 7, row
// e gets e + 1 at column 7 and zeros elsewhere, and the value cache receives the same data.
TEST(TextDecoderCacheCopies, WriteOnlyTheirPositionAndRefuseWhatDoesNotFit) {
    using platform::ml::DataType;
    MultiArray key({1, embedDim, 1, cacheSlots}, DataType::Float16), value({1, embedDim, 1, cacheSlots}, DataType::Float16);
    auto slice = MultiArray::fromFloats({1, embedDim, 1, 1}, DataType::Float16, {1, 2, 3, 4});
    ASSERT_TRUE(TextDecoder::updateKVCache(key, slice, value, slice, 7));
    const auto keys = key.toFloats();
    for (int e = 0; e < embedDim; ++e)
        for (int p = 0; p < cacheSlots; ++p)
            EXPECT_EQ(keys[static_cast<std::size_t>(e * cacheSlots + p)], p == 7 ? static_cast<float>(e + 1) : 0.0f);
    EXPECT_EQ(value.toFloats(), keys);
    // Position cacheSlots is one past the last column, so the write is refused rather than
    // spilling into the next row.
    EXPECT_FALSE(TextDecoder::updateKVCache(key, slice, value, slice, cacheSlots));

    // The alignment row for a position goes to row position + 1, so position 7 fills row 8.
    // Position cacheSlots - 1 would need row cacheSlots, which does not exist, and is refused.
    MultiArray alignment({cacheSlots, encoderFrames}, DataType::Float16);
    auto row = MultiArray::fromFloats({1, encoderFrames}, DataType::Float16, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(TextDecoder::updateAlignmentWeights(alignment, row, 7));
    const auto weights = alignment.toFloats();
    for (int r = 0; r < cacheSlots; ++r)
        for (int i = 0; i < encoderFrames; ++i)
            EXPECT_EQ(weights[static_cast<std::size_t>(r * encoderFrames + i)], r == 8 ? static_cast<float>(i + 1) : 0.0f);
    EXPECT_FALSE(TextDecoder::updateAlignmentWeights(alignment, row, cacheSlots - 1));
}

// MARK: - Filter chain and options

TEST(TextDecoderFilters, BuildsTheChainTheOptionsAskFor) {
    // The configured filter comes first, then SuppressBlank, SuppressTokens and TimestampRules,
    // giving four filters. The last two arguments are the prefilled positions (3) and the prompt
    // length (4).
    Rig rig(sampling({}, 0));
    auto configured = std::make_shared<murova::SuppressTokensFilter>(std::vector<int>{2});
    rig.decoder.setLogitsFilters(std::vector<std::shared_ptr<murova::LogitsFiltering>>{configured});

    auto chain = rig.decoder.createLogitsFilters(options([](auto& o) {
                                                     o.suppressBlank = true;
                                                     // Of these ids, -1, endToken and 1000 are dropped,
                                                     // leaving 3 and 4 before the prompt-only tokens.
                                                     o.supressTokens = {-1, 3, endToken, 4, 1000};
                                                 }),
                                                 3, 4, *rig.tokenizer);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0], configured);
    // Blank output is judged at the first sampled step, which sees the whole prompt (4
    // tokens) whatever the prefill covered (3 positions).
    auto* blank = dynamic_cast<murova::SuppressBlankFilter*>(chain[1].get());
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->sampleBegin(), 4);
    // The options' text ids, then always the tokens that only open a prompt.
    auto* suppress = dynamic_cast<murova::SuppressTokensFilter*>(chain[2].get());
    ASSERT_NE(suppress, nullptr);
    EXPECT_EQ(suppress->suppressTokens(),
              (std::vector<int>{3, 4, startOfTranscript, startOfPrevious, transcribe, translate, noTimestamps}));
    auto* rules = dynamic_cast<murova::TimestampRulesFilter*>(chain[3].get());
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->sampleBegin(), 4);
    EXPECT_TRUE(rules->isModelMultilingual());

    // Without suppressBlank the chain has three filters. maxInitialTimestamp 1.0 becomes index 50,
    // so each timestamp index covers 0.02.
    auto timed = rig.decoder.createLogitsFilters(options([](auto& o) { o.maxInitialTimestamp = 1.0f; }), 0, 4, *rig.tokenizer);
    ASSERT_EQ(timed.size(), 3u);
    EXPECT_EQ(dynamic_cast<murova::TimestampRulesFilter*>(timed[2].get())->maxInitialTimestampIndex(), 50);

    // Without timestamps the timestamp rules are left out, leaving only the configured filter and
    // token suppression.
    auto untimed = rig.decoder.createLogitsFilters(options([](auto& o) { o.withoutTimestamps = true; }), 0, 4, *rig.tokenizer);
    EXPECT_EQ(untimed.size(), 2u);
}

// topK must lie in 1 to vocabularySize inclusive. maxInitialTimestamp must be finite and small
// enough; 1e30 is rejected even though it is finite.
TEST(TextDecoderFilters, RefusesOptionsThatCannotDriveAWindow) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::function<void(DecodingOptions&)> change;
        bool valid;
    };
    const std::vector<Case> cases{
        {[](auto&) {}, true},
        {[](auto& o) { o.topK = vocabularySize; }, true},
        {[](auto& o) { o.topK = 0; }, false},
        {[](auto& o) { o.topK = vocabularySize + 1; }, false},
        {[](auto& o) { o.maxInitialTimestamp = 1.0f; }, true},
        {[&](auto& o) { o.maxInitialTimestamp = inf; }, false},
        {[](auto& o) { o.maxInitialTimestamp = std::nanf(""); }, false},
        {[](auto& o) { o.maxInitialTimestamp = 1e30f; }, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(TextDecoder::validateOptions(options(cases[i].change), vocabularySize).hasValue(), cases[i].valid) << i;
    }
    // Validation runs before the loop, so an invalid topK makes decodeText fail without a single
    // model step.
    Rig rig(sampling({5}, 3));
    auto refused = rig.decode(options([](auto& o) { o.topK = 0; }));
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(whisperError(refused.error()).message(), "Invalid topK: 0");
    EXPECT_TRUE(rig.model->fed().empty());
}

// MARK: - The decoding loop

TEST(TextDecoderLoop, ForcesThePromptThenSamplesUntilTheEndToken) {
    // The script samples 5 and then 6 after three forcing steps. Each fed step reads a cache of
    // length i and writes at position i, so positions advance one per token from 0.
    Rig rig(sampling({5, 6}, 3));
    auto state = rig.inputs(options());
    auto result = rig.decode(options(), {}, state);
    ASSERT_TRUE(result.hasValue());
    const auto& r = result.value();

    EXPECT_EQ(rig.model->fedTokens(), join(plainPrompt, {5, 6}));
    const auto fed = rig.model->fed();
    for (std::size_t i = 0; i < fed.size(); ++i) {
        EXPECT_EQ(fed[i].cacheLength, static_cast<int>(i));
        EXPECT_EQ(fed[i].updatePosition, static_cast<int>(i));
    }
    EXPECT_EQ(r.tokens, join(plainPrompt, {5, 6, endToken}));
    EXPECT_EQ(r.text, "<|startoftranscript|><|en|><|transcribe|><|0.00|>fg<|endoftext|>");
    ASSERT_EQ(r.tokenLogProbs.size(), r.tokens.size());
    // Forced prompt tokens get log-probability 0. Sampled ones come from a softmax with one logit
    // at 10 and vocabularySize - 1 logits at 0.
    EXPECT_EQ(r.tokenLogProbs[0].at(startOfTranscript), 0.0f);
    const float confident = std::log(std::exp(10.0f) / (std::exp(10.0f) + vocabularySize - 1));
    EXPECT_NEAR(r.tokenLogProbs[4].at(5), confident, 1e-3);
    // The sampled tokens and the end token, all equally confident; the prompt does not count.
    EXPECT_NEAR(r.avgLogProb, confident, 1e-3);
    EXPECT_NEAR(r.tokenLogProbs[6].at(endToken), confident, 1e-3);
    EXPECT_EQ(r.language, "en");
    EXPECT_EQ(r.temperature, 0.0f);
    EXPECT_FALSE(r.fallback.has_value());
    ASSERT_TRUE(r.timings.has_value());
    // Six tokens were fed (4 prompt and 2 sampled), but only five cache writes ran. The step that
    // produced the end token stored nothing.
    EXPECT_EQ(r.timings->totalDecodingLoops, 6);
    EXPECT_EQ(r.timings->totalKVUpdateRuns, 5);
    EXPECT_LT(r.timings->firstTokenTime, std::numeric_limits<double>::max());

    // Steps 0...4 stored their keys, values and alignment rows; the masks point past them.
    ASSERT_TRUE(r.cache && r.cache->keyCache && r.cache->alignmentWeights);
    // The result's cache shares storage with the state, so later writes to either are seen by
    // both.
    EXPECT_TRUE(r.cache->keyCache->sharesStorage(state->keyCache()));
    for (int p = 0; p < 6; ++p) {
        // The fake writes p + 1 into embedding row 0 at step p, and alignment row p + 1 receives p
        // + 1. Position 5 stays zero because the final step stored nothing.
        EXPECT_EQ(state->keyCache().floatAt(p), p < 5 ? static_cast<float>(p + 1) : 0.0f) << p;
        EXPECT_EQ(state->alignmentWeights().floatAt((p + 1) * encoderFrames), p < 5 ? static_cast<float>(p + 1) : 0.0f);
    }
    // The update mask points at position 5, the next free slot. Padding opens it and keeps
    // position 6 closed at -10000.
    EXPECT_EQ(state->kvCacheUpdateMask().value(5), 1.0);
    EXPECT_EQ(state->decoderKeyPaddingMask().value(5), 0.0);
    EXPECT_EQ(state->decoderKeyPaddingMask().value(6), -10000.0);
}

TEST(TextDecoderLoop, ConfidenceAndNoSpeechFollowTheReferenceFormulas) {
    // Step 0 (fed the start of transcript) gives the no-speech token a score of 2; then the
    // window says f (3), g (2) and ends (4). Without timestamps, the sampled steps see five
    // ids suppressed (start, previous, the two task tokens and no-speech), 25 left.
    Rig rig([](int step, int) {
        switch (step) {
            case 0: return favour(noTimestamps, 2.0f);  // the fake's no-speech id
            case 3: return favour(5, 3.0f);
            case 4: return favour(6, 2.0f);
            case 5: return favour(endToken, 4.0f);
            default: return std::vector<float>(vocabularySize, 0.0f);
        }
    });
    auto result = rig.decode(options([](auto& o) { o.withoutTimestamps = true; }));
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result->tokens, (std::vector<int>{startOfTranscript, english, transcribe, noTimestamps, 5, 6, endToken}));
    // With five ids suppressed and one favoured, 24 logits at 0 remain, each adding e^0 = 1 to the
    // denominator.
    auto logProb = [](float score) { return score - std::log(std::exp(score) + 24.0f); };
    // sum(log p of the sampled tokens, end token included) / (text tokens + 1).
    EXPECT_NEAR(result->avgLogProb, (logProb(3.0f) + logProb(2.0f) + logProb(4.0f)) / 3.0f, 1e-3);
    EXPECT_NEAR(result->tokenLogProbs.back().at(endToken), logProb(4.0f), 1e-3);
    // softmax of the raw logits at the start-of-transcript step, at the no-speech id.
    EXPECT_NEAR(result->noSpeechProb, std::exp(2.0f) / (std::exp(2.0f) + vocabularySize - 1), 1e-4);

    // A silent window: the model is sure of no speech.
    Rig silent([](int step, int) { return step == 0 ? favour(noTimestamps, 12.0f) : favour(endToken); });
    auto quiet = silent.decode(options());
    ASSERT_TRUE(quiet.hasValue());
    EXPECT_GT(quiet->noSpeechProb, 0.99f);
    ASSERT_TRUE(quiet->fallback.has_value());
    EXPECT_EQ(quiet->fallback->fallbackReason, "silence");
}

// Each prompt-only token is scored 12 at step 3, the first sampled step. Suppression must remove
// it, so token 7 at 5 wins instead.
TEST(TextDecoderLoop, PromptOnlyTokensAreNeverSampled) {
    for (int special : {startOfTranscript, startOfPrevious, transcribe, translate, noTimestamps}) {
        Rig rig([special](int step, int) {
            if (step != 3) return favour(endToken);
            auto scores = favour(special, 12.0f);
            scores[7] = 5.0f;
            return scores;
        });
        auto result = rig.decode(options());
        ASSERT_TRUE(result.hasValue());
        EXPECT_EQ(result->tokens, join(plainPrompt, {7, endToken})) << special;
    }
}

TEST(TextDecoderLoop, BlankOutputIsSuppressedAtTheFirstSampledStep) {
    // The model would end the window at once; speech must start with a word.
    for (bool prefilled : {false, true}) {
        // The script keys on the fed token. After timeBegin, the last prompt token, the end token
        // leads at 10 with token 5 at 8. Suppressing blank output removes the end token there, so
        // 5 is chosen.
        Rig rig([](int, int token) {
            auto scores = favour(endToken, 10.0f);
            if (token == timeBegin) scores[5] = 8.0f;
            return scores;
        });
        // With three prefilled positions the first sampled step still comes after the whole
        // prompt, so the blank check is unaffected by prefill.
        if (prefilled) {
            auto stage = std::make_shared<murova::TextDecoderContextPrefill>();
            stage->setModel(std::make_shared<FakePrefillModel>(3));
            rig.decoder.setPrefillData(stage);
        }
        auto result = rig.decode(options([](auto& o) { o.suppressBlank = true; }));
        ASSERT_TRUE(result.hasValue());
        EXPECT_EQ(result->tokens, join(plainPrompt, {5, endToken})) << prefilled;
    }
}

// With three positions prefilled, only the fourth prompt token, timeBegin, is fed, and it starts
// at cache length 3. The skip is logged, and the result still carries the full prompt.
TEST(TextDecoderLoop, StartsAfterThePrefilledPositionsAndKeepsThePromptTimestamp) {
    LogCapture log;
    Rig rig(sampling({5}, 0));
    auto stage = std::make_shared<murova::TextDecoderContextPrefill>();
    stage->setModel(std::make_shared<FakePrefillModel>(3));
    rig.decoder.setPrefillData(stage);
    auto result = rig.decode(options());
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(rig.model->fedTokens(), (std::vector<int>{timeBegin, 5}));
    EXPECT_EQ(rig.model->fed()[0].cacheLength, 3);
    EXPECT_TRUE(log.contains("Skipping prompt tokenIndex: 3, token: " + std::to_string(timeBegin)));
    EXPECT_EQ(result->tokens, join(plainPrompt, {5, endToken}));
}

TEST(TextDecoderLoop, AnEndTokenAtTheFirstStepEndsTheWindowEmpty) {
    Rig rig(sampling({}, 3));
    int reports = 0;
    auto result = rig.decode(options(), [&](const murova::TranscriptionProgress&) -> std::optional<bool> {
        ++reports;
        return std::nullopt;
    });
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result->tokens, join(plainPrompt, {endToken}));
    // The forcing steps report; the step that ends the window does not.
    EXPECT_EQ(reports, 3);
}

TEST(TextDecoderLoop, FirstTokenCheckJudgesTheFirstSampledToken) {
    // Flat logits while the prompt is forced (log-probability log 1/30, far below -1.5).
    struct Case {
        const char* name;
        float firstScore;
        bool tooLow;
    };
    // A first token scored 1.5 against zeros elsewhere has a log-probability of about -2, which
    // fails the check. A score of 10 passes. A rejected first token does not appear in the result.
    for (const auto& c : {Case{"confident", 10.0f, false}, Case{"unlikely", 1.5f, true}}) {
        for (bool withVocabulary : {false, true}) {
            const auto o = options([&](auto& o) {
                if (withVocabulary) o.promptTokens = std::vector<int>{3, 4, 5};
            });
            // A vocabulary prompt of {3, 4, 5} adds startOfPrevious and three tokens before the
            // four-token plain prompt. The first sampled output therefore comes at step 7 instead
            // of 3.
            const int firstSampled = withVocabulary ? 7 : 3;
            Rig rig([&](int step, int) {
                if (step < firstSampled) return std::vector<float>(vocabularySize, 0.0f);
                return favour(step == firstSampled ? 6 : endToken, step == firstSampled ? c.firstScore : 10.0f);
            });
            auto result = rig.decode(o);
            ASSERT_TRUE(result.hasValue());
            const auto sampled = std::count(result->tokens.begin(), result->tokens.end(), 6);
            EXPECT_EQ(sampled, c.tooLow ? 0 : 1) << c.name << withVocabulary;
            if (c.tooLow) {
                ASSERT_TRUE(result->fallback.has_value());
                EXPECT_EQ(result->fallback->fallbackReason, "firstTokenLogProbThreshold");
                EXPECT_TRUE(result->fallback->needsFallback);
            } else {
                EXPECT_FALSE(result->fallback.has_value()) << c.name << withVocabulary;
            }
        }
    }
}

TEST(TextDecoderLoop, AnUnlikelyWindowAsksForARetryByItsAverageLogProbability) {
    // A confident first token, then six hesitant ones (log-probability about -2.9 each).
    const std::vector<int> text{5, 6, 7, 8, 9, 2, 3};
    Rig rig([&](int step, int) {
        if (step < 3) return std::vector<float>(vocabularySize, 0.0f);
        const auto i = static_cast<std::size_t>(step - 3);
        if (i >= text.size()) return favour(endToken);
        return favour(text[i], i == 0 ? 10.0f : 0.5f);
    });
    // Without timestamps, so that the timestamp rules do not step in for the hesitant text.
    auto result = rig.decode(options([](auto& o) { o.withoutTimestamps = true; }));
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result->tokens, join(join({startOfTranscript, english, transcribe, noTimestamps}, text), {endToken}));
    EXPECT_LT(result->avgLogProb, -1.0f);
    ASSERT_TRUE(result->fallback.has_value());
    EXPECT_EQ(result->fallback->fallbackReason, "logProbThreshold");
    EXPECT_TRUE(result->fallback->needsFallback);
}

// The prompt here is startOfPrevious, 3, 4 and the four plain tokens, seven in all. Every step
// favours the end token except step 6, the first sampled step. End predictions at steps 0 to 5 are
// ignored because those tokens are forced.
TEST(TextDecoderLoop, AnEndTokenPredictedWhileThePromptIsForcedDoesNotEndTheWindow) {
    // With a vocabulary prompt the model may predict the end right after the previous text.
    const auto o = options([](auto& o) { o.promptTokens = std::vector<int>{3, 4}; });
    Rig rig([](int step, int) { return favour(step == 6 ? 6 : endToken); });
    auto result = rig.decode(o);
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result->tokens, join(plainPrompt, {6, endToken}));
    EXPECT_EQ(rig.model->fed().size(), 8u);
}

// With sampleLength 6, six 5s are sampled and the end token is appended. Nine tokens are fed (4
// prompt and 5 samples), since the sixth sample ends the window without being fed.
TEST(TextDecoderLoop, StopsAtTheSampleLengthAndTheContextLimit) {
    Rig shortRig([](int, int) { return favour(5); });
    auto shortWindow = shortRig.decode(options([](auto& o) { o.sampleLength = 6; }));
    ASSERT_TRUE(shortWindow.hasValue());
    // Six tokens sampled after the four-token prompt.
    EXPECT_EQ(shortWindow->tokens, join(plainPrompt, {5, 5, 5, 5, 5, 5, endToken}));
    EXPECT_EQ(shortRig.model->fed().size(), 9u);
    EXPECT_TRUE(shortWindow->endedAtLengthLimit);

    // A cache of 224 positions holds 223 steps.
    Rig longRig([](int, int) { return favour(5); });
    auto longWindow = longRig.decode(options());
    ASSERT_TRUE(longWindow.hasValue());
    EXPECT_EQ(longWindow->tokens.size(), 225u);
    EXPECT_EQ(longWindow->tokens.back(), endToken);
    EXPECT_EQ(longRig.model->fed().size(), 223u);
    EXPECT_TRUE(longWindow->endedAtLengthLimit);
    // Endless repetition compresses well: the window asks for a retry.
    ASSERT_TRUE(longWindow->fallback.has_value());
    EXPECT_EQ(longWindow->fallback->fallbackReason, "compressionRatioThreshold");
}

// A callback that always answers false can only stop the window once sampling begins. The last
// report carries token 5 and counts 4 cache updates but 3 loop iterations.
TEST(TextDecoderLoop, ACallbackStopsTheWindowOnceThePromptIsThrough) {
    Rig rig([](int, int) { return favour(5); });
    std::vector<murova::TranscriptionProgress> reports;
    auto result = rig.decode(options(), [&](const murova::TranscriptionProgress& progress) -> std::optional<bool> {
        reports.push_back(progress);
        return false;
    });
    ASSERT_TRUE(result.hasValue());
    // Answers during the forcing steps are ignored; the first sampled step stops.
    EXPECT_EQ(rig.model->fed().size(), 4u);
    EXPECT_EQ(result->tokens, join(plainPrompt, {5, endToken}));
    ASSERT_EQ(reports.size(), 4u);
    const auto& last = reports.back();
    EXPECT_EQ(last.tokens, join(plainPrompt, {5}));
    EXPECT_EQ(last.text, "<|startoftranscript|><|en|><|transcribe|><|0.00|>f");
    EXPECT_EQ(last.windowId, 0);
    EXPECT_FALSE(last.temperature.has_value());
    EXPECT_EQ(last.timings.totalKVUpdateRuns, 4);
    EXPECT_EQ(last.timings.totalDecodingLoops, 3);

    // skipSpecialTokens removes the special tokens from the progress text, leaving only the
    // sampled token's text.
    auto skipping = rig.decode(options([](auto& o) { o.skipSpecialTokens = true; }),
                               [&](const murova::TranscriptionProgress& progress) -> std::optional<bool> {
                                   reports.push_back(progress);
                                   return false;
                               });
    EXPECT_EQ(reports.back().text, "f");
}

TEST(TextDecoderLoop, ACallbackOnTheBackgroundThreadStopsTheWindowWithinAFewSteps) {
    auto tokenizer = std::make_shared<FakeTokenizer>();
    // The sleep stretches each step so that a stop answer from the default executor's thread can
    // arrive while decoding is still running.
    auto model = std::make_shared<FakeDecoderModel>([](int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return favour(5);
    });
    TextDecoder decoder;  // the default executor
    decoder.setModel(model);
    decoder.setTokenizer(tokenizer);
    decoder.setIsModelMultilingual(true);
    auto state = decoder.prepareDecoderInputs({startOfTranscript}).value();
    ASSERT_TRUE(decoder.prefillDecoderInputs(state, options()).hasValue());
    GreedyTokenSampler sampler(Float16(0.0f), endToken, options());
    std::atomic<int> calls{0};
    const murova::MLMultiArrayValue encoder(MultiArray({1, 8, 1, encoderFrames}, platform::ml::DataType::Float16));
    auto result = decoder.decodeText(encoder, *state, sampler, options(), [&](const auto&) -> std::optional<bool> {
        ++calls;
        return false;
    });
    ASSERT_TRUE(result.hasValue());
    // Stopped well before the context limit of 223 steps.
    EXPECT_LT(model->fed().size(), 200u);
    // The test expects exactly one report per fed step, all delivered by the time decodeText
    // returns.
    EXPECT_EQ(static_cast<std::size_t>(calls.load()), model->fed().size());
}

// A negative noSpeechThreshold is exceeded by any no-speech probability. The window is marked as
// silence but is not asked to retry.
TEST(TextDecoderLoop, LanguageAndSilenceFollowTheOptions) {
    Rig rig(sampling({5}, 3));
    auto result = rig.decode(options([](auto& o) {
        o.language = "de";
        o.noSpeechThreshold = -0.1f;
    }));
    ASSERT_TRUE(result.hasValue());
    // The prompt carries German; the window was decoded with it whatever it says.
    EXPECT_EQ(result->language, "de");
    // With the language given, no detection runs. The reported probability map holds just that
    // language with 0.
    EXPECT_EQ(result->languageProbs, (std::map<std::string, float>{{"de", 0.0f}}));
    ASSERT_TRUE(result->fallback.has_value());
    EXPECT_EQ(result->fallback->fallbackReason, "silence");
    EXPECT_FALSE(result->fallback->needsFallback);

    Rig unnamed(sampling({5}, 3));
    auto detected = unnamed.decode(options([](auto& o) { o.language.reset(); }));
    ASSERT_TRUE(detected.hasValue());
    EXPECT_EQ(detected->language, "en");
}

// Each error path is checked on the same prepared state. A token cancelled beforehand stops the
// loop before any model call.
TEST(TextDecoderLoop, ReportsTheErrorsOfAWindow) {
    struct OtherOutput : murova::AudioEncoderOutputType {};
    Rig rig(sampling({5}, 3));
    auto state = rig.inputs(options());
    GreedyTokenSampler sampler(Float16(0.0f), endToken, options());

    platform::core::CancellationToken cancelled;
    cancelled.cancel();
    auto stopped = rig.decoder.decodeText(rig.encoder, *state, sampler, options(), {}, cancelled);
    ASSERT_FALSE(stopped.hasValue());
    EXPECT_TRUE(murova::isCancellation(stopped.error()));
    EXPECT_TRUE(rig.model->fed().empty());

    auto wrongEncoder = rig.decoder.decodeText(OtherOutput{}, *state, sampler, options());
    ASSERT_FALSE(wrongEncoder.hasValue());
    EXPECT_EQ(whisperError(wrongEncoder.error()).message(), "Input must be MLMultiArray");

    // After unloading, the missing model surfaces as a logits failure.
    rig.decoder.unloadModel();
    auto noModel = rig.decoder.decodeText(rig.encoder, *state, sampler, options());
    ASSERT_FALSE(noModel.hasValue());
    EXPECT_EQ(whisperError(noModel.error()).kind(), WhisperError::Kind::decodingLogitsFailed);
    EXPECT_EQ(whisperError(noModel.error()).message(), "Unable to decode logits");

    // With both the model and the tokenizer gone, the tokenizer error is the one reported.
    rig.decoder.setTokenizer(nullptr);
    auto noTokenizer = rig.decoder.decodeText(rig.encoder, *state, sampler, options());
    ASSERT_FALSE(noTokenizer.hasValue());
    EXPECT_EQ(whisperError(noTokenizer.error()).kind(), WhisperError::Kind::tokenizerUnavailable);
}

// MARK: - Language detection

TEST(TextDecoderLanguage, DetectsALanguageTokenEvenWhenTextIsLikelier) {
    // Token 5 at 20 would win outright, but detection considers only language tokens. German at 3
    // beats English at 1, and the third language token sits at 0, contributing e^0 = 1.
    LogCapture log;
    Rig rig([](int, int) {
        auto values = favour(5, 20.0f);
        values[german] = 3.0f;
        values[english] = 1.0f;
        return values;
    });
    auto state = rig.inputs(std::nullopt);
    GreedyTokenSampler sampler(Float16(0.0f), endToken, options());
    auto result = rig.decoder.detectLanguage(rig.encoder, *state, sampler, options(), Float16(0.0f));
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result->language, "de");
    ASSERT_EQ(result->languageProbs.size(), 1u);
    // Only the detected language's log-probability is kept, taken from a softmax over the three
    // language logits alone.
    EXPECT_NEAR(result->languageProbs.at("de"), 3.0f - std::log(std::exp(3.0f) + std::exp(1.0f) + 1.0f), 1e-3);
    EXPECT_TRUE(result->tokens.empty());
    EXPECT_TRUE(result->text.empty());
    EXPECT_FALSE(result->fallback.has_value());
    EXPECT_EQ(rig.model->fed()[0].token, startOfTranscript);
    EXPECT_EQ(rig.model->fed()[0].cacheLength, 0);
    EXPECT_TRUE(log.contains("Detected language: de"));

    // The filter is kept for the next detection and dropped with the model.
    const auto filter = rig.decoder.languageLogitsFilter();
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(rig.decoder.detectLanguage(rig.encoder, *state, sampler, options(), Float16(0.0f)).hasValue());
    EXPECT_EQ(rig.decoder.languageLogitsFilter(), filter);
    rig.decoder.unloadModel();
    EXPECT_EQ(rig.decoder.languageLogitsFilter(), nullptr);
    auto unloaded = rig.decoder.detectLanguage(rig.encoder, *state, sampler, options(), Float16(0.0f));
    ASSERT_FALSE(unloaded.hasValue());
    EXPECT_EQ(whisperError(unloaded.error()).message(), "Failed to read logits size from model");
}

// The fake tokenizer names the french token's language "xx", which is unsupported. The result says
// English and logs an error, but the probability map keeps "xx".
TEST(TextDecoderLanguage, AnUnsupportedCodeBecomesEnglishWithAnErrorLine) {
    LogCapture log;
    Rig rig([](int, int) { return favour(french); });
    auto state = rig.inputs(std::nullopt);
    GreedyTokenSampler sampler(Float16(0.0f), endToken, options());
    auto result = rig.decoder.detectLanguage(rig.encoder, *state, sampler, options(), Float16(0.0f));
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result->language, "en");
    EXPECT_TRUE(result->languageProbs.contains("xx"));
    EXPECT_FALSE(result->languageProbs.contains("en"));
    EXPECT_TRUE(log.contains("Detected language xx is not supported, defaulting to en"));
}

// At temperature 1 with equal English and German logits, seeded draws over 40 runs reach all three
// language tokens. Token 5 at 20 is never picked, because the language filter excludes it.
TEST(TextDecoderLanguage, AHigherTemperatureDrawsAmongTheLanguageTokens) {
    Rig rig([](int, int) {
        auto values = favour(5, 20.0f);
        values[german] = 1.0f;
        values[english] = 1.0f;
        return values;
    });
    auto state = rig.inputs(std::nullopt);
    std::set<std::string> seen;
    auto random = std::make_shared<murova::SeededRandomNumberSource>(7);
    GreedyTokenSampler sampler(Float16(1.0f), endToken, options(), random);
    for (int i = 0; i < 40; ++i) {
        auto result = rig.decoder.detectLanguage(rig.encoder, *state, sampler, options(), Float16(1.0f));
        ASSERT_TRUE(result.hasValue());
        seen.insert(result->languageProbs.begin()->first);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"en", "de", "xx"}));
}

// Four threads share one decoder and model, but each has its own state, options and sampler.
// Prefix 2 + w makes each window count upward from there to 8.
TEST(TextDecoderLoop, OneDecoderServesConcurrentWindows) {
    // Each window samples the token after the one it was fed, so windows that shared state
    // would see each other's tokens.
    Rig rig([](int, int token) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return favour(token >= 2 && token < 8 ? token + 1 : endToken);
    });
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> results(4);
    for (int w = 0; w < 4; ++w) {
        threads.emplace_back([&, w] {
            auto o = options([&](auto& o) { o.prefixTokens = std::vector<int>{2 + w}; });
            auto state = rig.decoder.prepareDecoderInputs({startOfTranscript}).value();
            ASSERT_TRUE(rig.decoder.prefillDecoderInputs(state, o).hasValue());
            GreedyTokenSampler sampler(Float16(0.0f), endToken, o);
            auto result = rig.decoder.decodeText(rig.encoder, *state, sampler, o);
            ASSERT_TRUE(result.hasValue());
            results[static_cast<std::size_t>(w)] = result->tokens;
        });
    }
    for (auto& t : threads) t.join();
    // Window w expects the plain prompt, its prefix 2 + w, then 3 + w through 8, then the end
    // token. For w = 0 that is 2, 3, 4, 5, 6, 7, 8.
    for (int w = 0; w < 4; ++w) {
        std::vector<int> expected = join(plainPrompt, {2 + w});
        for (int t = 3 + w; t <= 8; ++t) expected.push_back(t);
        expected.push_back(endToken);
        EXPECT_EQ(results[static_cast<std::size_t>(w)], expected) << w;
    }
}
