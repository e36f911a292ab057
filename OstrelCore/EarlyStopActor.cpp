/*
 * One map from run identifiers to stop flags, guarded by a single mutex so set, get and remove
 * from different threads never interleave.
 */
#include "OstrelCore/EarlyStopActor.h"

namespace ostrelcore {

void EarlyStopActor::set(bool value, const UUID& id) {
    std::lock_guard lock(mutex_);
    shouldStop_[id] = value;
}

bool EarlyStopActor::get(const UUID& id) const {
    std::lock_guard lock(mutex_);
    auto it = shouldStop_.find(id);
    // A run with no entry reads as false, and reading never adds an entry.
    return it != shouldStop_.end() && it->second;
}

std::optional<bool> EarlyStopActor::remove(const UUID& id) {
    std::lock_guard lock(mutex_);
    auto it = shouldStop_.find(id);
    if (it == shouldStop_.end()) return std::nullopt;
    bool value = it->second;
    shouldStop_.erase(it);
    return value;
}

}  // namespace ostrelcore
