/*
 * Tests the shared foundation helpers: the language tables and fixed constants, compression ratios
 * of text and of token lists, shifting segment times, formatting segments, matching word prefixes,
 * merging transcription results, and the frame arithmetic of voice activity detection. The
 * detector tests drive the base class through a subclass that returns a fixed decision list. That
 * way chunking and the silence search are checked without analysing any audio. Small helpers build
 * segments and words that set only the fields each test reads.
 */
#include "Murova/Constants.h"
#include "Murova/TextUtilities.h"
#include "Murova/TranscriptionUtilities.h"
#include "Murova/VoiceActivityDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

using namespace murova;

namespace {

TEST(Constants, LanguageTableAndFixedValues) {
    const auto& languages = Constants::languages();
    const auto& codes = Constants::languageCodes();
    // There are more names than codes because several names share one code, as the "zh" and "ro"
    // checks below show.
    EXPECT_EQ(languages.size(), 112u);
    EXPECT_EQ(codes.size(), 100u);
    EXPECT_EQ(languages.at("mandarin"), "zh");
    EXPECT_EQ(languages.at("chinese"), "zh");
    for (const char* name : {"moldavian", "moldovan", "romanian"}) EXPECT_EQ(languages.at(name), "ro");
    EXPECT_EQ(languages.at("haitian creole"), "ht");
    for (const char* code : {"haw", "yue", "jw"}) EXPECT_TRUE(codes.count(code)) << code;
    // The code table holds "jw", so a lookup by the spelling "jv" finds nothing.
    EXPECT_FALSE(codes.count("jv"));

    EXPECT_EQ(trimmingSpecialTokenCharacters("<|de|>"), "de");
    EXPECT_EQ(trimmingSpecialTokenCharacters("<|0.00|>"), "0.00");
    // An empty payload between the delimiters yields an empty string, not leftover delimiter
    // characters.
    EXPECT_EQ(trimmingSpecialTokenCharacters("<||>"), "");
    // Integer division gives 30: the window holds 30 seconds at 16 kHz, and the read frame holds
    // 30 seconds at 44.1 kHz.
    EXPECT_EQ(Constants::defaultWindowSamples / 16000, 30);
    EXPECT_EQ(Constants::defaultAudioReadFrameSize / 44100, 30);
    EXPECT_EQ(Constants::defaultAppendPunctuations.size(), 31u);
    EXPECT_EQ(Constants::defaultPrependPunctuations, "\"'\xE2\x80\x9C\xC2\xA1\xC2\xBF([{-");
}

TEST(CompressionRatio, FixedInputs) {
    // Expected values: uncompressed size over the size of a raw DEFLATE stream at level 5.
    struct Case {
        std::string text;
        float ratio;
    };
    // Empty text is expected to give infinity, not a finite ratio. The last case's 15 is its UTF-8
    // byte count, not its 9 characters, so ratios are measured in bytes.
    const std::vector<Case> cases = {
        {"hello world hello world hello world", 35.0f / 17.0f},
        {"The quick brown fox jumps over the lazy dog.", 44.0f / 45.0f},
        {std::string(), std::numeric_limits<float>::infinity()},
        {"Gr\u00fc\u00dfe, \u4e16\u754c", 15.0f / 18.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(compressionRatio(c.text), c.ratio) << c.text;

    std::string chant;
    // 100 copies of "na " make 300 bytes, expected to compress to 9, a ratio of about 33.
    for (int i = 0; i < 100; ++i) chant += "na ";
    EXPECT_FLOAT_EQ(TextUtilities::compressionRatio(chant), 300.0f / 9.0f);
}

TEST(CompressionRatio, TokensAreMeasuredAsFourBytesEach) {
    std::vector<int> repeated;
    // Each round adds four ids and 50 rounds make 200 tokens; at 4 bytes each that is the 800-byte
    // numerator in both expectations.
    for (int i = 0; i < 50; ++i) repeated.insert(repeated.end(), {50364, 2425, 1002, 50400});
    std::vector<int> distinct(200);
    std::iota(distinct.begin(), distinct.end(), 1000);
    EXPECT_FLOAT_EQ(compressionRatio(repeated), 800.0f / 25.0f);
    EXPECT_FLOAT_EQ(compressionRatio(distinct), 800.0f / 321.0f);
    EXPECT_GT(compressionRatio(repeated), 10 * compressionRatio(distinct));

    // The same ids held as 64-bit values measure the same, so the element type does not change the
    // byte count. A single id that does not fit in 32 bits makes the ratio infinite.
    std::vector<std::int64_t> wide(repeated.begin(), repeated.end());
    EXPECT_FLOAT_EQ(compressionRatio(wide), compressionRatio(repeated));
    wide.push_back(std::int64_t{1} << 40);
    EXPECT_EQ(compressionRatio(wide), std::numeric_limits<float>::infinity());
}

// Builds a segment with only its time span and text set; every other field keeps its default.
TranscriptionSegment makeSegment(float start, float end, std::string text) {
    TranscriptionSegment s;
    s.start = start;
    s.end = end;
    s.text = std::move(text);
    return s;
}

// Builds a word with the given text, no tokens, and start and end of 0.
WordTiming w(std::string text) {
    return WordTiming{std::move(text), {}, 0, 0, 1};
}

std::vector<std::string> texts(const std::vector<WordTiming>& words) {
    std::vector<std::string> out;
    for (const auto& word : words) out.push_back(word.word);
    return out;
}

TEST(TranscriptionUtilities, UpdateSegmentTimings) {
    TranscriptionSegment s = makeSegment(0.4f, 2.0f, " hi");
    s.words = std::vector<WordTiming>{WordTiming{" hi", {1}, 0.4f, 0.9f, 0.5f}};
    // Shifting by 1.5 s adds 1.5 to start, end and each word's times, and sets seek to 1.5 × 16000
    // = 24000 samples. A segment without words stays without them.
    auto shifted = updateSegmentTimings(s, 1.5f);
    EXPECT_EQ(shifted.seek, 24000);
    EXPECT_FLOAT_EQ(shifted.start, 1.9f);
    EXPECT_FLOAT_EQ(shifted.end, 3.5f);
    EXPECT_FLOAT_EQ((*shifted.words)[0].start, 1.9f);
    EXPECT_FLOAT_EQ((*shifted.words)[0].end, 2.4f);
    EXPECT_EQ(shifted.text, " hi");
    EXPECT_FALSE(updateSegmentTimings(makeSegment(0, 1, "x"), 1.5f).words);

    // An offset that cannot be a sample index leaves seek alone instead of wrapping.
    TranscriptionSegment late = makeSegment(0, 1, "x");
    late.seek = 7;
    EXPECT_EQ(updateSegmentTimings(late, std::nanf("")).seek, 7);
    EXPECT_EQ(updateSegmentTimings(late, 1e30f).seek, 7);
    late.seek = std::numeric_limits<std::int64_t>::max() - 1;
    EXPECT_EQ(updateSegmentTimings(late, 1.0f).seek, std::numeric_limits<std::int64_t>::max());
}

TEST(TranscriptionUtilities, FormatSegments) {
    std::vector<TranscriptionSegment> segments = {makeSegment(1.5f, 2.25f, " Hello")};
    // With timestamps, the span is printed with two decimals followed by a space, and the text
    // keeps its own leading space, which gives two spaces before "Hello".
    EXPECT_EQ(formatSegments(segments, true), std::vector<std::string>{"[1.50 --> 2.25]  Hello"});
    EXPECT_EQ(formatSegments(segments, false), std::vector<std::string>{" Hello"});
}

TEST(TranscriptionUtilities, CommonPrefixAndDifferentSuffix) {
    // Words are compared after normalization, so "Hello," matches " hello" and " world" matches
    // "World!". The returned prefix holds b's words, and the suffix is the rest of b after that
    // prefix.
    std::vector<WordTiming> a = {w("Hello,"), w(" world"), w(" again")};
    std::vector<WordTiming> b = {w(" hello"), w("World!"), w(" there")};
    EXPECT_EQ(texts(findLongestCommonPrefix(a, b)), (std::vector<std::string>{" hello", "World!"}));
    EXPECT_EQ(texts(findLongestDifferentSuffix(a, b)), std::vector<std::string>{" there"});

    std::vector<WordTiming> other = {w("goodbye"), w("world")};
    // When nothing matches, the whole of b, all three words, is the different suffix.
    EXPECT_TRUE(findLongestCommonPrefix(other, b).empty());
    EXPECT_EQ(findLongestDifferentSuffix(other, b).size(), 3u);
    EXPECT_TRUE(findLongestCommonPrefix(a, {}).empty());
    EXPECT_TRUE(findLongestDifferentSuffix(a, {}).empty());

    // Normalization makes the hyphen and the double space compare equal, so the two count as one
    // matching word.
    EXPECT_EQ(findLongestCommonPrefix({w("well-known")}, {w(" well  known")}).size(), 1u);
    EXPECT_EQ(TranscriptionUtilities::normalizedWord(" \u00ABCaf\u00C9\u00BB... "), "caf\u00e9");
}

// Builds a shared result with segmentCount one-second segments, language "de", 3 s of input audio
// and one fallback. The first token comes 0.5 s after start, and modelLoading equals start.
std::shared_ptr<TranscriptionResult> result(std::string text, int segmentCount, double start, double full) {
    std::vector<TranscriptionSegment> segments;
    for (int i = 0; i < segmentCount; ++i) segments.push_back(makeSegment(float(i), float(i + 1), "s"));
    TranscriptionTimings t;
    t.pipelineStart = start;
    t.firstTokenTime = start + 0.5;
    t.fullPipeline = full;
    t.modelLoading = start;
    t.totalDecodingFallbacks = 1;
    t.inputAudioSeconds = 3;
    return std::make_shared<TranscriptionResult>(std::move(text), std::move(segments), "de", t, 5.0f);
}

TEST(TranscriptionUtilities, MergeResults) {
    // The null entry is skipped, and the language comes from the results.
    auto merged = mergeTranscriptionResults({result("one", 2, 10, 5), nullptr, result("two", 3, 10, 5)}, std::nullopt);
    EXPECT_EQ(merged->text(), "one  two");
    EXPECT_EQ(merged->language(), "de");
    EXPECT_FALSE(merged->seekTime());
    std::vector<std::int64_t> ids;
    for (const auto& s : merged->segments()) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 1, 1, 2, 3}));
    TranscriptionTimings t = merged->timings();
    EXPECT_EQ(t.fullPipeline, 5);  // side by side: the overlap counts once
    EXPECT_EQ(t.pipelineStart, 10);
    // Both runs start at 10, so start and first-token time stay 10 and 10.5, while fallbacks and
    // audio seconds add up: 1 + 1 and 3 + 3.
    EXPECT_EQ(t.firstTokenTime, 10.5);
    EXPECT_EQ(t.totalDecodingFallbacks, 2);
    EXPECT_EQ(t.inputAudioSeconds, 6);

