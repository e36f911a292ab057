#include "kit/PauseCutPlanner.h"

#include <algorithm>
#include <cmath>

namespace kit {

std::optional<std::int64_t> PauseCutPlanner::cutOffset(std::int64_t outstandingSamples,
                                                       const std::vector<float>& probabilities) const {
    const double duration = static_cast<double>(outstandingSamples) / sampleRate;
    if (!std::isfinite(duration) || !(duration >= minSeconds)) return std::nullopt;
    if (probabilities.empty()) return std::nullopt;
    const double frameLength = duration / static_cast<double>(probabilities.size());

    // A frame is pause only when its probability is a number at or below the threshold; a
    // NaN frame counts as speech, so every step below moves on.
    const auto isPause = [this](float p) { return p <= speechThreshold; };
    std::optional<double> cutTime;
    const std::size_t count = probabilities.size();
    for (std::size_t i = 0; i < count;) {
        if (!isPause(probabilities[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < count && isPause(probabilities[j])) ++j;
        const double start = frameLength * static_cast<double>(i);
        const double length = frameLength * static_cast<double>(j - i);
        if (length >= minPauseSeconds && start < capSeconds && start + length > minSeconds)
            cutTime = std::clamp(start + length / 2, minSeconds, capSeconds);
        i = j;
    }
    if (cutTime) return static_cast<std::int64_t>(sampleRate * *cutTime);
    if (duration >= capSeconds) return static_cast<std::int64_t>(sampleRate * capSeconds);
    return std::nullopt;
}

}  // namespace kit
