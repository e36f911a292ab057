// The pure logic of the transcription languages: the cycle, the picker rows, search,
// suggestions, the resolver, the detection schedule, ordinals and keyboard layouts.
#include <gtest/gtest.h>

#include "kit/DetectionSchedule.h"
#include "kit/KeyboardLayoutLanguages.h"
#include "kit/LanguageCycle.h"
#include "kit/LanguageOrdinal.h"
#include "kit/LanguagePickerModel.h"
#include "kit/LanguageResolver.h"
#include "kit/LanguageSearch.h"
#include "kit/SuggestedLanguages.h"
#include "kit/WhisperLanguages.h"

#include <unicode/locid.h>

#include <cmath>
#include <limits>

using namespace kit;
using Strings = std::vector<std::string>;

// Favorites are deduplicated in order, and auto among them is dropped. A current code missing from
// them goes first, so {en, de} with fr gives fr, en, de. next is the stop after the current one,
// wrapping round (fr at the end goes to en), and is empty when there is only one stop. The label
// upper-cases the current code, or is the globe for auto.
TEST(LanguageCycleTest, StopsNextAndLabel) {
    struct Case {
        Strings favorites;
        std::string current;
        Strings stops;
        std::optional<std::string> next;
        LanguageCycle::Label label;
    };
    const std::vector<Case> cases = {
        {{"en", "de", "en", "auto"}, "de", {"en", "de"}, "en", LanguageCycle::Label::ofCode("DE")},
        {{"en"}, "auto", {"auto", "en"}, "en", LanguageCycle::Label::globe()},
        {{"en"}, "en", {"en"}, std::nullopt, LanguageCycle::Label::ofCode("EN")},
        {{"en", "de"}, "fr", {"fr", "en", "de"}, "en", LanguageCycle::Label::ofCode("FR")},
        {{"en", "de", "fr"}, "fr", {"en", "de", "fr"}, "en", LanguageCycle::Label::ofCode("FR")},
        {{}, "ru", {"ru"}, std::nullopt, LanguageCycle::Label::ofCode("RU")},
        {{}, "auto", {"auto"}, std::nullopt, LanguageCycle::Label::globe()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        const LanguageCycle cycle(c.favorites, c.current);
        EXPECT_EQ(cycle.stops(), c.stops);
        EXPECT_EQ(cycle.next(), c.next);
        EXPECT_EQ(cycle.label(), c.label);
    }
    // Both constants must name the same automatic code, so changing either one breaks this check.
    EXPECT_EQ(LanguageCycle::autoCode, WhisperLanguages::autoCode);
}

// The auto row leads, with the given caption, only when auto is current. Favorites follow in order
// with the current one marked, then a divider and an entry carrying the count passed in.
TEST(LanguagePickerModelTest, RowsForAutoAForeignCurrentAndMissingNames) {
    const std::map<std::string, std::string> names = {{"en", "English"}, {"de", "Deutsch"}};
    EXPECT_EQ(LanguagePickerModel::rows({"en", "de"}, "auto", "Auto-detect", names, 99),
              (std::vector<LanguagePickerRow>{
                  LanguagePickerRow::language("auto", "Auto-detect", true),
                  LanguagePickerRow::language("en", "English", false),
                  LanguagePickerRow::language("de", "Deutsch", false),
                  LanguagePickerRow::divider(),
                  LanguagePickerRow::allLanguages(99),
              }));
    // fr is not a favorite, so it gets its own marked row before en. There is no auto row, so the
    // list is fr, en, the divider and the count entry.
    const auto foreign = LanguagePickerModel::rows({"en"}, "fr", "Auto", {{"fr", "Français"}, {"en", "English"}}, 99);
    ASSERT_EQ(foreign.size(), 4u);
    EXPECT_EQ(foreign[0], LanguagePickerRow::language("fr", "Français", true));
    EXPECT_EQ(foreign[1], LanguagePickerRow::language("en", "English", false));

    // With no names, each code stands in upper-cased, so xx becomes XX.
    const auto unnamed = LanguagePickerModel::rows({"en", "xx"}, "en", "Auto", {}, 99);
    EXPECT_EQ(unnamed[0], LanguagePickerRow::language("en", "EN", true));
    EXPECT_EQ(unnamed[1], LanguagePickerRow::language("xx", "XX", false));
}

// The query is trimmed of spaces and tabs only, then lower-cased. It matches when the code starts
// with it or the name contains it. Accents stay significant here: é is not ê, so portugués fails,
// while portugues matches the English half of the name.
TEST(LanguageSearchTest, MatchesByCodePrefixOrNameWithAccentsSignificant) {
    const std::string german = "German / Deutsch";
    const std::string portuguese = "Portuguese / Português";
    struct Case {
        std::string code, name, query;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"de", german, " DEU \t", true},  // by name, trimmed and lower-cased
        {"de", german, "ge", true},       // name only: the code does not begin with it
        {"de", german, "d", true},        // code
        {"de", german, "x", false},
        {"de", german, "  ", true},       // empty matches all
        {"de", german, "\nde", false},    // line breaks are not trimmed
        {"pt", portuguese, "portugues", true},
        {"pt", portuguese, "portugués", false},
        {"pt", portuguese, "PORTUGUÊS", true},
        {"en", "English", "ish", true},
        {"el", "Greek / Ελληνικά", "l", false},  // inside the code, not at its start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(LanguageSearch::matches(c.code, c.name, c.query), c.matches);
    }
}

