#pragma once
// How many windows of one recording the device may decode at once: a cap learned from the
// failures of first passes. After a failure the cap falls to about 60 % of what was tried
// (at least one below it, never below 1); after enough clean multi-window transcriptions
// in a row it rises by one to probe for more. Pure; any thread.
#include <optional>

namespace kit::AdaptiveConcurrency {

inline constexpr int defaultCleanRunsToProbe = 3;
inline constexpr double backoffFactor = 0.6;

struct Decision {
    std::optional<int> cap;  // none: no cap
    int cleanStreak = 0;
    friend bool operator==(const Decision&, const Decision&) = default;
};

Decision decide(std::optional<int> currentCap, int chunkCount, int firstPassFailures, int cleanStreak,
                int cleanRunsToProbe = defaultCleanRunsToProbe, double backoffFactor = AdaptiveConcurrency::backoffFactor);

}  // namespace kit::AdaptiveConcurrency
