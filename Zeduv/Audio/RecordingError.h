#pragma once
// Why the recorder could not start. No message text of its own: a caller that prints it
// prints the case name.
#include "platform/audio/AudioError.h"

#include <string>
#include <string_view>
#include <variant>

namespace zeduv {

enum class RecordingError {
    microphoneAccessDenied,
    formatError,
    converterError,
};

// The case name ("formatError").
std::string_view toString(RecordingError error);

// A failed start: one of the recorder's own errors, or the capture engine's start error
// passed through unchanged.
using RecorderStartError = std::variant<RecordingError, platform::audio::AudioError>;

// The text the log shows for a failed start.
std::string describe(const RecorderStartError& error);

}  // namespace zeduv
