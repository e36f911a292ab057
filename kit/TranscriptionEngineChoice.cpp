/*
 * Converts a transcription engine choice to and from its stored text; parsing accepts only the two
 * exact lower-case strings and yields nullopt for anything else.
 */
#include "kit/TranscriptionEngineChoice.h"

namespace kit {

std::string_view storedString(TranscriptionEngineChoice choice) {
    return choice == TranscriptionEngineChoice::cloud ? "cloud" : "local";
}

std::optional<TranscriptionEngineChoice> parseTranscriptionEngineChoice(std::string_view text) {
    if (text == "local") return TranscriptionEngineChoice::local;
    if (text == "cloud") return TranscriptionEngineChoice::cloud;
    return std::nullopt;
}

}  // namespace kit
