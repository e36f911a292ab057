/*
 * Turns a failed recorder start into the text a log shows: the recorder's own errors give their
 * case name, and a capture engine error gives its message unchanged.
 */
#include "Zeduv/Audio/RecordingError.h"

namespace zeduv {

std::string_view toString(RecordingError error) {
    switch (error) {
        case RecordingError::microphoneAccessDenied:
            return "microphoneAccessDenied";
        case RecordingError::formatError:
            return "formatError";
        case RecordingError::converterError:
            return "converterError";
    }
    // Reached only for a value outside the three enumerators, such as one cast from an integer.
    return "unknown";
}

std::string describe(const RecorderStartError& error) {
    if (const auto* own = std::get_if<RecordingError>(&error)) return std::string(toString(*own));
    return std::get<platform::audio::AudioError>(error).message;
}

}  // namespace zeduv
