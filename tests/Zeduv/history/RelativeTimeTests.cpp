/*
 * Tests relative-time labels, weekday names in the interface language, count-placeholder filling,
 * retention cutoffs in the local calendar, and the fallbacks of the history settings. fakeL stands
 * in for localization and returns tagged keys, so the expected strings show which key and count
 * the formatter chose. ZoneScope pins ICU's default time zone for one test, because weekday names
 * and calendar cutoffs depend on it. utc builds the fixed instants every case is measured from.
 */
#include "kit/HistorySettings.h"
#include "kit/RelativeTimeFormatter.h"
#include "kit/RetentionPeriod.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>

using kit::HistoryDate;
using kit::RelativeTimeFormatter;
using platform::core::Defaults;
using TimePoint = HistoryDate::TimePoint;

namespace {

// The keys come back tagged, so a test sees which key and which count made the label.
std::string fakeL(const std::string& key) {
    // Only these four keys get a "(%d)" placeholder, so the formatter's count fill shows up in the
    // label, e.g. "time.minutesAgo(2)"; any other key, such as "time.justNow", comes back
    // unchanged.
    if (key == "time.minutesAgo" || key == "time.hoursAgo" || key == "time.weeksAgo" || key == "time.monthsAgo")
        return key + "(%d)";
    return key;
}

// Runs a block with ICU's default time zone set, restoring the previous one after.
class ZoneScope {
public:
    // createDefault returns a clone that this object owns until the destructor hands it back
    // through adoptDefault, which takes ownership again.
    explicit ZoneScope(const char* id) : previous_(icu::TimeZone::createDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
    }
    ~ZoneScope() { icu::TimeZone::adoptDefault(previous_); }

private:
    icu::TimeZone* previous_;
};

// Gives hour h UTC of the civil date, e.g. utc(2026, 3, 31, 10) is 31 March 2026 10:00 UTC.
TimePoint utc(int y, int mo, int d, int h = 12) {
    using namespace std::chrono;
    return sys_days{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}} + hours{h};
}

}  // namespace

TEST(RelativeTimeFormatter, LabelsByElapsedSeconds) {
    auto defaults = Defaults::inMemory();
    defaults->setString("appInterfaceLanguage", "en");
    RelativeTimeFormatter f(fakeL, *defaults);
    const TimePoint now = utc(2026, 6, 15);  // a Monday
    // n is "now" on the HistoryDate scale, and each case's date is n minus elapsed, so a negative
    // elapsed is a date in the future, still labelled just now.
    const double n = HistoryDate::fromTimePoint(now).secondsSince2001;
    // Boundaries as traced: two days (172800) switches to weekday names, and two days before
    // Monday is Saturday; 604799 is one second short of a week and lands on the previous Monday;
    // from 30 days (2592000) counts are in 30-day months, so 730 days gives 24.
    struct Case {
        double elapsed;
        const char* label;
    } cases[] = {
        {-300, "time.justNow"},          {0, "time.justNow"},
        {59, "time.justNow"},            {60, "time.minutesAgo(1)"},
        {150, "time.minutesAgo(2)"},     {3599, "time.minutesAgo(59)"},
        {3600, "time.oneHourAgo"},       {7199, "time.oneHourAgo"},
        {7200, "time.hoursAgo(2)"},      {9 * 3600, "time.hoursAgo(9)"},
        {86399, "time.hoursAgo(23)"},    {86400, "time.yesterday"},
        {172799, "time.yesterday"},      {172800, "Saturday"},
        {604799, "Monday"},              {604800, "time.lastWeek"},
        {1209600, "time.weeksAgo(2)"},   {2591999, "time.weeksAgo(4)"},
        {2592000, "time.lastMonth"},     {5184000, "time.monthsAgo(2)"},
        {730 * 86400.0, "time.monthsAgo(24)"},
    };
    // Set before the loop so weekday names come from UTC dates.
    ZoneScope zone("UTC");
    // The elapsed value is streamed on failure to name the failing case.
    for (const auto& c : cases) EXPECT_EQ(f.string(HistoryDate{n - c.elapsed}, now), c.label) << c.elapsed;
}

TEST(RelativeTimeFormatter, WeekdayFollowsTheInterfaceLanguage) {
    ZoneScope zone("UTC");
    auto defaults = Defaults::inMemory();
    RelativeTimeFormatter f(fakeL, *defaults);
    const TimePoint now = utc(2026, 6, 15);
    // Three days before Monday 15 June is Friday 12 June.
    const HistoryDate threeDaysAgo{HistoryDate::fromTimePoint(now).secondsSince2001 - 3 * 86400};
    // The language is changed after f was built, and the labels follow it, so the formatter reads
    // the setting on each call rather than at construction.
    defaults->setString("appInterfaceLanguage", "de");
    EXPECT_EQ(f.string(threeDaysAgo, now), "Freitag");
    defaults->setString("appInterfaceLanguage", "fr");
    EXPECT_EQ(f.string(threeDaysAgo, now), "vendredi");
    defaults->setString("appInterfaceLanguage", "system");
    // "system" resolves to ICU's default locale name rather than a fixed language.
    EXPECT_EQ(RelativeTimeFormatter::localeIdentifier(*defaults), icu::Locale::getDefault().getName());
}

