/*
 * Tests for the four logits filters over the fixtures' 30-token vocabulary. Each test builds
 * Float16 logits with logits(), runs filterLogits against a token list and compares the ids left
 * at negative infinity with the expected ones. The timestamp tests also cover the rule that forces
 * a timestamp when timestamps together outweigh the best other token, and the logged reasons when
 * that check cannot run.
 */
#include "DecodingFixtures.h"
#include "Murova/LogitsFilters.h"

#include <gtest/gtest.h>

using namespace decodingtest;
using murova::LanguageLogitsFilter;
using murova::SuppressBlankFilter;
using murova::SuppressTokensFilter;
using murova::TimestampRulesFilter;

TEST(SuppressTokensFilter, SuppressesItsIdsOnEveryCallAndSkipsIdsOutsideTheLogits) {
    struct Case {
        std::vector<int> ids;
        std::vector<int> expected;
    };
    // Duplicates are suppressed once, and -1, 30 and 1000000 lie outside the 30 logits, so only 2
    // remains.
    for (const auto& c : {Case{{}, {}}, Case{{3, 5, 3}, {3, 5}}, Case{{-1, 2, vocabularySize, 1000000}, {2}}}) {
        SuppressTokensFilter filter(c.ids);
        auto array = logits({});
        auto out = filter.filterLogits(array, {startOfTranscript});
        // The filter writes into the array it was given rather than a copy.
        EXPECT_TRUE(out.sharesStorage(array));
        EXPECT_EQ(suppressed(out), c.expected);
    }
}

TEST(SuppressBlankFilter, SuppressesSpaceAndEndOnlyAtTheSampleBegin) {
    SuppressBlankFilter filter(specialTokens(), 4);
    // With a sample begin of 4, only a list of exactly 4 tokens suppresses the space (1) and the
    // end token; lengths 3 and 5 leave everything.
    for (std::size_t n : {3u, 4u, 5u}) {
        auto out = filter.filterLogits(logits({}), std::vector<int>(n, 2));
        EXPECT_EQ(suppressed(out), n == 4 ? std::vector<int>({1, endToken}) : std::vector<int>{}) << n;
    }
}

TEST(LanguageLogitsFilter, LeavesOnlyLanguageTokensForAnyTokenList) {
    LanguageLogitsFilter filter({english, german, french}, vocabularySize, 0);
    for (const auto& tokens : {std::vector<int>{}, std::vector<int>{startOfTranscript}, range(0, 5)}) {
        // Even with token 3 boosted to 9, everything but ids 12, 13 and 14 is suppressed.
        auto out = filter.filterLogits(logits({{3, 9.0f}}), tokens);
        auto allowed = range(0, vocabularySize);
        std::erase_if(allowed, [&](int id) { return id == english || id == german || id == french; });
        EXPECT_EQ(suppressed(out), allowed);
    }
}

namespace {

// A prompt with a previous-text prompt in front: the task token is the sixth entry.
const std::vector<int> promptWithPrevious{startOfPrevious, 3, 4, startOfTranscript, english, transcribe, timeBegin};

}  // namespace

// Sampled tokens start at sampleBegin. Two timestamps in a row forbid every timestamp (19 to 29).
// A trailing timestamp after text forbids text (0 to 9) and the timestamps 19 to 21, below tb + 3.
// Text after tb + 5 forbids timestamps 19 to 24.
TEST(TimestampRulesFilter, AppliesTheTimestampRulesToTheSampledPart) {
    const int tb = timeBegin;
    struct Case {
        const char* name;
        bool multilingual;
        int sampleBegin;
        std::vector<int> tokens;
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        {"English-only, nothing sampled yet", false, 4, {startOfTranscript, 2, 3, tb}, {noTimestamps}},
        {"fewer tokens than the sample begin", false, 4, {startOfTranscript, tb}, {}},
        {"two timestamps in a row", true, 4, join(plainPrompt, {tb + 2, tb + 2}),
         join({noTimestamps}, range(tb, vocabularySize))},
        {"one timestamp after text", true, 4, join(plainPrompt, {tb + 1, 5, tb + 3}),
         join(join(range(0, endToken), {noTimestamps}), range(tb, tb + 3))},
        {"text after a timestamp", true, 4, join(plainPrompt, {tb + 5, 5}), join({noTimestamps}, range(tb, tb + 6))},
        {"multilingual without a task token", true, 0, {startOfTranscript, english, 5, 6}, {}},
        // The task token sits beyond the third entry: the rules still find the sampled part.
        {"previous-text prompt", true, 7, join(promptWithPrevious, {5, tb + 3}),
         join(join(range(0, endToken), {noTimestamps}), range(tb, tb + 3))},
        {"previous-text prompt, nothing sampled", true, 7, promptWithPrevious, {noTimestamps}},
    };
    for (const auto& c : cases) {
        TimestampRulesFilter filter(specialTokens(), c.sampleBegin, std::nullopt, c.multilingual);
        // Text and the end token dominate, so no timestamp is forced.
        auto out = filter.filterLogits(logits({{5, 8.0f}, {endToken, 8.0f}}), c.tokens);
        auto got = suppressed(out);
        auto expected = c.expected;
        // suppressed returns ids in ascending order, while the cases list them in any order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST(TimestampRulesFilter, ForcesATimestampWhenTimestampsTogetherOutweighTheBestOtherToken) {
    TimestampRulesFilter filter(specialTokens(), 4, std::nullopt, false);
    // Each timestamp is less likely than token 5, but the eleven of them together are not.
    auto out = filter.filterLogits(logits({{5, 3.0f}}, 1.0f), {startOfTranscript, 2, 3, timeBegin});
    EXPECT_EQ(suppressed(out), join(range(0, timeBegin), {}));

    // With token 5 at 6.0, the timestamps' 3.40 loses, so only noTimestamps is suppressed.
    auto balanced = filter.filterLogits(logits({{5, 6.0f}}, 1.0f), {startOfTranscript, 2, 3, timeBegin});
    EXPECT_EQ(suppressed(balanced), std::vector<int>{noTimestamps});
}

TEST(TimestampRulesFilter, UnreadableLogitsForceNothingAndSayWhy) {
    LogCapture log;
    // Float32 logits with timestamps starting at 2 make the log-probability step fail.
    auto floatLogits = platform::ml::MultiArray::fromFloats({1, 1, 4}, platform::ml::DataType::Float32, {0, 0, 9, 9});
    EXPECT_FALSE(TimestampRulesFilter::sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(floatLogits, 2));
    EXPECT_TRUE(log.contains("Cannot create `logprobsInputDescriptor`"));
    // A timestamp begin of 30 in a 30-entry array leaves no timestamps, so the log-sum-exp step
    // fails.
    EXPECT_FALSE(TimestampRulesFilter::sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(logits({}), vocabularySize));
    EXPECT_TRUE(log.contains("Cannot create `logSumExpInputDescriptor`"));
}
