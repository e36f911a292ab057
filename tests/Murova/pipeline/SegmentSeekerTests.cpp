// Segments and seek points from a window's tokens, and word timings: the warping path,
// duration limits, punctuation merging and the segment updates.
#include "PipelineFixtures.h"

#include "Murova/Constants.h"
#include "Murova/SegmentSeeker.h"

#include <gtest/gtest.h>

using namespace murova;
using namespace pipelinetest;

namespace {

// Each token gets log probability -0.5, and the temperature and compression ratio are fixed. The
// segment tests check that these values are copied into every segment.
DecodingResult window(std::vector<int> tokens, float noSpeechProb = 0, float avgLogProb = -0.2f) {
    DecodingResult result;
    result.tokens = std::move(tokens);
    for (int token : result.tokens) result.tokenLogProbs.push_back({{token, -0.5f}});
    result.noSpeechProb = noSpeechProb;
    result.avgLogProb = avgLogProb;
    result.temperature = 0.2f;
    result.compressionRatio = 1.7f;
    return result;
}

// Tokens and probability are optional, so that the merging and update tests can check how they are
// carried.
WordTiming word(std::string text, float start, float end, std::vector<std::int64_t> tokens = {}, float probability = 0.9f) {
    WordTiming w;
    w.word = std::move(text);
    w.start = start;
    w.end = end;
    w.tokens = std::move(tokens);
    w.probability = probability;
    return w;
}

std::vector<std::string> texts(const std::vector<WordTiming>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.word);
    return out;
}

const FakeTokenizer tokenizer;
// 480000 samples is one 30 s window at 16 kHz.
constexpr std::int64_t windowSize = 480000;

}  // namespace

// A window is skipped only when noSpeechProb is strictly above its threshold and either there is
// no log-probability threshold or avgLogProb is below it. Without a no-speech threshold nothing is
// skipped.
TEST(SegmentSeeking, SilentWindowIsSkippedOnlyWhenBothThresholdsSayItIs) {
    struct Case {
        std::optional<float> noSpeechThreshold;
        std::optional<float> logProbThreshold;
        float noSpeechProb;
        float avgLogProb;
        bool skipped;
    };
    const Case cases[] = {
        {0.6f, -1.0f, 0.7f, -1.2f, true},
        {0.6f, -1.0f, 0.7f, -0.8f, false},  // confident text overrides the no-speech probability
        {0.6f, -1.0f, 0.6f, -1.2f, false},  // not strictly above
        {0.6f, std::nullopt, 0.7f, -0.8f, true},
        {std::nullopt, -1.0f, 0.99f, -3.0f, false},
    };
    SegmentSeeker seeker;
    for (const auto& c : cases) {
        DecodingOptions options;
        options.noSpeechThreshold = c.noSpeechThreshold;
        options.logProbThreshold = c.logProbThreshold;
        const auto [seek, segments] = seeker.findSeekPointAndSegments(window({ts(0), wordA, ts(1), endToken}, c.noSpeechProb, c.avgLogProb),
                                                                      options, 0, 16000, windowSize, 16000, timeBegin,
                                                                      endToken, tokenizer);
        EXPECT_EQ(!segments.has_value(), c.skipped) << c.noSpeechProb << " " << c.avgLogProb;
        if (c.skipped) {
            // A skipped window has no segments, and the seek jumps the whole window: 16000 +
            // 480000 = 496000.
            EXPECT_EQ(seek, 16000 + windowSize);
        }
    }
}

