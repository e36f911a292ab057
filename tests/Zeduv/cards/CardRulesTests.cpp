// The widget-free rules of the history cards: chips and their fitting, the text variant, the
// fade, the waveform's bars and seeking, time texts, the trash's days left and the word diff.
#include "kit/HistoryCardIndicator.h"
#include "kit/HistoryCardText.h"
#include "kit/MetaRowLayout.h"
#include "kit/PlaybackTimeText.h"
#include "kit/RetentionPeriod.h"
#include "kit/TrashStatus.h"
#include "kit/WaveformBars.h"
#include "kit/WordDiff.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace kit;
using Indicator = HistoryCardIndicator;

namespace {

// Only id, text and engine are set. rawText and the formatting flags keep their defaults, so in
// the engine table only the engine varies.
TranscriptionEntry entryWith(std::optional<std::string> engine) {
    TranscriptionEntry e;
    e.id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    e.text = "Hello world.";
    e.engine = std::move(engine);
    return e;
}

}  // namespace

// An empty engine and a missing engine both give no chip. "cloud" followed by the escaped
// separator bytes gives the fallback chip carrying whatever follows, which may be an empty model.
TEST(CardIndicators, EngineTextGivesTheEngineChip) {
    const struct {
        std::optional<std::string> engine;
        std::optional<Indicator> expected;
    } cases[] = {
        {"cloud\xE2\x86\x92" "base", Indicator::engineFallback("base")},
        {"cloud", Indicator::engineCloud()},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"medium", Indicator::engineOnDevice("medium")},
        {"cloud\xE2\x86\x92", Indicator::engineFallback("")},
    };
    // Each engine alone yields at most one chip. When the engine is absent, the failure message
    // prints "(none)" instead of dereferencing it.
    for (const auto& c : cases) {
        const auto list = Indicator::resolve(entryWith(c.engine), std::nullopt);
        if (!c.expected) {
            EXPECT_TRUE(list.empty()) << c.engine.value_or("(none)");
        } else {
            ASSERT_EQ(list.size(), 1u) << *c.engine;
            EXPECT_EQ(list[0], *c.expected) << *c.engine;
        }
    }
}

// The order resolve produces is shown here: engine chip, then incomplete, then the AI chip, then
// the folder. When formatting failed, an entry that has both model and style gets aiFailed rather
// than aiStyle.
TEST(CardIndicators, AIChipAndFolderAndIncomplete) {
    auto e = entryWith("base");
    e.formattingFailed = true;
    e.formattedByModel = "m";
    e.formattedByStyle = "Email";
    EXPECT_EQ(Indicator::resolve(e, std::nullopt),
              (std::vector<Indicator>{Indicator::engineOnDevice("base"), Indicator::aiFailed()}));

    // A style with no model and no engine yields an empty list, so a style name alone raises no AI
    // chip.
    auto styleOnly = entryWith(std::nullopt);
    styleOnly.formattedByStyle = "Email";
    EXPECT_TRUE(Indicator::resolve(styleOnly, std::nullopt).empty());

    auto styled = entryWith("cloud");
    styled.formattedByModel = "gpt";
    styled.incomplete = true;
    // The entry has no formattedByStyle, so the AI chip carries nullopt for the style and "gpt"
    // for the model.
    EXPECT_EQ(Indicator::resolve(styled, FolderBadge{"Work", 30}),
              (std::vector<Indicator>{Indicator::engineCloud(), Indicator::incomplete(), Indicator::aiStyle(std::nullopt, "gpt"),
                                      Indicator::folder("Work", 30)}));
    // A recording not transcribed at all says so in place of the incomplete warning.
    auto failed = entryWith(std::nullopt);
    failed.incomplete = true;
    failed.transcriptionFailed = true;
    // With transcriptionFailed set, notTranscribed is the only chip even though incomplete is also
    // true.
    EXPECT_EQ(Indicator::resolve(failed, std::nullopt), std::vector<Indicator>{Indicator::notTranscribed()});
    // debugDescription prints a missing style as nil. The view tests compare chip kinds through
    // these strings.
    EXPECT_EQ(Indicator::aiStyle(std::nullopt, "gpt").debugDescription(), "aiStyle(style: nil, model: \"gpt\")");
    EXPECT_EQ(Indicator::engineOnDevice("base").debugDescription(), "engineOnDevice(model: \"base\")");
}

