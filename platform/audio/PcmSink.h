#pragma once
// An output that pulls interleaved float frames from a render function on a thread of its
// own: the sound server's default output (QtPcmSink) or a simulated device that consumes
// frames in real time without a server (SimulatedPcmSink).
#include "platform/audio/AudioError.h"
#include "platform/core/Expected.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace platform::audio {

struct PcmFormat {
    int sampleRate = 0;
    int channels = 0;
};

class PcmSink {
public:
    // Fills up to `frames` frames and returns how many it wrote; fewer than asked means the
    // stream has ended. Runs on the sink's thread.
    using Render = std::function<std::size_t(float* out, std::size_t frames)>;
    // Runs on the sink's thread once the frames of an ended stream have been played out.
    using Drained = std::function<void()>;

    virtual ~PcmSink() = default;
    // Opens the output for the format; fails with noDevice or deviceOpenFailed.
    virtual core::Expected<void, AudioError> open(const PcmFormat& format, Render render, Drained drained) = 0;
    // Starts or resumes pulling.
    virtual core::Expected<void, AudioError> start() = 0;
    virtual void pause() = 0;
    // Stops pulling and drops what the output still holds; start begins again.
    virtual void stop() = 0;
    // Seconds of rendered audio not yet heard.
    virtual double bufferedSeconds() const = 0;
    // Called on the sink's thread when the output fails while playing (a device gone).
    using Failed = std::function<void(const AudioError&)>;
    virtual void setOnFailure(Failed) {}
};

using PcmSinkFactory = std::function<std::unique_ptr<PcmSink>()>;

// The sound server's default output, over Qt Multimedia.
std::unique_ptr<PcmSink> makeSystemPcmSink();

}  // namespace platform::audio
