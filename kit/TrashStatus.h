#pragma once
// How many days a trashed entry has left before the trash purge removes it, counted in whole
// calendar days of the user's time zone as the purge counts them: an entry deleted at t is
// purged once t is more than D calendar days before now.
#include "kit/HistoryDate.h"

#include <cstdint>

namespace kit::TrashStatus {

// Whole calendar days from `deletedAt` to `now` (0 when `now` is earlier or the calendar
// cannot say).
std::int64_t elapsedDays(HistoryDate deletedAt, HistoryDate::TimePoint now);
// retentionDays − elapsed days, at least 0.
std::int64_t daysLeft(std::int64_t retentionDays, HistoryDate deletedAt, HistoryDate::TimePoint now);

}  // namespace kit::TrashStatus
