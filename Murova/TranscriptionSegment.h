#pragma once
// One stretch of transcribed speech with its timing, tokens and the confidence values of the
// decoding window it came from.
#include "Murova/JsonCoding.h"
#include "Murova/WordTiming.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murova {

struct TranscriptionSegment {
    std::int64_t id = 0;
    // Sample offset of the decoding window the segment came from.
    std::int64_t seek = 0;
    float start = 0.0f;
    float end = 0.0f;
    std::string text;
    std::vector<std::int64_t> tokens;
    // One map per token: token id -> log-probability.
    std::vector<std::map<std::int64_t, float>> tokenLogProbs;
    float temperature = 0.0f;
    float avgLogprob = 0.0f;
    float compressionRatio = 0.0f;
    float noSpeechProb = 0.0f;
    std::optional<std::vector<WordTiming>> words;

    float duration() const { return end - start; }

    // Field by field: texts by canonical equivalence, floats by value.
    bool operator==(const TranscriptionSegment& other) const;
};

// "words" is written only when present; missing or null reads as absent.
void to_json(Json& json, const TranscriptionSegment& segment);
void from_json(const Json& json, TranscriptionSegment& segment);

}  // namespace murova

template <>
struct std::hash<murova::TranscriptionSegment> {
    std::size_t operator()(const murova::TranscriptionSegment& segment) const noexcept;
};
