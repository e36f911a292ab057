/*
 * Defines the factory functions and the text forms of WhisperError. Each factory pairs one Kind
 * with a message; kindName gives the name of a kind, and description combines that name with the
 * message.
 */
#include "Murova/WhisperError.h"

#include "OstrelCore/Logging.h"

namespace murova {

// Expands to a static factory named after the kind: decodingFailed(msg) builds an error of
// Kind::decodingFailed carrying msg.
#define MUROVA_WHISPER_ERROR_FACTORY(name) \
    WhisperError WhisperError::name(std::string message) { return WhisperError(Kind::name, std::move(message)); }

MUROVA_WHISPER_ERROR_FACTORY(tokenizerUnavailable)
MUROVA_WHISPER_ERROR_FACTORY(modelsUnavailable)
MUROVA_WHISPER_ERROR_FACTORY(prefillFailed)
MUROVA_WHISPER_ERROR_FACTORY(audioProcessingFailed)
MUROVA_WHISPER_ERROR_FACTORY(decodingLogitsFailed)
MUROVA_WHISPER_ERROR_FACTORY(segmentingFailed)
MUROVA_WHISPER_ERROR_FACTORY(loadAudioFailed)
MUROVA_WHISPER_ERROR_FACTORY(prepareDecoderInputsFailed)
MUROVA_WHISPER_ERROR_FACTORY(transcriptionFailed)
MUROVA_WHISPER_ERROR_FACTORY(decodingFailed)
MUROVA_WHISPER_ERROR_FACTORY(microphoneUnavailable)
MUROVA_WHISPER_ERROR_FACTORY(initializationError)

#undef MUROVA_WHISPER_ERROR_FACTORY

const char* WhisperError::kindName(Kind kind) {
    switch (kind) {
        case Kind::tokenizerUnavailable: return "tokenizerUnavailable";
        case Kind::modelsUnavailable: return "modelsUnavailable";
        case Kind::prefillFailed: return "prefillFailed";
        case Kind::audioProcessingFailed: return "audioProcessingFailed";
        case Kind::decodingLogitsFailed: return "decodingLogitsFailed";
        case Kind::segmentingFailed: return "segmentingFailed";
        case Kind::loadAudioFailed: return "loadAudioFailed";
        case Kind::prepareDecoderInputsFailed: return "prepareDecoderInputsFailed";
        case Kind::transcriptionFailed: return "transcriptionFailed";
        case Kind::decodingFailed: return "decodingFailed";
        case Kind::microphoneUnavailable: return "microphoneUnavailable";
        case Kind::initializationError: return "initializationError";
    }
    // Reached only for a value outside the listed kinds, which is then reported as
    // transcriptionFailed.
    return "transcriptionFailed";
}

std::string WhisperError::errorDescription() const {
    // Every call logs the message at error level before returning it, so each read of
    // errorDescription adds a log line.
    ostrelcore::Logging::error(message_);
    return message_;
}

std::string WhisperError::description() const {
    // Example: Kind::decodingFailed with message x gives decodingFailed("x"); quotes inside the
    // message are not escaped.
    return std::string(kindName(kind_)) + "(\"" + message_ + "\")";
}

}  // namespace murova