// Unlike matches, matchRange folds accents as well as case and gives nothing for a blank query. It
// returns the start and one-past-end index in UTF-16 units. The ten units of "Russian / " put the
// Russian match at 10 to 14.
TEST(LanguageSearchTest, MatchRangeIgnoresCaseAndDiacriticsInUtf16Units) {
    using R = LanguageSearch::Range;
    EXPECT_EQ(LanguageSearch::matchRange("Portuguese / Português", "portugués"), (R{0, 9}));
    EXPECT_EQ(LanguageSearch::matchRange("German / Deutsch", " DEU "), (R{9, 12}));
    EXPECT_EQ(LanguageSearch::matchRange("Russian / Русский", "русс"), (R{10, 14}));
    // Code units after a character outside the Basic Multilingual Plane count it twice.
    EXPECT_EQ(LanguageSearch::matchRange("\U0001F600 Ölelo", "olelo"), (R{3, 8}));
    EXPECT_EQ(LanguageSearch::matchRange("German / Deutsch", " \t"), std::nullopt);
    EXPECT_EQ(LanguageSearch::matchRange("German / Deutsch", "french"), std::nullopt);
}

// Each locale is cut to its lower-cased language part at - or _, so pt_BR gives pt and DE gives
// de. System codes come first, then keyboard codes, each code once and only if known, cut at the
// limit. nb-NO yields nothing and en-GB repeats en. The keyboard's ru is already taken from the
// system list, so only uk is tagged keyboard.
TEST(SuggestedLanguagesTest, RanksSystemThenKeyboardOnceUpToTheLimit) {
    using S = SuggestedLanguages::Suggestion;
    using SuggestedLanguages::Source;
    const auto known = SuggestedLanguages::knownCodes();
    EXPECT_EQ(known.size(), 99u);
    EXPECT_EQ(SuggestedLanguages::rank({"en-US", "ru-RU", "en-GB"}, {"ru", "uk"}, known, 5),
              (std::vector<S>{{"en", Source::system}, {"ru", Source::system}, {"uk", Source::keyboard}}));
    EXPECT_EQ(SuggestedLanguages::rank({"zh-Hans-CN", "pt_BR", "nb-NO", "DE"}, {}, known, 5),
              (std::vector<S>{{"zh", Source::system}, {"pt", Source::system}, {"de", Source::system}}));
    const auto six = SuggestedLanguages::rank({"en", "de", "fr", "es", "it", "ru"}, {"uk"}, known, 5);
    EXPECT_EQ(six, (std::vector<S>{{"en", Source::system},
                                   {"de", Source::system},
                                   {"fr", Source::system},
                                   {"es", Source::system},
                                   {"it", Source::system}}));
    EXPECT_EQ(SuggestedLanguages::rank({"en"}, {"de", "fr"}, known, 2),
              (std::vector<S>{{"en", Source::system}, {"de", Source::keyboard}}));
    EXPECT_TRUE(SuggestedLanguages::rank({"en"}, {"de"}, known, 0).empty());
}

