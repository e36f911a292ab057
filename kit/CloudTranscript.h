#pragma once
// One successful cloud transcription.
#include "kit/TranscriptSegment.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct CloudTranscript {
    std::string text;
    // The service's segments; absent when it sent none (an empty list is not absent).
    std::optional<std::vector<TranscriptSegment>> segments;
    // The provider's name; the cloud wire always sets "groq".
    std::optional<std::string> provider;

    friend bool operator==(const CloudTranscript&, const CloudTranscript&) = default;
};

}  // namespace kit