// Worked through the cases: the on-device set needs 65, so at 64 its engine chip is dropped. A
// fallback set at 64 keeps every chip and collapses the folder instead; collapsed it needs 54, so
// it still fits at 54. At 30 the folder goes entirely and is reported uncollapsed. An empty list
// fits any budget, even a negative one.
TEST(MetaRow, FitsDropsEnginesCollapsesThenDropsTheFolder) {
    const auto onDevice = Indicator::engineOnDevice("base");
    const auto fallback = Indicator::engineFallback("base");
    const auto style = Indicator::aiStyle("Email", "m");
    const auto folder = Indicator::folder("Work", 30);
    const struct {
        std::vector<Indicator> list;
        double budget;
        std::vector<Indicator> visible;
        bool collapsed;
    } cases[] = {
        {{onDevice, style, folder}, 65, {onDevice, style, folder}, false},
        {{onDevice, style, folder}, 64, {style, folder}, false},
        {{fallback, style, folder}, 64, {fallback, style, folder}, true},
        {{fallback, style, folder}, 54, {fallback, style, folder}, true},
        {{fallback, style, folder}, 30, {fallback, style}, false},
        {{}, -10, {}, false},
        // The incomplete warning stays like the fallback chip.
        {{onDevice, Indicator::incomplete(), style}, 42, {Indicator::incomplete(), style}, false},
    };
    for (const auto& c : cases) {
        // Budget = available − time − 6.
        const auto layout = MetaRowLayout::fit(c.list, c.budget + 50 + 6, 50);
        EXPECT_EQ(layout.visible, c.visible) << "budget " << c.budget;
        EXPECT_EQ(layout.folderCollapsed, c.collapsed) << "budget " << c.budget;
    }
    // With the folder collapsed, the fallback set needs exactly 54, the same budget at which the
    // fourth case still keeps all three chips.
    EXPECT_EQ(MetaRowLayout::requiredWidth({fallback, style, folder}, true), 54);
}

// The third argument asks for the original. An entry without a differing rawText stays styled
// either way, because there is nothing to show instead.
TEST(CardText, ChoosesTheVariant) {
    using Kind = HistoryCardText::Kind;
    auto plain = entryWith("base");
    EXPECT_EQ(HistoryCardText::choose(plain, std::nullopt, false).kind, Kind::styled);
    EXPECT_EQ(HistoryCardText::choose(plain, std::nullopt, true).kind, Kind::styled);  // nothing to switch to

    auto sameAfterDashes = entryWith("base");
    sameAfterDashes.text = "A - b";
    sameAfterDashes.rawText = "A\xE2\x80\x94" "b";  // an em dash becomes " - "
    // The raw and final texts compare equal once dashes are normalised, so no diff is offered.
    EXPECT_EQ(HistoryCardText::choose(sameAfterDashes, std::nullopt, false).kind, Kind::styled);

    auto rewritten = entryWith("base");
    rewritten.rawText = "hello world";
    const auto diff = HistoryCardText::choose(rewritten, std::nullopt, false);
    EXPECT_EQ(diff.kind, Kind::diff);
    EXPECT_EQ(diff.shownText(), "Hello world.");
    const auto original = HistoryCardText::choose(rewritten, std::nullopt, true);
    EXPECT_EQ(original.kind, Kind::original);
    EXPECT_EQ(original.shownText(), "hello world");
    // A given second argument replaces the text shown in the original variant.
    EXPECT_EQ(HistoryCardText::choose(rewritten, std::string("owner's"), true).shownText(), "owner's");

    auto failed = rewritten;
    failed.formattingFailed = true;
    // Failed formatting shows the fallback kind by default, but asking for the original still
    // switches to it.
    EXPECT_EQ(HistoryCardText::choose(failed, std::nullopt, false).kind, Kind::fallback);
    EXPECT_EQ(HistoryCardText::choose(failed, std::nullopt, true).kind, Kind::original);
}

