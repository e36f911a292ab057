#pragma once
// Where the learned concurrency cap lives: two integers in the user-defaults store,
// "whisperConcurrencyCap" (0 or less, or absent: no cap) and "whisperConcurrencyCleanStreak".
// They survive restarts and are shared by every service. Any thread: reading, deciding and
// writing happen under one lock, so two transcriptions never interleave inside record().
#include "kit/AdaptiveConcurrency.h"
#include "platform/core/Defaults.h"

#include <mutex>
#include <optional>
#include <string>

namespace zeduv {

class AdaptiveConcurrencyStore {
public:
    static constexpr const char* capKey = "whisperConcurrencyCap";
    static constexpr const char* streakKey = "whisperConcurrencyCleanStreak";

    // nullptr: Defaults::standard() at each use.
    explicit AdaptiveConcurrencyStore(platform::core::Defaults* defaults = nullptr) : defaults_(defaults) {}

    // The stored cap when it is greater than 0.
    std::optional<int> cap() const;
    int cleanStreak() const;
    // Decides from the first pass of a transcription split into chunkCount windows and
    // writes the decision back (the cap key is removed when the decision has no cap).
    kit::AdaptiveConcurrency::Decision record(int chunkCount, int firstPassFailures);

private:
    platform::core::Defaults& defaults() const;
    std::optional<int> capLocked() const;
    int streakLocked() const;

    platform::core::Defaults* defaults_;
    mutable std::mutex mutex_;
};

}  // namespace zeduv
