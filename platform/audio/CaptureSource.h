#pragma once
// A source of captured audio: a sound-server input (PulseCaptureSource, or QtCaptureSource
// where no PulseAudio server answers) or a file played as if it were a microphone
// (FileCaptureSource). It hands interleaved float buffers of bufferFrames frames to its
// handler on its capture thread.
#include "platform/audio/AudioError.h"
#include "platform/core/Expected.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

struct CaptureFormat {
    double sampleRate = 0;
    int channels = 0;
    // A source without a device reports no channels and no rate.
    bool isUsable() const { return channels > 0 && sampleRate > 0; }
};

class CaptureSource {
public:
    using BufferHandler = std::function<void(const float* interleaved, std::size_t frames)>;
    // Frames per buffer handed to the handler (the last buffer before a stop may be shorter).
    static constexpr std::size_t bufferFrames = 1024;

    virtual ~CaptureSource() = default;
    // Captures from the device with this id instead of the default input. Fails with noDevice
    // when no such device exists; the source then stays on the default input.
    virtual core::Expected<void, AudioError> selectDevice(const std::string& deviceID) = 0;
    // The format of the buffers: the device's own rate and channel count.
    virtual CaptureFormat format() const = 0;
    // Set before start; runs on the capture thread.
    virtual void setBufferHandler(BufferHandler handler) = 0;
    // Allocates what capture needs without starting it.
    virtual core::Expected<void, AudioError> prepare() = 0;
    virtual core::Expected<void, AudioError> start() = 0;
    // Stops capture; when it returns, the handler is not running and will not run again until
    // the next start. A source can be started again after a stop.
    virtual void stop() = 0;
};

using CaptureSourceFactory = std::function<std::unique_ptr<CaptureSource>()>;

// The sound server's default input: over libpulse where a PulseAudio server answers, else
// over Qt Multimedia.
std::unique_ptr<CaptureSource> makeSystemCaptureSource();

}  // namespace platform::audio
