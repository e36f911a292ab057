#pragma once
// What the progress callback sees while a window is decoded, and the coarse states of a
// transcription.
#include "Murova/TranscriptionTimings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murova {

struct TranscriptionProgress {
    TranscriptionTimings timings;
    std::string text;
    std::vector<int> tokens;
    std::optional<float> temperature;
    std::optional<float> avgLogprob;
    std::optional<float> compressionRatio;
    // The window being decoded, counted from 0.
    int windowId = 0;
};

enum class TranscriptionState { convertingAudio, transcribing, finished };

// "Converting Audio", "Transcribing", "Finished".
constexpr std::string_view description(TranscriptionState state) {
    switch (state) {
        case TranscriptionState::convertingAudio: return "Converting Audio";
        case TranscriptionState::transcribing: return "Transcribing";
        case TranscriptionState::finished: return "Finished";
    }
    return "";
}

}  // namespace murova
