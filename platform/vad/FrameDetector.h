#pragma once
// A voice-activity detector that gives one speech probability per fixed-length frame.
#include "platform/core/Expected.h"

#include <cstddef>
#include <span>
#include <vector>

namespace platform::vad {

class FrameDetector {
public:
    virtual ~FrameDetector() = default;
    // Samples per frame (the last frame holds the remainder).
    virtual std::size_t frameLength() const = 0;
    // One probability from 0 to 1 per frame, in order; empty for no samples. Mono 16 kHz
    // float samples. Safe to call from several threads at once; runs on the calling thread.
    virtual core::Expected<std::vector<float>, core::Error> process(std::span<const float> samples) const = 0;
};

}  // namespace platform::vad
