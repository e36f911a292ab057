#pragma once
// Stop flags keyed by a decoding run's identifier: the progress callback's answer reaches the
// running decoding loop through it. Operations run one at a time.
#include "OstrelCore/UUID.h"

#include <mutex>
#include <optional>
#include <unordered_map>

namespace ostrelcore {

class EarlyStopActor {
public:
    EarlyStopActor() = default;
    virtual ~EarlyStopActor() = default;
    EarlyStopActor(const EarlyStopActor&) = delete;
    EarlyStopActor& operator=(const EarlyStopActor&) = delete;

    // Stores the flag for the run, replacing an earlier one.
    virtual void set(bool value, const UUID& id);
    // The stored flag, false when the run has none.
    virtual bool get(const UUID& id) const;
    // Removes the run's entry; its flag, or nothing when there was none.
    virtual std::optional<bool> remove(const UUID& id);

private:
    mutable std::mutex mutex_;
    std::unordered_map<UUID, bool> shouldStop_;
};

}  // namespace ostrelcore
