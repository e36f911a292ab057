/*
 * Converts between stored seconds since 2001 and clock time points, and bounds the values read
 * from files.
 */
#include "kit/HistoryDate.h"

#include <algorithm>
#include <cmath>

namespace kit {

HistoryDate HistoryDate::clamped(double seconds) {
    // NaN would pass through clamp unchanged, so it becomes 0 first; 1e10 then clamps to 8e9.
    if (std::isnan(seconds)) seconds = 0;
    return HistoryDate{std::clamp(seconds, -limit, limit)};
}

// No clamping here; only values read from files go through clamped.
HistoryDate HistoryDate::fromTimePoint(TimePoint t) {
    return HistoryDate{platform::core::ReferenceDate::secondsSince2001(t)};
}

HistoryDate::TimePoint HistoryDate::timePoint() const {
    return platform::core::ReferenceDate::fromSecondsSince2001(secondsSince2001);
}

}  // namespace kit
