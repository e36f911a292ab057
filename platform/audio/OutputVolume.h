#pragma once
// The main volume of the system's default output, on a linear scale from 0 (silent) to 1
// (the device's nominal full volume). The default output is looked up at every call.
#include <memory>
#include <optional>

namespace platform::audio {

class OutputVolume {
public:
    virtual ~OutputVolume() = default;
    // nullopt when there is no sound server or no default output.
    virtual std::optional<float> read() = 0;
    // Sets the volume (the caller clamps it); false when it could not be written.
    virtual bool write(float volume) = 0;
};

// The sound server's default sink through libpulse (PulseAudio, or PipeWire's pulse server).
std::unique_ptr<OutputVolume> makeSystemOutputVolume();

}  // namespace platform::audio