    // Runs starting at 10 and 20 do not overlap, so their 5 s each add up to 10. modelLoading
    // takes the larger value, 20, not the sum 30.
    auto sequential = mergeTranscriptionResults({result("a", 0, 10, 5), result("b", 0, 20, 5)}, std::nullopt);
    EXPECT_EQ(sequential->timings().fullPipeline, 10);
    EXPECT_EQ(sequential->timings().modelLoading, 20);

    // When confirmed words are given, the merged text is built from them alone. An empty word list
    // gives empty text even though the result's text is "a".
    auto confirmed = mergeTranscriptionResults({result("a", 1, 0, 1)}, std::vector<WordTiming>{w(" Hi"), w(" there")});
    EXPECT_EQ(confirmed->text(), " Hi there");
    EXPECT_EQ(mergeTranscriptionResults({result("a", 1, 0, 1)}, std::vector<WordTiming>{})->text(), "");

    // With no results the merge still returns a result: empty text, no segments, language "en" and
    // zero timings.
    auto empty = mergeTranscriptionResults({}, std::nullopt);
    EXPECT_EQ(empty->text(), "");
    EXPECT_TRUE(empty->segments().empty());
    EXPECT_EQ(empty->language(), "en");
    TranscriptionTimings zero = empty->timings();
    EXPECT_EQ(zero.pipelineStart, 0);
    EXPECT_EQ(zero.firstTokenTime, 0);
    EXPECT_EQ(zero.inputAudioSeconds, 0);
    EXPECT_EQ(zero.fullPipeline, 0);
}

