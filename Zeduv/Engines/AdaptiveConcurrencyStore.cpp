/*
 * Persists the learned concurrency cap and its clean streak in a Defaults store and lets
 * kit::AdaptiveConcurrency::decide turn each transcription's first-pass result into the next pair.
 * Public methods take the mutex; the Locked helpers expect it to be held already, so record()
 * reads both values, decides and writes them within one lock.
 */
#include "Zeduv/Engines/AdaptiveConcurrencyStore.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zeduv {

namespace {

// Stored integers are 64-bit; values outside int's range saturate instead of wrapping, e.g. 2^40
// becomes 2147483647.
int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

platform::core::Defaults& AdaptiveConcurrencyStore::defaults() const {
    return defaults_ ? *defaults_ : platform::core::Defaults::standard();
}

std::optional<int> AdaptiveConcurrencyStore::capLocked() const {
    const int raw = clampToInt(defaults().integer(capKey));
    if (raw > 0) return raw;
    return std::nullopt;
}

int AdaptiveConcurrencyStore::streakLocked() const { return clampToInt(defaults().integer(streakKey)); }

std::optional<int> AdaptiveConcurrencyStore::cap() const {
    std::lock_guard lock(mutex_);
    return capLocked();
}

int AdaptiveConcurrencyStore::cleanStreak() const {
    std::lock_guard lock(mutex_);
    return streakLocked();
}

kit::AdaptiveConcurrency::Decision AdaptiveConcurrencyStore::record(int chunkCount, int firstPassFailures) {
    std::lock_guard lock(mutex_);
    const auto decision = kit::AdaptiveConcurrency::decide(capLocked(), chunkCount, firstPassFailures, streakLocked());
    // The streak is written whatever the cap decision, so the two keys always come from the same
    // decision.
    if (decision.cap) defaults().setInteger(capKey, *decision.cap);
    else defaults().remove(capKey);
    defaults().setInteger(streakKey, decision.cleanStreak);
    return decision;
}

}  // namespace zeduv
