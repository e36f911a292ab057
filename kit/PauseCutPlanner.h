#pragma once
// Where to cut a growing recording into a chunk: at the middle of the latest pause that
// ends after the shortest chunk length and starts before the longest, else at the longest
// length once it is reached.
#include <cstdint>
#include <optional>
#include <vector>

namespace kit {

struct PauseCutPlanner {
    double minSeconds = 6;          // no chunk is shorter
    double capSeconds = 20;         // no chunk is longer
    double minPauseSeconds = 0.25;  // shortest pause that may carry a cut
    float speechThreshold = 0.5f;   // a frame at or below this is pause
    double sampleRate = 16000;

    // Given the length of the stretch in samples and its per-frame speech probabilities
    // (frames of equal length covering the stretch), the length of the chunk to cut from its
    // start, or nullopt when no cut should be made yet (never without probabilities). Ends
    // on any input: a probability that is not a number counts as speech.
    std::optional<std::int64_t> cutOffset(std::int64_t outstandingSamples,
                                          const std::vector<float>& frameProbabilities) const;
};

}  // namespace kit
