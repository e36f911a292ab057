#include "kit/ChunkPlanner.h"

#include "platform/core/Text.h"

#include <cmath>

namespace kit {

std::int64_t ChunkPlanner::samplesPerChunk() const {
    const double product = chunkSeconds * sampleRate;
    // Beyond 2^62 samples nothing fits in memory anyway; NaN and infinities end here too.
    if (!std::isfinite(product) || product <= 0 || product >= 4.6e18) return 0;
    return static_cast<std::int64_t>(product);
}

std::string ChunkPlanner::stitch(const std::vector<std::string>& pieces) {
    std::string joined;
    for (const auto& piece : pieces) {
        std::string trimmed = platform::core::Text::trimmed(piece);
        if (trimmed.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += trimmed;
    }
    return joined;
}

}  // namespace kit
