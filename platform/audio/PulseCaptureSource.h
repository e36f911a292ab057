#pragma once
// Capture from a PulseAudio input (PipeWire's PulseAudio server included) over libpulse, with
// the stream's own timing: every captured frame has the time it was heard. A recording holds
// the frames heard from start to stop, and no others: frames the server hands over late
// (a source that delivers in large blocks, a machine under load) are waited for at the stop,
// and frames heard before the start are dropped. A microphone is opened at start and closed
// at stop; between recordings only the connection to the server stays. An input fed from an
// output's monitor (the monitor remapped, or a virtual source on it) is recorded from prepare
// on, and the last seconds of it are kept: an output renders ahead of the clock and its monitor
// passes each block on once, to the streams connected then, so a stream opened at the start
// would miss what was rendered for the moments after it. Choosing another input, a lost
// server or the source's end closes that stream.
//
// Buffers of bufferFrames interleaved float frames reach the handler on libpulse's thread.
#include "platform/audio/CaptureSource.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::audio {

class PulseCaptureSource : public CaptureSource {
public:
    // Connects to the sound server and takes its default input. A source whose server does
    // not answer reports no format.
    PulseCaptureSource();
    ~PulseCaptureSource() override;
    PulseCaptureSource(const PulseCaptureSource&) = delete;
    PulseCaptureSource& operator=(const PulseCaptureSource&) = delete;

    // Whether the sound server answered.
    bool isConnected() const;

    core::Expected<void, AudioError> selectDevice(const std::string& deviceID) override;
    CaptureFormat format() const override;
    void setBufferHandler(BufferHandler handler) override;
    core::Expected<void, AudioError> prepare() override;
    core::Expected<void, AudioError> start() override;
    void stop() override;

    struct Impl;

private:
    // A connection lost (the sound server restarted) is made anew at the next prepare or
    // start, on the same input.
    void reconnectIfLost();
    std::unique_ptr<Impl> impl_;
    std::optional<std::string> selected_;  // the input chosen by selectDevice, if any
};

}  // namespace platform::audio
