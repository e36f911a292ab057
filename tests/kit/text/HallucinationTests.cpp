/*
 * Checks the hallucination filtering chain. HallucinationMatcher normalises text and tests it
 * against known invented phrases; where a phrase may sit in the text depends on its length.
 * SegmentFilter combines each segment's no-speech probability and average log-probability with
 * phrase coverage to drop segments, and joins the ones it keeps. HallucinationFilter adds phrases
 * from a JSON file to the built-in set. ConsoleCapture routes log lines into a vector so the exact
 * messages can be compared.
 */
#include "TempDir.h"
#include "kit/HallucinationFilter.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Json.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using kit::ConfidenceThresholds;
using kit::HallucinationFilter;
using kit::HallucinationMatcher;
using kit::SegmentFilter;
using kit::TranscriptSegment;

namespace {

// The destructor clears the sink rather than restoring an earlier one, so captures must not
// overlap. The tests below give each capture its own block.
class ConsoleCapture {
public:
    ConsoleCapture() {
        platform::core::Log::setSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~ConsoleCapture() { platform::core::Log::setSink(nullptr); }
    std::vector<std::string> lines;
};

// Built once on first use and shared by every test. It holds only the built-in phrases, 60 of them
// according to the loading test.
const HallucinationMatcher& builtInMatcher() {
    static const HallucinationMatcher matcher(HallucinationFilter::builtInPhrases());
    return matcher;
}

}  // namespace

// Normalising removes special tokens, trims, lower-cases, and merges a letter with a following
// combining accent into one character. Only tokens with non-empty content and no inner bar are
// removed, so <||> and <|x|y|> stay.
TEST(HallucinationMatcher, NormalizeAndTokens) {
    EXPECT_EQ(HallucinationMatcher::normalize("  <|endoftext|> Thanks For WATCHING! <|en|>\n"), "thanks for watching!");
    EXPECT_EQ(HallucinationMatcher::normalize("Cafe\u0301"), "caf\u00E9");
    EXPECT_EQ(HallucinationMatcher::removeSpecialTokens("<|0.00|> Hello <|5.00|>"), "Hello");
    EXPECT_EQ(HallucinationMatcher::removeSpecialTokens("a <||> b <|x|y|>"), "a <||> b <|x|y|>");
}

// Empty text and text that is only a special token count as invented. So does bracketed or
// parenthesised text such as [Music]. "goodbyes" at the start does not count as goodbye.
TEST(HallucinationMatcher, InventedPhrasesVersusRealSpeech) {
    const auto& m = builtInMatcher();
    struct Case {
        std::string text;
        bool hallucination;
    };
    const Case cases[] = {
        {"Thanks for watching!", true},
        {"goodbye, everyone", true},             // 7 characters: at the start
        {"well, goodbye everyone", false},       // ... but not in the middle
        {"we said goodbye", true},               // ... or at the end
        {"goodbyes are hard", false},
        {"So, thank you for watching, folks and friends", true},  // 22 characters: anywhere at word boundaries
        {"thank you for watchingness", false},
        {"[Music]", true},
        {"(applause)", true},
        {"", true},
        {"<|endoftext|>", true},
        {"Субтитры", true},
        {"шум", true},                           // three characters: only the whole text
        {"шумно было", false},
        {"The music was great at the concert", false},
        {"Please subscribe to the newsletter before Friday", true},  // "please subscribe" at the start
        {"I asked them to please subscribe me", true},               // 16 characters: anywhere at word boundaries
    };
    for (const auto& c : cases) EXPECT_EQ(m.isHallucination(c.text), c.hallucination) << c.text;
}

// Coverage is the length of the longest matching phrase divided by the length of the normalised
// text. "thanks for watching" covers 19 of 20 characters, and the 22-character phrase in a
// 100-character text gives 0.22. Bracketed text counts as fully covered.
TEST(HallucinationMatcher, Coverage) {
    const auto& m = builtInMatcher();
    EXPECT_DOUBLE_EQ(m.hallucinationCoverage("Thanks for watching!"), 19.0 / 20.0);
    EXPECT_DOUBLE_EQ(m.hallucinationCoverage("[Music]"), 1.0);
    EXPECT_DOUBLE_EQ(m.hallucinationCoverage("(applause)"), 1.0);
    EXPECT_DOUBLE_EQ(m.hallucinationCoverage("nothing to see"), 0.0);
    // The longest matching phrase counts: "music playing" beats "music".
    EXPECT_DOUBLE_EQ(m.hallucinationCoverage("music playing now"), 13.0 / 17.0);

    const std::string phrase = "thank you for watching";
    const std::string long100 = std::string(38, 'x') + " " + phrase + " " + std::string(38, 'y');
    ASSERT_EQ(long100.size(), 100u);
    EXPECT_DOUBLE_EQ(m.hallucinationCoverage(long100), 0.22);
    const std::string short30b = "so, " + phrase + " now";
    EXPECT_NEAR(m.hallucinationCoverage(short30b), 22.0 / 30.0, 1e-12);

    // The single-text filter empties a text whose coverage is high enough. 22 of 30, about 0.73,
    // is dropped, while 0.22 is returned unchanged.
    SegmentFilter filter(m, ConfidenceThresholds::local);
    EXPECT_EQ(filter.filter(long100), long100);
    EXPECT_EQ(filter.filter(short30b), "");
    // Dominance: too long for any phrase to cover 60 %.
    EXPECT_FALSE(m.isPhraseDominant(HallucinationMatcher::normalize(long100), 0.6));
    EXPECT_TRUE(m.isPhraseDominant("", 0.6));
    EXPECT_TRUE(m.isPhraseDominant("[noise]", 0.6));
}

TEST(SegmentFilter, DropRules) {
    const SegmentFilter local(builtInMatcher(), ConfidenceThresholds::local);
    const SegmentFilter cloud(builtInMatcher(), ConfidenceThresholds::cloud);
    auto disabledThresholds = ConfidenceThresholds::local;
    disabledThresholds.enabled = false;
    const SegmentFilter disabled(builtInMatcher(), disabledThresholds);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const SegmentFilter* filter;
        TranscriptSegment segment;
        bool drop;
        const char* why;
    };
    const Case cases[] = {
        {&local, {"Real words here", 0.81f, 0.0f}, true, "above the absolute no-speech line"},
        {&cloud, {"Real words here", 0.81f, 0.0f}, true, "above the absolute no-speech line"},
        {&local, {"Real words here", 0.8f, -0.1f}, false, "exactly at the line goes on"},
        {&local, {"<|endoftext|>", 0.0f, 0.0f}, true, "only a special token"},
        {&local, {"Thanks for watching!", 0.5f, -0.1f}, true, "conditional no-speech with a phrase"},
        {&local, {"Real words here", 0.5f, -0.1f}, false, "conditional no-speech without a phrase"},
        {&local, {"Real words here", 0.0f, -1.2f}, true, "low confidence"},
        {&local, {"Thanks for watching!", 0.0f, -0.4f}, false, "high confidence keeps a phrase"},
        {&local, {"Thanks for watching!", 0.0f, -0.7f}, true, "middle confidence, phrase-dominated"},
        {&local, {"Real words here", 0.0f, -0.7f}, false, "middle confidence, real speech"},
        {&cloud, {"Real words here", 0.0f, -3.0f}, false, "the cloud preset has no log-probability rules"},
        {&cloud, {"Thanks for watching!", 0.0f, -0.1f}, true, "the cloud drops phrase-dominated text"},
        {&disabled, {"<|endoftext|>", 0.99f, -5.0f}, false, "disabled"},
        {&local, {"Real words here", nan, nan}, false, "not-a-number compares false"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.filter->shouldDrop(c.segment), c.drop) << c.why;
}

// No-speech probability prints with two decimals and log-probability with three. The first message
// quotes the text as given, the next three quote its normalised form, and the final combined check
// quotes the original text.
TEST(SegmentFilter, ConsoleLines) {
    const SegmentFilter local(builtInMatcher(), ConfidenceThresholds::local);
    ConsoleCapture console;
    local.shouldDrop({"  Loud NOISE  ", 0.91f, 0.0f});
    local.shouldDrop({"Thanks for watching!", 0.5f, 0.0f});
    local.shouldDrop({"Low one", 0.0f, -1.25f});
    local.shouldDrop({"Thanks for watching!", 0.0f, -0.75f});
    local.filter(std::string_view("Thanks for watching!"));
    EXPECT_EQ(console.lines, (std::vector<std::string>{
                                 "🔇 Dropping segment (noSpeechProb: 0.91): \"  Loud NOISE  \"",
                                 "🔇 Dropping hallucination (noSpeechProb: 0.50): \"thanks for watching!\"",
                                 "🔇 Dropping low-confidence segment (avgLogprob: -1.250): \"low one\"",
                                 "🔇 Filtering low-confidence hallucination (avgLogprob: -0.750): \"thanks for watching!\"",
                                 "🔇 Filtering final combined hallucination: \"Thanks for watching!\"",
                             }));
}

// Each segment loses its special tokens and surrounding spaces, empty results are skipped, and the
// rest are joined with one space. The third segment keeps World after its token, and the last goes
// for its 0.9 no-speech probability. With thresholds off the text is only trimmed.
TEST(SegmentFilter, JoinsKeptSegments) {
    const SegmentFilter local(builtInMatcher(), ConfidenceThresholds::local);
    EXPECT_EQ(local.filter(std::vector<TranscriptSegment>{}), "");
    EXPECT_EQ(local.filter(std::vector<TranscriptSegment>{{" hello ", 0.0f, -0.1f},
                                                          {"<|0.00|>", 0.0f, -0.1f},
                                                          {"<|en|>World", 0.0f, -0.1f},
                                                          {"Thanks for watching!", 0.9f, -0.1f}}),
              "hello World");
    auto off = ConfidenceThresholds::local;
    off.enabled = false;
    EXPECT_EQ(SegmentFilter(builtInMatcher(), off).filter(std::string_view("  Thanks for watching! ")),
              "Thanks for watching!");
}

// Without a path the filter warns and keeps the 60 built-in phrases. Three file entries add one
// phrase, because goodbye is already built in and the new phrase is repeated. A non-array, a
// non-string element, or text that is not JSON logs a warning starting with the prefix and leaves
// 60 phrases.
TEST(HallucinationFilter, LoadsTheResourceFile) {
    kittest::TempDir tmp;
    {
        ConsoleCapture console;
        HallucinationFilter filter(std::nullopt);
        EXPECT_EQ(filter.matcher().phraseCount(), 60u);
        EXPECT_EQ(console.lines, (std::vector<std::string>{"⚠️ hallucination-phrases.json not found in bundle",
                                                           "📋 HallucinationFilter loaded: 60 phrases (0 dataset + 60 hardcoded)"}));
    }
    {
        const auto file = tmp.path() / "phrases.json";
        ASSERT_TRUE(platform::core::writeFileAtomically(file, R"(["goodbye","a brand new phrase","a brand new phrase"])"));
        ConsoleCapture console;
        HallucinationFilter filter(file);
        EXPECT_EQ(filter.matcher().phraseCount(), 61u);
        EXPECT_TRUE(filter.matcher().isHallucination("A brand new phrase."));
        EXPECT_EQ(console.lines.back(), "📋 HallucinationFilter loaded: 61 phrases (1 dataset + 60 hardcoded)");
    }
    for (const std::string bad : {R"({"a":1})", R"(["ok", 3])", "nope"}) {
        const auto file = tmp.path() / "bad.json";
        ASSERT_TRUE(platform::core::writeFileAtomically(file, bad));
        ConsoleCapture console;
        HallucinationFilter filter(file);
        EXPECT_EQ(filter.matcher().phraseCount(), 60u) << bad;
        ASSERT_EQ(console.lines.size(), 2u);
        // rfind with a start of 0 checks only whether the line begins with the prefix.
        EXPECT_EQ(console.lines[0].rfind("⚠️ Failed to load hallucination phrases: ", 0), 0u);
    }
}

// Every shipped phrase must already be in normalised form, so normalize leaves it unchanged, and
// the file must add to the 60 built-ins. Ordinary sentences that share words with phrases pass the
// local final filter intact, while whole invented phrases come back empty.
TEST(HallucinationFilter, ShippedPhrasesAreNormalizedAndSpareRealSpeech) {
    const std::filesystem::path file =
        std::filesystem::path(ZEDUV_SOURCE_DIR) / "resources/Davov_Oziro.bundle/hallucination-phrases.json";
    ConsoleCapture console;
    HallucinationFilter filter(file);
    // On a load failure the first captured line is the warning, which becomes the assertion
    // message.
    ASSERT_GT(filter.matcher().phraseCount(), 60u) << console.lines.front();
    auto json = platform::core::JsonText::parse(*platform::core::readFile(file));
    for (const auto& phrase : *json)
        EXPECT_EQ(HallucinationMatcher::normalize(phrase.get<std::string>()), phrase.get<std::string>());
    // Ordinary dictation that shares words with invented phrases survives the final check.
    for (const std::string speech :
         {"Thank you, that works for me.", "Please subscribe me to the weekly report.", "Music theory class is at noon.",
          "Спасибо, я посмотрю это вечером.", "See you next time we meet in Berlin, and bring the slides."})
        EXPECT_EQ(filter.local().filter(std::string_view(speech)), speech);
    for (const std::string invented : {"Thanks for watching!", "Subtitles by the Amara.org community",
                                       "Продолжение следует...", "ご視聴ありがとうございました"})
        EXPECT_EQ(filter.local().filter(std::string_view(invented)), "") << invented;
}
