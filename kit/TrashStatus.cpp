#include "kit/TrashStatus.h"

#include "kit/RetentionPeriod.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kit::TrashStatus {

std::int64_t elapsedDays(HistoryDate deletedAt, HistoryDate::TimePoint now) {
    const HistoryDate::TimePoint start = deletedAt.timePoint();
    if (now <= start) return 0;
    // A guess from the seconds (days of 23 or 25 hours aside), then settled against the
    // calendar: the largest k with start + k days ≤ now.
    const double seconds = std::chrono::duration<double>(now - start).count();
    std::int64_t k = static_cast<std::int64_t>(std::floor(seconds / 86400.0));
    auto within = [&](std::int64_t days) {
        const auto t = addingCalendarUnits(start, CalendarUnit::day, days);
        return t && *t <= now;
    };
    while (k > 0 && !within(k)) --k;
    while (within(k + 1)) ++k;
    return std::max<std::int64_t>(k, 0);
}

std::int64_t daysLeft(std::int64_t retentionDays, HistoryDate deletedAt, HistoryDate::TimePoint now) {
    return std::max<std::int64_t>(retentionDays - elapsedDays(deletedAt, now), 0);
}

}  // namespace kit::TrashStatus