// Times are the window start plus the timestamp. The seek of 32000 is 2 s, so ts(0) maps to 2.0,
// and without any timestamps one segment spans 2 to 32 s. Adjacent equal timestamps such as t2 t2
// split segments.
TEST(SegmentSeeking, SegmentsAreCutAtTimestampPairs) {
    struct Expected {
        float start, end;
        std::vector<std::int64_t> tokens;
    };
    struct Case {
        const char* name;
        std::vector<int> tokens;
        std::int64_t seekAdvance;
        std::vector<Expected> segments;
        bool endedAtLengthLimit = false;
    };
    // ts(4.2) is 21 + int(210 + 0.5) = 231, so the second case ends its segment at 2 + 4.2 = 6.2
    // s.
    const int t0 = ts(0), t2 = ts(2), t4 = ts(4), t42 = ts(4.2);
    const std::vector<Case> cases = {
        {"no timestamps", {wordA, wordB, endToken}, windowSize, {{2.0f, 32.0f, {wordA, wordB, endToken}}}},
        {"no adjacent timestamps", {t0, wordA, t42, endToken}, windowSize, {{2.0f, 6.2f, {t0, wordA, t42, endToken}}}},
        // A closing timestamp and then the end: nothing more is said in this window.
        {"single timestamp ending",
         {t0, wordA, t2, t2, wordB, t4, endToken},
         windowSize,
         {{2.0f, 4.0f, {t0, wordA, t2}}, {4.0f, 6.0f, {t2, wordB, t4}}}},
        // Cut off by the length limit, the window goes back to what it has not decoded.
        {"single timestamp ending at the length limit",
         {t0, wordA, t2, t2, wordB, t4, endToken},
         64000,
         {{2.0f, 4.0f, {t0, wordA, t2}}, {4.0f, 6.0f, {t2, wordB, t4}}},
         true},
        {"unfinished segment at the length limit",
         {t0, wordA, t2, t2, wordB, wordC, endToken},
         32000,
         {{2.0f, 4.0f, {t0, wordA, t2}}},
         true},
        {"unfinished last segment", {t0, wordA, t2, t2, wordB, endToken}, 32000, {{2.0f, 4.0f, {t0, wordA, t2}}}},
        {"no timestamp ending",
         {t0, wordA, t2, t2, wordB, wordC, endToken},
         windowSize,
         {{2.0f, 4.0f, {t0, wordA, t2}}, {4.0f, 4.0f, {t2, wordB, wordC, endToken}}}},
    };
    SegmentSeeker seeker;
    const std::int64_t currentSeek = 32000;  // the window starts at 2 s
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodingResult decoded = window(c.tokens);
        decoded.endedAtLengthLimit = c.endedAtLengthLimit;
        const auto [seek, segments] = seeker.findSeekPointAndSegments(decoded, DecodingOptions(), 5, currentSeek,
                                                                      windowSize, 16000, timeBegin, endToken, tokenizer);
        // When decoding stops at the length limit, the seek moves only to the last closing
        // timestamp. For example, t4 is 4 s, or 64000 samples.
        EXPECT_EQ(seek, currentSeek + c.seekAdvance);
        ASSERT_TRUE(segments);
        ASSERT_EQ(segments->size(), c.segments.size());
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            const auto& s = (*segments)[i];
            // Ids count up from the 5 passed in. Every segment records the window's start seek and
            // has no word timings until addWordTimestamps runs.
            EXPECT_EQ(s.id, 5 + static_cast<std::int64_t>(i));
            EXPECT_EQ(s.seek, currentSeek);
            EXPECT_FLOAT_EQ(s.start, c.segments[i].start);
            EXPECT_FLOAT_EQ(s.end, c.segments[i].end);
            EXPECT_EQ(s.tokens, c.segments[i].tokens);
            EXPECT_EQ(s.tokenLogProbs.size(), s.tokens.size());
            EXPECT_FLOAT_EQ(s.temperature, 0.2f);
            EXPECT_FLOAT_EQ(s.compressionRatio, 1.7f);
            EXPECT_FALSE(s.words);
        }
    }
}

// Segment text is the tokenizer's decode of all its tokens, special names included, unless
// skipSpecialTokens is set.
TEST(SegmentSeeking, SegmentTextDropsSpecialTokensOnlyWhenAsked) {
    SegmentSeeker seeker;
    DecodingOptions options;
    const std::vector<int> tokens{startOfTranscript, ts(0), hello, world, ts(1), endToken};
    auto [seek1, kept] = seeker.findSeekPointAndSegments(window(tokens), options, 0, 0, windowSize, 16000, timeBegin, endToken,
                                                         tokenizer);
    EXPECT_EQ(kept->front().text, "<|startoftranscript|><|0.00|> Hello world<|1.00|><|endoftext|>");
    options.skipSpecialTokens = true;
    auto [seek2, skipped] = seeker.findSeekPointAndSegments(window(tokens), options, 0, 0, windowSize, 16000, timeBegin,
                                                            endToken, tokenizer);
    EXPECT_EQ(skipped->front().text, " Hello world");
}

