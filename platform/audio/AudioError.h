#pragma once
// The errors of the audio layer: a kind to branch on and a message for the log.
#include <string>

namespace platform::audio {

struct AudioError {
    enum class Kind {
        fileUnreadable,    // a file that cannot be opened or decoded
        noDevice,          // no such device, or no device at all
        deviceOpenFailed,  // the sound server refused to open a stream
        converterFailed,   // the sample-rate converter could not be made or run
    };
    Kind kind = Kind::fileUnreadable;
    std::string message;
};

}  // namespace platform::audio
