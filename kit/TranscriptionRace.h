#pragma once
// The shared state of one cloud/local race: settles once, with the first success, or with
// no attempt when both sides have failed.
#include "kit/TranscriptionAttempt.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace kit {

class TranscriptionRace {
public:
    // Blocks until the race is settled and gives the winner (at once when already settled).
    std::optional<TranscriptionAttempt> value();
    // Fixes the outcome; only the first call has an effect. Wakes the waiter outside the lock.
    void settle(std::optional<TranscriptionAttempt> attempt);
    // One side failed: when no side is left able to win and nothing has settled, settles
    // with no attempt.
    void attemptFailed();
    bool isSettled() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable settledSignal_;
    bool settled_ = false;
    int pending_ = 2;
    std::optional<TranscriptionAttempt> winner_;
};

}  // namespace kit
