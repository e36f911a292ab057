/*
 * Reads the history settings from the defaults store, falling back to the documented value
 * whenever a key is absent.
 */
#include "kit/HistorySettings.h"

namespace kit::HistorySettings {

bool saveAudioEnabled(const platform::core::Defaults& defaults) { return defaults.boolValue(saveAudioEnabledKey); }

std::int64_t maxEntries(const platform::core::Defaults& defaults) {
    // The presence check matters because a stored 0 means "keep any number" and must not become
    // 500.
    if (!defaults.object(maxEntriesKey)) return defaultMaxEntries;
    return defaults.integer(maxEntriesKey);
}

RetentionPeriod retentionPeriod(const platform::core::Defaults& defaults) {
    if (!defaults.object(retentionPeriodKey)) return RetentionPeriod::forever;
    std::int64_t v = defaults.integer(retentionPeriodKey);
    // Stored values 0 to 3 map onto the enumerators in order; any other integer counts as forever.
    if (v < 0 || v > 3) return RetentionPeriod::forever;
    return static_cast<RetentionPeriod>(v);
}

std::int64_t trashRetentionDays(const platform::core::Defaults& defaults) {
    // As with the entry limit, only a missing key takes the default; a stored 0 or less disables
    // purging.
    if (!defaults.object(trashRetentionDaysKey)) return defaultTrashRetentionDays;
    return defaults.integer(trashRetentionDaysKey);
}

}  // namespace kit::HistorySettings
