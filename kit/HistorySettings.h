#pragma once
// The settings the history store reads, with their values when absent. The History
// settings pane writes them and reads them through the same functions.
#include "kit/RetentionPeriod.h"
#include "platform/core/Defaults.h"

#include <cstdint>

namespace kit::HistorySettings {

inline constexpr const char* saveAudioEnabledKey = "saveAudioEnabled";
inline constexpr const char* maxEntriesKey = "historyMaxEntries";
inline constexpr const char* retentionPeriodKey = "historyRetentionPeriod";
inline constexpr const char* trashRetentionDaysKey = "trashRetentionDays";

inline constexpr std::int64_t defaultMaxEntries = 500;
inline constexpr std::int64_t defaultTrashRetentionDays = 30;

// Keep each dictation's recording; false when absent.
bool saveAudioEnabled(const platform::core::Defaults& defaults);
// The most live entries kept; 500 when absent; 0 or less keeps any number.
std::int64_t maxEntries(const platform::core::Defaults& defaults);
// The stored period; absent or outside 0...3 gives forever.
RetentionPeriod retentionPeriod(const platform::core::Defaults& defaults);
// Days a trashed entry stays; 30 when absent; 0 or less never purges.
std::int64_t trashRetentionDays(const platform::core::Defaults& defaults);

}  // namespace kit::HistorySettings