// Decides from a fixed list, whatever the samples.
class ScriptedDetector : public VoiceActivityDetector {
public:
    // At 16000 Hz, a frame length of 1600 makes each decision cover 0.1 s.
    ScriptedDetector(std::int64_t frameLength, std::vector<bool> decisions)
        : VoiceActivityDetector(16000, frameLength, 0), decisions_(std::move(decisions)) {}
    // Ignores the samples and returns the scripted list, so chunks depend only on the decisions
    // and the sample count.
    std::vector<bool> voiceActivity(std::span<const float>) const override { return decisions_; }

private:
    std::vector<bool> decisions_;
};

TEST(VoiceActivityDetector, ActiveChunks) {
    struct Case {
        std::size_t samples;
        std::vector<bool> decisions;
        std::vector<IndexRange> chunks;
    };
    // Each decision covers 1600 samples, and consecutive active frames join into one chunk. In the
    // second case the last active frame would end at 4800, but the chunk stops at the 4000 samples
    // given.
    const std::vector<Case> cases = {
        {4000, {true, true, false}, {{0, 3200}}},
        {4000, {false, true, true}, {{1600, 4000}}},
        {8000, {true, false, true, true, false}, {{0, 1600}, {3200, 6400}}},
        {8000, {false, false}, {}},
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        ScriptedDetector detector(1600, c.decisions);
        std::vector<float> samples(c.samples, 0.0f);
        EXPECT_EQ(detector.calculateActiveChunks(samples), c.chunks) << c.decisions.size();
        // The async path must succeed and hand back the same decisions as the synchronous call.
        auto async = detector.voiceActivityAsync(samples);
        ASSERT_TRUE(async.hasValue());
        EXPECT_EQ(async.value(), c.decisions);
    }
}