// A configured code is trimmed and lower-cased. auto in any case, or an empty string, defers to
// detection, which wins when its confidence is at or above the floor: -0.8 passes and -0.9 fails.
// NaN fails that test, so the remembered code is used, and with neither the result is unknown.
TEST(LanguageResolverTest, ConfiguredThenConfidentDetectionThenRemembered) {
    const LanguageResolver resolver;
    EXPECT_FLOAT_EQ(resolver.confidenceFloor, -0.8f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(resolver.resolve(" Auto ", std::pair<std::string, float>{"de", -0.5f}, std::nullopt),
              LanguageChoice::detected("de"));
    EXPECT_EQ(resolver.resolve(" Auto ", std::pair<std::string, float>{"de", -0.8f}, std::nullopt),
              LanguageChoice::detected("de"));
    EXPECT_EQ(resolver.resolve("auto", std::pair<std::string, float>{"de", -0.9f}, "en"),
              LanguageChoice::remembered("en"));
    EXPECT_EQ(resolver.resolve("", std::pair<std::string, float>{"de", nan}, "en"), LanguageChoice::remembered("en"));
    EXPECT_EQ(resolver.resolve("\tFR ", std::pair<std::string, float>{"de", 0.f}, "en"), LanguageChoice::configured("fr"));
    EXPECT_EQ(resolver.resolve("auto", std::nullopt, std::nullopt), LanguageChoice::unknown());
    EXPECT_EQ(LanguageChoice::unknown().code(), std::nullopt);
    EXPECT_EQ(LanguageChoice::remembered("en").code(), "en");
    EXPECT_EQ(LanguageResolver(-2.f).resolve("auto", std::pair<std::string, float>{"de", -1.5f}, std::nullopt),
              LanguageChoice::detected("de"));
}

// Both arguments are 2 here. With no earlier run, detection waits until the value reaches 2. After
// a run at 3 it waits until 3 × 2 = 6, so 5.9 is too early.
TEST(DetectionScheduleTest, FirstRunThenGrowthByTheFactor) {
    const DetectionSchedule schedule(2, 2);
    EXPECT_FALSE(schedule.shouldDetect(1.9, std::nullopt));
    EXPECT_TRUE(schedule.shouldDetect(2, std::nullopt));
    EXPECT_FALSE(schedule.shouldDetect(5.9, 3.0));
    EXPECT_TRUE(schedule.shouldDetect(6, 3.0));
}

TEST(LanguageOrdinalTest, SpellsInTheGivenOrSystemLocale) {
    const std::vector<std::pair<long, std::string>> english = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {11, "11th"}, {22, "22nd"}};
    for (const auto& [n, text] : english) EXPECT_EQ(LanguageOrdinal::string(n, "en_US"), text);
    EXPECT_EQ(LanguageOrdinal::string(2, "de_DE"), "2.");

    // Without a locale: ICU's default, which follows the system's locale settings.
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(LanguageOrdinal::string(4), "4.");
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    EXPECT_EQ(LanguageOrdinal::string(4), "4th");
    icu::Locale::setDefault(saved, status);
}

// Layout names map to recogniser codes that may differ from them: gb to en, ua to uk, by to be, jp
// to ja. A variant in parentheses or after + is cut off, and an unmapped name gives nothing. Of
// the two input sources, only the xkb one yields a code.
TEST(KeyboardLayoutLanguagesTest, LayoutsAndGnomeSourcesBecomeCodes) {
    using namespace KeyboardLayoutLanguages;
    EXPECT_EQ(fromLayoutList("us,de"), (Strings{"en", "de"}));
    EXPECT_EQ(fromLayoutList("gb,ua,by"), (Strings{"en", "uk", "be"}));
    EXPECT_EQ(fromLayoutList("us,,zz,us"), (Strings{"en", "en"}));  // unknown skipped, repeats stay
    EXPECT_TRUE(fromLayoutList("").empty());
    EXPECT_EQ(fromInputSources({{"xkb", "de+nodeadkeys"}, {"ibus", "mozc-jp"}}), (Strings{"de"}));
    EXPECT_EQ(code("de(nodeadkeys)"), "de");
    EXPECT_EQ(code("jp"), "ja");
    EXPECT_EQ(code("epo"), std::nullopt);
    // Every code a layout gives is one the recogniser knows.
    for (const std::string layout : {"af", "al", "am", "ara", "at", "au", "az", "ba", "bd", "be", "bg", "br", "by",
                                     "ca", "ch", "cn", "cz", "dk", "ee", "es", "et", "fi", "fo", "fr", "ge", "gr",
                                     "hr", "hu", "id", "il", "in", "ir", "is", "it", "ke", "kh", "kr", "kz", "la",
                                     "latam", "lk", "lt", "lv", "mk", "mm", "mn", "mt", "my", "nl", "no", "np",
                                     "ph", "pk", "pl", "pt", "ro", "rs", "ru", "se", "si", "sk", "th", "tj", "tm",
                                     "tr", "tw", "ua", "us"}) {
        // ASSERT stops the loop at the first layout without a code. The layout and its code are
        // streamed into the failure message.
        auto c = code(layout);
        ASSERT_TRUE(c) << layout;
        EXPECT_TRUE(WhisperLanguages::contains(*c)) << layout << " -> " << *c;
    }
}