TEST(CardText, CountsGraphemesAndFadesTheEdges) {
    // characterCount counts whole characters rather than bytes, so each escaped multi-byte
    // sequence counts as the numbers shown, not as its byte length.
    EXPECT_EQ(HistoryCardText::characterCount("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"), 1u);
    EXPECT_EQ(HistoryCardText::characterCount("e\xCC\x81t\xC3\xA9"), 3u);
    // For a height of 20 the second stop falls at 9 points and the third at 0.55. At 100 the
    // second stop is 0.15, a 15-point fade. Zero and NaN heights give no stops at all.
    const auto short20 = HistoryCardText::fadeLocations(20);
    ASSERT_TRUE(short20);
    EXPECT_FLOAT_EQ((*short20)[1] * 20, 9.0f);
    EXPECT_FLOAT_EQ((*short20)[2], 0.55f);
    const auto tall = HistoryCardText::fadeLocations(100);
    EXPECT_FLOAT_EQ((*tall)[1], 0.15f);
    EXPECT_FALSE(HistoryCardText::fadeLocations(0));
    EXPECT_FALSE(HistoryCardText::fadeLocations(std::nan("")));
}

TEST(Waveform, HeightsFromTheSeed) {
    const auto h = WaveformBars::generateHeights(34);
    const int r[] = {944, 678, 829, 473, 26};
    // Each height is r/1000 × 0.7 + 0.3 for the seeded generator's values. For example, 944 gives
    // 0.6608 + 0.3 = 0.9608, checked on the next line.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(h[static_cast<std::size_t>(i)], r[i] / 1000.0 * 0.7 + 0.3, 1e-12) << i;
    EXPECT_NEAR(h[0], 0.9608, 1e-9);
    // The seed is the first 16 hex digits of the id, read case-insensitively, as
    // 0xE621E1F8C36C495A shows. The last two groups never change it, and text that is not an id
    // falls back to defaultSeed.
    EXPECT_EQ(WaveformBars::seed("00000000-0000-0000-93FC-0C247A3E6E5F"), WaveformBars::defaultSeed);
    EXPECT_EQ(WaveformBars::seed("not a uuid"), WaveformBars::defaultSeed);
    EXPECT_EQ(WaveformBars::seed("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), 0xE621E1F8C36C495Aull);
    EXPECT_EQ(WaveformBars::seed("E621E1F8-C36C-495A-0000-000000000000"),
              WaveformBars::seed("E621E1F8-C36C-495A-FFFF-FFFFFFFFFFFF"));
}

TEST(Waveform, RevealProgressAndSeeking) {
    const int n = 34;
    // Reveal 0.25: bars 0–16 drawn, bar 0 at alpha 0.5 and 67.5 % height.
    int shown = 0;
    for (int i = 0; i < n; ++i) shown += WaveformBars::alpha(0.25, i, n) > 0 ? 1 : 0;
    EXPECT_EQ(shown, 17);
    EXPECT_DOUBLE_EQ(WaveformBars::alpha(0.25, 0, n), 0.5);
    EXPECT_DOUBLE_EQ(WaveformBars::barHeight(0.5, 1.0, 1.0), 0.675);
    // At progress 0.5, isPlayed marks 17 of the 34 bars.
    int played = 0;
    for (int i = 0; i < n; ++i) played += WaveformBars::isPlayed(0.5, i, n) ? 1 : 0;
    EXPECT_EQ(played, 17);
    // pitch(100, 34) × 33 + 2 = 100, so the step between bars is 98/33 points: 33 steps plus 2
    // points fill the width.
    EXPECT_DOUBLE_EQ(WaveformBars::pitch(100, 34) * 33 + 2, 100);

    // At 58 s of 60, a forward step clamps to 1.0, and at 2 s a backward step clamps to 0. A step
    // therefore covers at least 2 seconds. A zero or infinite duration gives no seek.
    EXPECT_DOUBLE_EQ(*WaveformBars::arrowSeek(58.0 / 60.0, 60, true), 1.0);
    EXPECT_DOUBLE_EQ(*WaveformBars::arrowSeek(2.0 / 60.0, 60, false), 0.0);
    EXPECT_FALSE(WaveformBars::arrowSeek(0.5, 0, true));
    EXPECT_FALSE(WaveformBars::arrowSeek(0.5, std::numeric_limits<double>::infinity(), true));
    // A click exactly at the width gives nothing while 0 gives 0.0, so the right edge is excluded.
    // A zero width gives nothing.
    EXPECT_FALSE(WaveformBars::clickSeek(100, 100));
    EXPECT_DOUBLE_EQ(*WaveformBars::clickSeek(0, 100), 0.0);
    EXPECT_FALSE(WaveformBars::clickSeek(5, 0));
}

TEST(PlaybackTime, Texts) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},   {59.9, "0:59"}, {4503, "75:03"}, {3600, "60:00"}, {-5, "0:00"}, {125.9, "2:05"},
                 {std::nan(""), "0:00"}, {-std::numeric_limits<double>::infinity(), "0:00"},
                 {std::numeric_limits<double>::infinity(), "0:00"}};
    // Seconds are truncated, not rounded: 59.9 gives 0:59 and 125.9 gives 2:05. Minutes keep
    // counting past 60 without an hours field, and negative, NaN and infinite values show 0:00.
    for (const auto& c : cases) EXPECT_EQ(playbackTimeText(c.seconds), c.text) << c.seconds;
    // Far too large for a clock: a text, not an overflow.
    EXPECT_EQ(playbackTimeText(1e300), playbackTimeText(9007199254740992.0));
    EXPECT_EQ(playbackTimeText(1e300).back(), '2');
}

