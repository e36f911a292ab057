#pragma once
// The router's result: the transcript and the engine that produced it.
#include "kit/EngineAttribution.h"

#include <string>

namespace kit {

struct TranscriptionOutcome {
    TranscriptionOutcome(std::string text, EngineAttribution engine) : text(std::move(text)), engine(std::move(engine)) {}
    // Empty when the speech gate found no voice.
    std::string text;
    EngineAttribution engine;
    friend bool operator==(const TranscriptionOutcome&, const TranscriptionOutcome&) = default;
};

}  // namespace kit
