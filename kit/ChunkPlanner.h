#pragma once
// The chunking setting of chunked cloud transcription, and the join of the chunks' texts.
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct ChunkPlanner {
    double chunkSeconds = 0;  // 0 or less: chunking is off
    double sampleRate = 16000;

    // chunkSeconds x sampleRate truncated toward zero; 0 when the setting is not a finite
    // number or its product does not fit (chunking off). Positive means chunking is on.
    std::int64_t samplesPerChunk() const;

    // Trims white space and line breaks from both ends of every piece, drops the empty ones
    // and joins the rest, in order, with one space.
    static std::string stitch(const std::vector<std::string>& pieces);
};

}  // namespace kit
