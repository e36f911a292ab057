/*
 * Implements the race outcome, which is fixed once. One mutex guards the settled flag, the winner
 * and the count of sides still running. The condition variable wakes value() when settle() runs,
 * either on a success or when attemptFailed() brings the count to zero.
 */
#include "kit/TranscriptionRace.h"

namespace kit {

std::optional<TranscriptionAttempt> TranscriptionRace::value() {
    std::unique_lock lock(mutex_);
    settledSignal_.wait(lock, [&] { return settled_; });
    return winner_;
}

void TranscriptionRace::settle(std::optional<TranscriptionAttempt> attempt) {
    {
        std::lock_guard lock(mutex_);
        if (settled_) return;
        settled_ = true;
        winner_ = std::move(attempt);
    }
    settledSignal_.notify_all();
}

void TranscriptionRace::attemptFailed() {
    bool settleNow = false;
    {
        std::lock_guard lock(mutex_);
        pending_ -= 1;
        settleNow = pending_ <= 0 && !settled_;
    }
    if (settleNow) settle(std::nullopt);
}

bool TranscriptionRace::isSettled() const {
    std::lock_guard lock(mutex_);
    return settled_;
}

}  // namespace kit