// Days left is the retention minus whole calendar days elapsed, never below 0. Deleted 31 or 30
// days ago under 30 gives 0; deleted one day ago gives 29. A deletion 48 hours ahead counts as 0
// elapsed, leaving all 7 days.
TEST(TrashDays, WholeCalendarDaysAsThePurgeCounts) {
    // now passes through HistoryDate and back, so it is built the same way as the deletion dates
    // it is compared with.
    const auto now = HistoryDate::fromTimePoint(std::chrono::system_clock::now()).timePoint();
    auto daysAgo = [&](std::int64_t d) { return HistoryDate::fromTimePoint(*addingCalendarUnits(now, CalendarUnit::day, -d)); };
    EXPECT_EQ(TrashStatus::daysLeft(30, daysAgo(31), now), 0);
    EXPECT_EQ(TrashStatus::daysLeft(30, daysAgo(30), now), 0);
    EXPECT_EQ(TrashStatus::daysLeft(30, daysAgo(1), now), 29);
    EXPECT_EQ(TrashStatus::elapsedDays(daysAgo(0), now), 0);
    // One second short of a full day is still the same day.
    EXPECT_EQ(TrashStatus::elapsedDays(HistoryDate{daysAgo(3).secondsSince2001 + 1}, now), 2);
    // Deleted "in the future" (a clock set back): nothing elapsed.
    EXPECT_EQ(TrashStatus::daysLeft(7, HistoryDate::fromTimePoint(now + std::chrono::hours(48)), now), 7);
}

namespace {

using kit::WordDiff::Piece;
using kit::WordDiff::Style;

// Writes each piece with its marker so a whole styled result can be compared as one string.
std::string render(const kit::WordDiff::Styled& s) {
    // base plain, [highlight], ~removed~
    std::string out;
    for (const auto& p : s) {
        if (p.style == Style::base) out += p.text;
        if (p.style == Style::highlight) out += "[" + p.text + "]";
        if (p.style == Style::removed) out += "~" + p.text + "~";
    }
    return out;
}

}  // namespace