TEST(RelativeTimeFormatter, FillsTheCountPlaceholder) {
    struct Case {
        const char* format;
        const char* out;
    } cases[] = {{"%d min ago", "7 min ago"},      {"vor %lld Minuten", "vor 7 Minuten"},
                 {"il y a %1$d min", "il y a 7 min"}, {"%@ weeks", "7 weeks"},
                 {"100%% in %ld", "100% in 7"},      {"no placeholder", "no placeholder"}};
    // fillCount puts 7 into the first integer-like placeholder: %d, %lld, %ld, the positional %1$d
    // and %@ all take it, %% becomes one percent sign, and text without a placeholder is returned
    // as is.
    for (const auto& c : cases) EXPECT_EQ(RelativeTimeFormatter::fillCount(c.format, 7), c.out) << c.format;
}

TEST(RetentionPeriod, CutoffsInTheUsersCalendar) {
    ZoneScope zone("Europe/Berlin");
    using kit::RetentionPeriod;
    const TimePoint march31 = utc(2026, 3, 31, 10);  // 12:00 in Berlin, summer time since 29 March
    // One day earlier is 30 March, still summer time, so the UTC hour stays 10.
    EXPECT_EQ(kit::cutoffDate(RetentionPeriod::day, march31), utc(2026, 3, 30, 10));
    // Seven days earlier is 24 March in winter time; 12:00 Berlin is then 11:00 UTC, so the cutoff
    // keeps the local clock time, not a fixed 168 hours.
    EXPECT_EQ(kit::cutoffDate(RetentionPeriod::week, march31), utc(2026, 3, 24, 11));  // winter time then
    // February has no 31st, so the month step is clamped to 28 February, 12:00 Berlin winter time,
    // 11:00 UTC.
    EXPECT_EQ(kit::cutoffDate(RetentionPeriod::month, march31), utc(2026, 2, 28, 11));  // held to February's end
    EXPECT_EQ(kit::cutoffDate(RetentionPeriod::year, march31), utc(2025, 3, 31, 10));
    // forever gives an empty result: no cutoff at all.
    EXPECT_FALSE(kit::cutoffDate(RetentionPeriod::forever, march31));
    // The same clock time a calendar day earlier, across the 23-hour day.
    EXPECT_EQ(kit::addingCalendarUnits(utc(2026, 3, 30, 10), kit::CalendarUnit::day, -1), utc(2026, 3, 29, 10));
    // 29 March 10:00 UTC is 12:00 summer time; a calendar day earlier is 28 March 12:00 winter
    // time, 11:00 UTC.
    EXPECT_EQ(kit::addingCalendarUnits(utc(2026, 3, 29, 10), kit::CalendarUnit::day, -1), utc(2026, 3, 28, 11));
    // A shift of 2^40 days cannot be represented, and the result is empty rather than a wrapped
    // date.
    EXPECT_FALSE(kit::addingCalendarUnits(march31, kit::CalendarUnit::day, -(std::int64_t{1} << 40)));
}

// With nothing stored: audio off, 500 entries, retention forever, 30 trash days. A stored 0 is
// kept as 0, not replaced by the default; retention values outside the enum (-1, 4, 99) fall back
// to forever, while 2 maps to month.
TEST(HistorySettings, ValuesWhenAbsentAndOutOfRange) {
    namespace S = kit::HistorySettings;
    auto d = Defaults::inMemory();
    EXPECT_FALSE(S::saveAudioEnabled(*d));
    EXPECT_EQ(S::maxEntries(*d), 500);
    EXPECT_EQ(S::retentionPeriod(*d), kit::RetentionPeriod::forever);
    EXPECT_EQ(S::trashRetentionDays(*d), 30);
    d->setInteger(S::maxEntriesKey, 0);
    d->setInteger(S::trashRetentionDaysKey, 0);
    EXPECT_EQ(S::maxEntries(*d), 0);
    EXPECT_EQ(S::trashRetentionDays(*d), 0);
    for (std::int64_t v : {-1, 4, 99}) {
        d->setInteger(S::retentionPeriodKey, v);
        EXPECT_EQ(S::retentionPeriod(*d), kit::RetentionPeriod::forever) << v;
    }
    d->setInteger(S::retentionPeriodKey, 2);
    EXPECT_EQ(S::retentionPeriod(*d), kit::RetentionPeriod::month);
}
