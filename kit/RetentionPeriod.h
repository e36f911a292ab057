#pragma once
// How long the history keeps dictations (the History settings' retention choice), and the
// calendar arithmetic of the history's clean-up rules in the user's time zone.
#include "kit/HistoryDate.h"

#include <cstdint>
#include <optional>

namespace kit {

enum class RetentionPeriod : std::int64_t { day = 0, week = 1, month = 2, year = 3, forever = 4 };

enum class CalendarUnit { day, weekOfYear, month, year };

// `t` moved by `amount` calendar units in the user's current calendar and time zone: the
// same clock time on another day (a day of 23 or 25 hours counts as one), months and years
// held to the last day of a shorter month (31 March minus one month is 28/29 February).
// nullopt when the calendar cannot give a date.
std::optional<HistoryDate::TimePoint> addingCalendarUnits(HistoryDate::TimePoint t, CalendarUnit unit, std::int64_t amount);

// One day, week, month or year before `now`; nullopt for `forever`.
std::optional<HistoryDate::TimePoint> cutoffDate(RetentionPeriod period, HistoryDate::TimePoint now);

}  // namespace kit
