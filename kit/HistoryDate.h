#pragma once
// A moment as the history file stores it: seconds since 2001-01-01 00:00:00 UTC, as a
// double, so a date read from history.json writes back bit for bit.
#include "platform/core/Json.h"

#include <compare>

namespace kit {

struct HistoryDate {
    using TimePoint = platform::core::ReferenceDate::TimePoint;

    double secondsSince2001 = 0;

    // Dates read from a file are held to about ±250 years around 2001, so that every
    // conversion to a clock time or to milliseconds stays inside 64-bit integers.
    static constexpr double limit = 8.0e9;
    static HistoryDate clamped(double secondsSince2001);

    static HistoryDate fromTimePoint(TimePoint t);
    TimePoint timePoint() const;

    friend auto operator<=>(const HistoryDate&, const HistoryDate&) = default;
};

}  // namespace kit
