/*
 * Computes the next cap and clean streak from one transcription's first-pass failures.
 */
#include "kit/AdaptiveConcurrency.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit::AdaptiveConcurrency {

namespace {

int saturatingIncrement(int value) { return value == std::numeric_limits<int>::max() ? value : value + 1; }

}  // namespace

Decision decide(std::optional<int> currentCap, int chunkCount, int firstPassFailures, int cleanStreak,
                int cleanRunsToProbe, double factor) {
    if (firstPassFailures >= 1) {
        // With no cap yet, the chunk count stands in for what was tried, at least 1. Example: no
        // cap, 10 chunks, factor 0.6: oneBelow 9, fraction floor(6.0) = 6, new cap 6.
        const int base = currentCap ? *currentCap : (chunkCount > 0 ? chunkCount : 1);
        const int oneBelow = std::max(base - 1, 1);
        const double scaled = std::floor(factor * static_cast<double>(base));
        // A factor outside [0, 1] or a huge base must not overflow the conversion.
        const int fraction = std::isfinite(scaled) && scaled < static_cast<double>(std::numeric_limits<int>::max())
                                 ? std::max(static_cast<int>(std::max(scaled, 0.0)), 1)
                                 : std::numeric_limits<int>::max();
        // A failure also resets the streak. Example with base 2: oneBelow 1, fraction floor(1.2) =
        // 1, cap 1.
        return {std::min(oneBelow, fraction), 0};
    }
    if (!currentCap) return {std::nullopt, saturatingIncrement(cleanStreak)};
    // With the default of 3 runs, a streak of 1 becomes 2 and the cap holds. A streak of 2 reaches
    // 3, so the cap rises by one and the streak restarts at 0.
    if (saturatingIncrement(cleanStreak) < cleanRunsToProbe) return {currentCap, saturatingIncrement(cleanStreak)};
    return {saturatingIncrement(*currentCap), 0};
}

}  // namespace kit::AdaptiveConcurrency