// A path is two vectors of equal length, the row and the column of each step. It starts at (0, 0)
// and ends at the bottom-right cell.
TEST(WordAlignment, WarpingPathFollowsTheStrongestAttention) {
    SegmentSeeker seeker;
    auto path = [&](platform::ml::Shape shape, std::vector<float> values) {
        return seeker.dynamicTimeWarping(MLMultiArray::fromFloats(shape, platform::ml::DataType::Float16, values)).value();
    };
    EXPECT_EQ(path({1, 1}, {0.5f}), (AlignmentPath{{0}, {0}}));
    EXPECT_EQ(path({1, 2}, {0.5f, 0.5f}), (AlignmentPath{{0, 0}, {0, 1}}));
    // Row 0 attends to frames 0-1, row 1 to frames 2-3.
    EXPECT_EQ(path({2, 4}, {1, 1, 0, 0, 0, 0, 1, 1}), (AlignmentPath{{0, 0, 1, 1, 1}, {0, 1, 1, 2, 3}}));

    // Ties go to the left step.
    EXPECT_EQ(seeker.minCostAndTrace(1, 1, 2, 0), (CostAndTrace{2, 2}));
    EXPECT_EQ(seeker.minCostAndTrace(0, 1, 2, 1), (CostAndTrace{-1, 0}));

    // Only two-dimensional matrices are accepted; a 2x2x2 array is refused with this message.
    EXPECT_EQ(seeker.dynamicTimeWarping(MLMultiArray({2, 2, 2}, platform::ml::DataType::Float16)).error().message(),
              "Invalid alignment matrix shape");
}

TEST(WordAlignment, DurationConstraintsAndSentenceBoundaries) {
    SegmentSeeker seeker;
    auto constraints = seeker.calculateWordDurationConstraints(
        {word("a", 0, 0.1f), word("b", 1, 1.2f), word("c", 2, 2.3f), word("d", 3, 3.4f), word("e", 5, 5)});
    // The durations are 0.1, 0.2, 0.3, 0.4 and 0 for the zero-length "e". The expected 0.3 is the
    // upper middle of the four positive ones, and the max is twice the median.
    EXPECT_NEAR(constraints.median, 0.3f, 1e-6);
    EXPECT_NEAR(constraints.max, 0.6f, 1e-6);
    constraints = seeker.calculateWordDurationConstraints({word("a", 0, 1), word("b", 1, 3)});
    // Durations 1 and 2 would give a larger median, but it is held at 0.7 s, so the max is 1.4 s.
    EXPECT_FLOAT_EQ(constraints.median, 0.7f);
    EXPECT_FLOAT_EQ(constraints.max, 1.4f);
    constraints = seeker.calculateWordDurationConstraints({word("a", 1, 1)});
    // A single zero-length word gives zero for both values.
    EXPECT_EQ(constraints.median, 0.0f);
    EXPECT_EQ(constraints.max, 0.0f);

    const auto truncated = seeker.truncateLongWordsAtSentenceBoundaries(
        {word(" Hi", 0, 1), word(".", 1, 3), word(" World", 3, 5), word(" again", 5, 6.4f)}, 1.4f);
    // The period runs 1 to 3 s, longer than 1.4, so it ends at 1 + 1.4 = 2.4.
    EXPECT_FLOAT_EQ(truncated[1].end, 2.4f);    // the period ends early
    // " World" runs 3 to 5 s after the period, so it starts at 5 - 1.4 = 3.6.
    EXPECT_FLOAT_EQ(truncated[2].start, 3.6f);  // the word after it starts late
    EXPECT_FLOAT_EQ(truncated[3].start, 5.0f);  // exactly the limit is left alone
}

