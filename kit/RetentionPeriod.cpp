/*
 * Moves a moment by calendar units with an ICU calendar in the default time zone. It derives the
 * retention cut-off by stepping one unit back from now. Sub-millisecond precision is split off
 * before ICU and added back afterwards. Every failure, from an out-of-range amount to a result too
 * large, yields nullopt.
 */
#include "kit/RetentionPeriod.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace kit {

std::optional<HistoryDate::TimePoint> addingCalendarUnits(HistoryDate::TimePoint t, CalendarUnit unit, std::int64_t amount) {
    using namespace std::chrono;
    // ICU's add takes a 32-bit amount, so larger magnitudes are refused instead of truncated.
    if (amount < std::numeric_limits<std::int32_t>::min() || amount > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    // ICU counts whole milliseconds; the rest of the moment rides along unchanged.
    auto sinceEpoch = t.time_since_epoch();
    // floor instead of truncation keeps the rest non-negative for negative times: -1.5 ms gives -2
    // ms and a rest of 0.5 ms.
    auto ms = floor<milliseconds>(sinceEpoch);
    auto rest = sinceEpoch - duration_cast<system_clock::duration>(ms);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::createDefault(), status));
    if (U_FAILURE(status) || !calendar) return std::nullopt;
    // A non-lenient calendar reports invalid fields through status instead of rolling them over.
    calendar->setLenient(false);
    calendar->setTime(static_cast<UDate>(ms.count()), status);
    UCalendarDateFields field = UCAL_DATE;
    switch (unit) {
    case CalendarUnit::day: field = UCAL_DATE; break;
    case CalendarUnit::weekOfYear: field = UCAL_WEEK_OF_YEAR; break;
    case CalendarUnit::month: field = UCAL_MONTH; break;
    case CalendarUnit::year: field = UCAL_YEAR; break;
    }
    calendar->add(field, static_cast<std::int32_t>(amount), status);
    UDate moved = calendar->getTime(status);
    if (U_FAILURE(status) || !std::isfinite(moved)) return std::nullopt;
    // Keep the result where a clock time can hold it.
    constexpr double limitMs = 9.0e15;
    // Results beyond ±9.0e15 ms are refused before they are converted to the clock's duration.
    if (moved > limitMs || moved < -limitMs) return std::nullopt;
    return HistoryDate::TimePoint(duration_cast<system_clock::duration>(milliseconds(static_cast<std::int64_t>(moved))) + rest);
}

std::optional<HistoryDate::TimePoint> cutoffDate(RetentionPeriod period, HistoryDate::TimePoint now) {
    switch (period) {
    case RetentionPeriod::day: return addingCalendarUnits(now, CalendarUnit::day, -1);
    case RetentionPeriod::week: return addingCalendarUnits(now, CalendarUnit::weekOfYear, -1);
    case RetentionPeriod::month: return addingCalendarUnits(now, CalendarUnit::month, -1);
    case RetentionPeriod::year: return addingCalendarUnits(now, CalendarUnit::year, -1);
    case RetentionPeriod::forever: return std::nullopt;
    }
    // Reached only for a value outside the enumerators, such as a cast from a stored integer.
    return std::nullopt;
}

}  // namespace kit
