/*
 * Coalesces concurrent loads: the first caller publishes a shared future under the mutex and runs
 * the operation outside it. It then clears the slot and fulfils the promise that later arrivals
 * block on.
 */
#include "OstrelCore/LoadModelsCoordinator.h"

namespace ostrelcore {

ModelResult<void> LoadModelsCoordinator::run(const Operation& operation) {
    std::promise<ModelResult<void>> promise;
    {
        std::unique_lock lock(mutex_);
        if (inflightLoad_) {
            auto joined = *inflightLoad_;
            lock.unlock();
            return joined.get();
        }
        inflightLoad_ = promise.get_future().share();
    }
    ModelResult<void> outcome = platform::core::unexpected(
        toModelError(OstrelCoreError::invalidConfiguration("The model load ended with an exception")));
    try {
        outcome = operation();
    } catch (...) {
        // Reported to every waiting caller as a failure; the next call tries again.
    }
    {
        std::lock_guard lock(mutex_);
        // The slot is cleared before set_value, so a caller arriving from here on starts a new
        // load instead of joining the finished one.
        inflightLoad_.reset();
    }
    promise.set_value(outcome);
    return outcome;
}

}  // namespace ostrelcore