// Case-only changes mark just the differing letters on the formatted side and leave the raw side
// unstruck ("ios" to "iOS"). For "x,y" against "y,x", the token lists x , y and y , x keep only y
// in common, so ",x" is highlighted and "x," struck.
TEST(WordDiffRules, ThePairsOfTheDesign) {
    const struct {
        const char *raw, *formatted, *highlighted, *struck;
    } cases[] = {
        {"Hello, world", "Hello world.", "Hello world[.]", "Hello~,~ world"},
        {"hello world", "Hello world.", "[H]ello world[.]", "hello world"},
        {"foo bar", "baz qux", "[baz] [qux]", "~foo bar~"},
        {"um so we go", "We go", "[W]e go", "~um so ~we go"},
        {"x,y", "y,x", "y[,x]", "~x,~y"},
        {"abc", "", "", "~abc~"},
        {"", "abc", "[abc]", ""},
        {"same text", "same text", "same text", "same text"},
        {"don't", "dont", "[dont]", "~don't~"},
        {"ios", "iOS", "i[OS]", "ios"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render(kit::WordDiff::highlighted(c.raw, c.formatted)), c.highlighted) << c.raw << " | " << c.formatted;
        EXPECT_EQ(render(kit::WordDiff::struckOriginal(c.raw, c.formatted)), c.struck) << c.raw << " | " << c.formatted;
    }
    // Digits are split at the dot, each space is its own token, and the escaped multi-byte
    // sequence stays a single token.
    EXPECT_EQ(kit::WordDiff::tokenize("3.5  ok\xF0\x9F\x98\x80"),
              (std::vector<std::string>{"3", ".", "5", " ", " ", "ok", "\xF0\x9F\x98\x80"}));
}

TEST(WordDiffRules, AboveTheCellLimitTheTextIsPlain) {
    // 1,000 × 1,000 tokens need about a million cells: under a limit of 100,000 the texts come
    // back whole and unstyled.
    std::string raw, formatted;
    for (int i = 0; i < 500; ++i) {
        raw += "w" + std::to_string(i) + " ";
        formatted += "v" + std::to_string(i) + " ";
    }
    // Each side has 500 words plus 500 spaces, so 1,000 × 1,000 cells exceed 100,000. Each
    // function then returns one base piece with its own whole text: formatted for highlighted, raw
    // for struckOriginal.
    const auto h = kit::WordDiff::highlighted(raw, formatted, 100'000);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0], (Piece{formatted, Style::base}));
    const auto o = kit::WordDiff::struckOriginal(raw, formatted, 100'000);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0], (Piece{raw, Style::base}));
    // Over the limit, the table is never built and nullopt comes back.
    EXPECT_FALSE(kit::WordDiff::longestCommonSubsequence(kit::WordDiff::tokenize(raw), kit::WordDiff::tokenize(formatted), 100'000));
    // Under the default limit the same texts are compared.
    EXPECT_GT(kit::WordDiff::highlighted(raw, formatted).size(), 1u);

    // The limit counts pairs of tokens: exactly at it the table is built, one below it not.
    const auto tokens = [](std::size_t n, const std::string& word) { return std::vector<std::string>(n, word); };
    struct Case {
        std::size_t n, m, limit;
        bool compared;
    } cases[] = {{3, 5, 15, true}, {3, 5, 14, false}, {2000, 2000, 4'000'000, true}, {2000, 2000, 3'999'999, false}};
    for (const auto& c : cases)
        EXPECT_EQ(kit::WordDiff::longestCommonSubsequence(tokens(c.n, "a"), tokens(c.m, "b"), c.limit).has_value(), c.compared)
            << c.n << " x " << c.m << " under " << c.limit;
    // 2,000 tokens a side under the default limit: compared.
    std::string longRaw, longFormatted;
    // 1,000 words with their spaces give 2,000 tokens, so the default limit is at least 4,000,000
    // cells. Odd-indexed words become x-words, so the result has several pieces.
    for (int i = 0; i < 1000; ++i) {
        longRaw += "w" + std::to_string(i) + " ";
        longFormatted += (i % 2 ? "x" : "w") + std::to_string(i) + " ";
    }
    ASSERT_EQ(kit::WordDiff::tokenize(longRaw).size(), 2000u);
    EXPECT_GT(kit::WordDiff::highlighted(longRaw, longFormatted).size(), 1u);
}