TEST(WordAlignment, PunctuationJoinsItsWord) {
    SegmentSeeker seeker;
    const auto prepend = Constants::defaultPrependPunctuations;
    const auto append = Constants::defaultAppendPunctuations;

    // Appended punctuation joins the word before it, and prepended punctuation joins the word
    // after it. The merged word keeps the timing of the word proper and concatenates the tokens.
    auto merged = seeker.mergePunctuations(
        {word(" Hello", 0, 1, {hello}), word(",", 1, 1.2f, {comma}), word(" world", 1.2f, 2, {world}), word(".", 2, 2.1f, {period})},
        prepend, append);
    ASSERT_EQ(texts(merged), (std::vector<std::string>{" Hello,", " world."}));
    EXPECT_EQ(merged[0].tokens, (std::vector<std::int64_t>{hello, comma}));
    EXPECT_FLOAT_EQ(merged[0].end, 1.0f);
    EXPECT_FLOAT_EQ(merged[1].start, 1.2f);

    merged = seeker.mergePunctuations({word(" (", 0, 1, {openParen}), word("hi", 1, 2, {hi}), word(")", 2, 3, {closeParen})},
                                      prepend, append);
    ASSERT_EQ(texts(merged), (std::vector<std::string>{" (hi)"}));
    // " (hi)" takes its times from "hi", 1 to 2 s, not from the brackets.
    EXPECT_FLOAT_EQ(merged[0].start, 1.0f);
    EXPECT_FLOAT_EQ(merged[0].end, 2.0f);

    // Runs of punctuation keep everything merged before them.
    merged = seeker.mergePunctuations({word(" a", 0, 1), word(".", 1, 2), word("\"", 2, 3), word(" b", 3, 4)}, prepend, append);
    EXPECT_EQ(texts(merged), (std::vector<std::string>{" a.\"", " b"}));
    EXPECT_FLOAT_EQ(merged[0].end, 1.0f);
    merged = seeker.mergePunctuations({word(" \"", 0, 1), word(" (", 1, 2), word("hi", 2, 3)}, prepend, append);
    // Both prepended marks pile onto "hi", so the merged word starts at its 2.0.
    EXPECT_EQ(texts(merged), (std::vector<std::string>{" \" (hi"}));
    EXPECT_FLOAT_EQ(merged[0].start, 2.0f);
}

TEST(WordAlignment, SegmentsFitTheirWords) {
    SegmentSeeker seeker;
    TranscriptionSegment first;
    first.start = 0;
    first.end = 4;
    first.tokens = {ts(0), wordA, wordB, ts(4)};
    TranscriptionSegment second = first;
    second.start = 4;
    second.end = 5;
    second.tokens = {ts(4), wordC, ts(5)};
    const std::vector<WordTiming> words{word(" a", 1.8f, 3.0f, {wordA}, 0.876f), word(" b", 3.0f, 3.2f, {wordB}),
                                        word("<|4.00|>", 3.2f, 3.2f, {ts(4)}), word(" c", 4.1f, 4.6f, {wordC})};
    // The 0.3 and 0.6 are the median and max durations. Words go to segments in token order: " a",
    // " b" and the timestamp cover the first segment's tokens.
    const auto updated = seeker.updateSegmentsWithWordTimings({first, second}, words, 0, 0, 0.3f, 0.6f, tokenizer);
    ASSERT_EQ(updated.size(), 2u);
    ASSERT_EQ(updated[0].words->size(), 2u);
    EXPECT_FLOAT_EQ((*updated[0].words)[0].start, 2.4f);  // a long first word far from the last speech is cut to M
    EXPECT_FLOAT_EQ((*updated[0].words)[0].end, 3.0f);
    // Probability is rounded to two decimals: 0.876 becomes 0.88.
    EXPECT_FLOAT_EQ((*updated[0].words)[0].probability, 0.88f);
    EXPECT_FLOAT_EQ(updated[0].start, 2.4f);
    // Segment times shrink to their words, from the trimmed start of " a" to the end of " b".
    EXPECT_FLOAT_EQ(updated[0].end, 3.2f);
    // The timestamp word carries no text and is dropped; the next segment takes " c".
    ASSERT_EQ(updated[1].words->size(), 1u);
    EXPECT_EQ((*updated[1].words)[0].word, " c");
    EXPECT_FLOAT_EQ(updated[1].start, 4.1f);
    EXPECT_FLOAT_EQ(updated[1].end, 4.6f);
}

