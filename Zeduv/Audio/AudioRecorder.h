#pragma once
// Microphone capture for one dictation at a time, handed over as 16 kHz mono float samples.
// The capture engine (a source, its converter and the tap between them) is built once and
// kept prepared across dictations; only a change of input device rebuilds it. The tap runs on
// the capture thread: it converts each buffer, appends it under the buffer lock and posts the
// buffer's level to the main queue. Everything else runs on the main thread.
#include "Zeduv/Audio/RecordingError.h"
#include "platform/audio/CaptureSource.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Expected.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

// Linux has no per-application microphone permission: access is whatever the sound server
// allows, so the recorder sees "authorized" unless its owner installs another answer.
enum class MicrophoneAuthorization { notDetermined, restricted, denied, authorized };

class AudioRecorder {
public:
    static constexpr double targetSampleRate = 16000;

    // The prepared capture engine.
    struct Prepared {
        std::unique_ptr<platform::audio::Resampler> converter;
        std::unique_ptr<platform::audio::CaptureSource> engine;  // declared after the converter: goes first
        platform::audio::CaptureFormat targetFormat{targetSampleRate, 1};
        std::optional<std::string> deviceID;  // the input device in force when it was built
    };

    // Captures from the sound server's inputs.
    AudioRecorder();
    // Captures from the sources the factory makes (tests and the renderer use file sources).
    explicit AudioRecorder(platform::audio::CaptureSourceFactory factory);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // The chosen input device (a device id of AudioDeviceManager); absent: the default input.
    // Setting another value discards the prepared engine.
    const std::optional<std::string>& inputDeviceID() const { return inputDeviceID_; }
    void setInputDeviceID(std::optional<std::string> deviceID);

    // Receives the level (0 to 1) of each captured buffer on the main thread. Safe to set or
    // clear while capture runs; a level posted before a clear may still arrive or be dropped.
    void setOnAudioLevel(std::function<void(float)> onAudioLevel);
    bool hasAudioLevelCallback() const;

    // Begins capture. Fails with microphoneAccessDenied, with formatError or converterError
    // from preparing, or with the engine's own start error.
    platform::core::Expected<void, RecorderStartError> startRecording();
    // Stops capture and gives every sample captured since the start (possibly none).
    std::vector<float> stopRecording();

    // The prepared engine, built when needed; fails with formatError or converterError.
    platform::core::Expected<Prepared*, RecordingError> preparedEngine();
    void discardPreparedEngine();
    bool hasPreparedEngine() const { return prepared_ != nullptr; }

    // The capture buffer, read under its lock while capture runs (the chunk pump).
    std::size_t capturedSampleCount() const;
    std::vector<float> samplesFrom(std::size_t index) const;

    // The authorisation answer (default: authorized).
    void setAuthorizationProvider(std::function<MicrophoneAuthorization()> provider);

    // Root mean square × 25, capped at 1; 0 for no samples.
    static float level(const float* samples, std::size_t count);

private:
    struct Shared;
    platform::core::Expected<void, RecordingError> build();

    platform::audio::CaptureSourceFactory factory_;
    std::unique_ptr<Prepared> prepared_;
    std::shared_ptr<Shared> shared_;
    std::optional<std::string> inputDeviceID_;
    std::function<MicrophoneAuthorization()> authorization_;
};

}  // namespace zeduv