TEST(VoiceActivityDetector, FrameArithmeticAndLongestSilence) {
    ScriptedDetector detector(1600, {});
    // Frame 10 starts at 10 × 1600 = 16000 samples, which is 1.0 s at 16 kHz; frame 3 starts at
    // 4800 samples, which is 0.3 s.
    EXPECT_EQ(detector.voiceActivityIndexToAudioSampleIndex(10), 16000);
    EXPECT_FLOAT_EQ(detector.voiceActivityIndexToSeconds(10), 1.0f);
    EXPECT_FLOAT_EQ(detector.voiceActivityIndexToSeconds(3), 0.3f);

    // The result is the half-open frame range of the longest run of false. Equal runs at 1–3 and
    // 4–6 give the first one, and a run that reaches the end ends at the list size. No silent
    // frame, or an empty list, gives no range.
    EXPECT_EQ(detector.findLongestSilence({true, false, false, true, false, false}), (IndexRange{1, 3}));
    EXPECT_EQ(detector.findLongestSilence({false, false}), (IndexRange{0, 2}));
    EXPECT_EQ(detector.findLongestSilence({false, true, false, false, false}), (IndexRange{2, 5}));
    EXPECT_FALSE(detector.findLongestSilence({true, true}));
    EXPECT_FALSE(detector.findLongestSilence({}));
}

}  // namespace