TEST(WordAlignment, WordTimestampsFromAlignmentWeights) {
    SegmentSeeker seeker;
    // Tokens and the frame each one attends to (20 ms per frame).
    const std::vector<int> tokens{startOfTranscript, ts(0), hello, comma, world, period, ts(1), endToken};
    // With 20 ms per frame, frame 5 is 0.1 s, 20 is 0.4 s and 25 is 0.5 s.
    const std::vector<int> frames{0, 0, 5, 20, 25, 45, 50, 50};
    // 224 x 1500 is the same shape the fake decoder fills.
    MLMultiArray weights({224, 1500}, platform::ml::DataType::Float16);
    for (std::size_t i = 0; i < frames.size(); ++i) weights.setValue(static_cast<std::int64_t>(i) * 1500 + frames[i], 1.0);

    // A seek of 160000 is 10 s, so every word time below is offset by 10.
    const auto [seek, segments] = seeker.findSeekPointAndSegments(window(tokens), DecodingOptions(), 0, 160000, windowSize,
                                                                  16000, timeBegin, endToken, tokenizer);
    ASSERT_EQ(segments->size(), 1u);
    const auto worded = seeker.addWordTimestamps(*segments, weights, tokenizer, 160000, windowSize,
                                                 Constants::defaultPrependPunctuations,
                                                 Constants::defaultAppendPunctuations, 10.0f, DecodingOptions(), {});
    ASSERT_TRUE(worded.hasValue());
    const auto& words = *worded.value()->front().words;
    ASSERT_EQ(texts(words), (std::vector<std::string>{" Hello,", " world."}));
    // A token's row is entered at the frame the token before it attends to and left at its own.
    EXPECT_NEAR(words[0].start, 10.0f, 1e-4);
    // hello is entered at frame 0 (from ts(0)) and left at frame 5, giving 10.0 to 10.1. The
    // merged comma does not move this end.
    EXPECT_NEAR(words[0].end, 10.1f, 1e-4);
    EXPECT_NEAR(words[1].start, 10.4f, 1e-4);
    // world runs from the comma's frame 20 to its own frame 25, giving 10.4 to 10.5.
    EXPECT_NEAR(words[1].end, 10.5f, 1e-4);
    // Every token has log probability -0.5, so the word probability is near e^-0.5.
    EXPECT_NEAR(words[0].probability, std::exp(-0.5f), 0.01f);
    EXPECT_NEAR(worded.value()->front().start, 10.0f, 1e-4);
    EXPECT_NEAR(worded.value()->front().end, 10.5f, 1e-4);

    // A window of a single word has no word timings and keeps its times.
    const auto [seek2, single] = seeker.findSeekPointAndSegments(window({hello}), DecodingOptions(), 0, 0, windowSize, 16000,
                                                                 timeBegin, endToken, tokenizer);
    const auto alone = seeker.addWordTimestamps(*single, weights, tokenizer, 0, windowSize, "", "", 0, DecodingOptions(), {});
    EXPECT_TRUE(alone.value()->front().words->empty());
    // Without timestamps the lone segment spans the whole window, 0 to 30 s, and keeps that span
    // because there are no words.
    EXPECT_FLOAT_EQ(alone.value()->front().end, 30.0f);

    const auto invalid = seeker.addWordTimestamps(*single, MLMultiArray(), tokenizer, 0, windowSize, "", "", 0,
                                                  DecodingOptions(), {});
    ASSERT_FALSE(invalid.hasValue());
    // An empty alignment array is refused with a WhisperError held in the error variant.
    EXPECT_EQ(std::get<WhisperError>(invalid.error()).message(), "Invalid shape in alignmentWeights");
}
