#pragma once
// The audio processor: files to 16000 Hz mono float samples (read in bounded pieces, mixed
// down by the channel mode, resampled by one continuous converter per file), windows padded
// or trimmed for the models, and live capture from a capture source into a growing buffer
// with one energy record per captured buffer.
#include "Murova/AudioConverter.h"
#include "Murova/AudioFileReader.h"
#include "Murova/AudioInputConfig.h"
#include "Murova/AudioPCMBuffer.h"
#include "Murova/AudioSampleStream.h"
#include "Murova/MLTypes.h"
#include "Murova/StageHandOver.h"
#include "Murova/VoiceActivityDetector.h"
#include "Murova/WhisperError.h"
#include "platform/audio/CaptureSource.h"
#include "platform/audio/DeviceCatalog.h"
#include "platform/core/Expected.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace murova {

// A capture device, named by the sound server's stable id.
struct AudioDevice {
    std::string id;
    std::string name;
    bool operator==(const AudioDevice&) const = default;
};

struct AudioEnergy {
    float rel = 0;  // relative energy, 0...1
    float avg = 0;  // root mean square
    float max = 0;  // largest magnitude
    float min = 0;  // smallest magnitude
    bool operator==(const AudioEnergy&) const = default;
};

struct EnergyMeasures {
    float avg = 0;
    float max = 0;
    float min = 0;
};

// Raw pixels of a bitmap: 32 bits per pixel (alpha first, premultiplied, little-endian), rows
// of width × 4 bytes, in the device RGB colour space.
struct WaveformImage {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;
};

using AudioBufferCallback = std::function<void(const std::vector<float>&)>;
using LoadAudioResult = platform::core::Expected<std::vector<float>, WhisperError>;

class AudioProcessing {
public:
    virtual ~AudioProcessing() = default;
    // Every sample captured since the last start, 16000 Hz mono, oldest first.
    virtual std::vector<float> audioSamples() const = 0;
    virtual void purgeAudioSamples(std::int64_t keepingLast) = 0;
    virtual std::vector<float> relativeEnergy() const = 0;
    virtual int relativeEnergyWindow() const = 0;
    virtual void setRelativeEnergyWindow(int window) = 0;
    // Empties the buffers and starts capture from the device (the default input when none).
    virtual platform::core::Expected<void, LiveCaptureError> startRecordingLive(
        std::optional<std::string> inputDeviceID = std::nullopt, AudioBufferCallback callback = {}) = 0;
    // Capture whose buffers arrive through the stream; ending the stream stops capture. A
    // failed start ends the stream with its error.
    virtual std::shared_ptr<AudioSampleStream> startStreamingRecordingLive(
        std::optional<std::string> inputDeviceID = std::nullopt) = 0;
    virtual void pauseRecording() = 0;
    virtual void stopRecording() = 0;
    virtual platform::core::Expected<void, LiveCaptureError> resumeRecordingLive(
        std::optional<std::string> inputDeviceID = std::nullopt, AudioBufferCallback callback = {}) = 0;
    // One window: the samples from startAt, padded with zeros or cut to toLength; null when
    // startAt lies outside the samples.
    virtual std::shared_ptr<AudioProcessorOutputType> padOrTrim(std::span<const float> fromArray, std::int64_t startAt,
                                                                std::int64_t toLength) = 0;
};

class AudioProcessor : public AudioProcessing {
public:
    // Live capture needs a capture source: the application passes the sound server's, tests a
    // file-fed one. Without a factory, starting to record fails with microphoneUnavailable.
    explicit AudioProcessor(platform::audio::CaptureSourceFactory captureSourceFactory = {});
    ~AudioProcessor() override;
    AudioProcessor(const AudioProcessor&) = delete;
    AudioProcessor& operator=(const AudioProcessor&) = delete;

    // ---- Loading (static, synchronous but for the batch loader, which blocks) ----

    static platform::core::Expected<AudioPCMBuffer, WhisperError> loadAudio(
        const std::string& fromPath, const ChannelMode& channelMode = ChannelMode::sumChannels(),
        std::optional<double> startTime = 0.0, std::optional<double> endTime = std::nullopt,
        std::optional<std::uint32_t> maxReadFrameSize = std::nullopt);
    // The span of an open file as a 16000 Hz mono buffer.
    static platform::core::Expected<AudioPCMBuffer, WhisperError> loadAudio(
        AudioFileReader& fromFile, const ChannelMode& channelMode = ChannelMode::sumChannels(),
        std::optional<double> startTime = 0.0, std::optional<double> endTime = std::nullopt,
        std::optional<std::uint32_t> maxReadFrameSize = std::nullopt);
    // frameCount frames (the rest of the file when none) from the current position, read in
    // pieces of at most maxReadFrameSize frames, mixed down and resampled by one converter.
    static std::optional<AudioPCMBuffer> resampleAudio(AudioFileReader& fromFile, double toSampleRate, int channelCount,
                                                       const ChannelMode& channelMode,
                                                       std::optional<std::int64_t> frameCount = std::nullopt,
                                                       std::uint32_t maxReadFrameSize = 1323000);
    // One buffer through a new converter, flushed at its end.
    static std::optional<AudioPCMBuffer> resampleAudio(const AudioPCMBuffer& fromBuffer, double toSampleRate,
                                                       int channelCount);
    // One buffer through a given converter; the converter keeps its state for the next
    // buffer unless endOfInput flushes it. Fails with audioProcessingFailed.
    static platform::core::Expected<AudioPCMBuffer, WhisperError> resampleBuffer(const AudioPCMBuffer& buffer,
                                                                                 AudioConverter& with,
                                                                                 bool endOfInput = false);
    // A one-channel buffer: the input itself when it has fewer than two channels.
    static std::optional<AudioPCMBuffer> convertToMono(const AudioPCMBuffer& buffer, const ChannelMode& mode);
    static LoadAudioResult loadAudioAsFloatArray(const std::string& fromPath,
                                                 const ChannelMode& channelMode = ChannelMode::sumChannels(),
                                                 std::optional<double> startTime = 0.0,
                                                 std::optional<double> endTime = std::nullopt);
    // The first channel, copied in pieces of chunkSize frames; the buffer's samples are
    // cleared behind the copy.
    static std::vector<float> convertBufferToArray(AudioPCMBuffer& buffer, std::int64_t chunkSize = 1024);
    // One result per path, in path order; the files load concurrently.
    static std::vector<LoadAudioResult> loadAudio(const std::vector<std::string>& at,
                                                  const ChannelMode& channelMode = ChannelMode::sumChannels());
    // The whole file summing all channels.
    static platform::core::Expected<AudioPCMBuffer, WhisperError> loadAudioAsync(const std::string& fromPath);
    // A bitmap whose pixel bytes are the raw bytes of the samples, 4 bytes each. None unless
    // the sizes are whole positive numbers and there are width × height samples.
    static std::optional<WaveformImage> createWaveformImage(std::span<const float> fromAudio, double width, double height);
    static std::optional<MLMultiArray> padOrTrimAudio(std::span<const float> fromArray, std::int64_t startAt = 0,
                                                      std::int64_t toLength = 480000, bool saveSegment = false);

    std::shared_ptr<AudioProcessorOutputType> padOrTrim(std::span<const float> fromArray, std::int64_t startAt,
                                                        std::int64_t toLength) override;

    // ---- Live capture ----

    std::optional<std::string> lastInputDevice() const;
    bool isRecording() const;
    std::vector<float> audioSamples() const override;
    void setAudioSamples(std::vector<float> samples);
    std::vector<AudioEnergy> audioEnergy() const;
    void setAudioEnergy(std::vector<AudioEnergy> energy);
    int relativeEnergyWindow() const override;
    void setRelativeEnergyWindow(int window) override;
    std::vector<float> relativeEnergy() const override;
    AudioBufferCallback audioBufferCallback() const;
    void setAudioBufferCallback(AudioBufferCallback callback);
    // Samples (16000 Hz) per buffer handed to processBuffer: captured audio is converted and
    // cut into buffers of this length (1600 = 0.1 s by default).
    int minBufferLength() const;
    void setMinBufferLength(int frames);
    bool isInputSuppressed() const;
    void setInputSuppressed(bool suppressed);
    // Zeros the samples when input is suppressed.
    void suppressInputIfNeeded(std::vector<float>& samples) const;

    platform::core::Expected<void, LiveCaptureError> startRecordingLive(
        std::optional<std::string> inputDeviceID = std::nullopt, AudioBufferCallback callback = {}) override;
    std::shared_ptr<AudioSampleStream> startStreamingRecordingLive(
        std::optional<std::string> inputDeviceID = std::nullopt) override;
    void pauseRecording() override;
    void stopRecording() override;
    platform::core::Expected<void, LiveCaptureError> resumeRecordingLive(
        std::optional<std::string> inputDeviceID = std::nullopt, AudioBufferCallback callback = {}) override;
    void purgeAudioSamples(std::int64_t keepingLast) override;
    // Adds one captured buffer of 16000 Hz mono samples: appends it, records its energy, calls
    // the buffer callback.
    void processBuffer(const std::vector<float>& samples);

    // The capture devices of the catalog that have an id, in its order.
    static std::vector<AudioDevice> getAudioDevices(platform::audio::DeviceCatalog& catalog);
    // The Linux desktop asks no per-application microphone permission: always true.
    static bool requestRecordPermission();

    // ---- Energy measures ----

    static float calculateAverageEnergy(std::span<const float> samples);
    static EnergyMeasures calculateEnergy(std::span<const float> samples);
    // 0...1 against the reference level (-60 dB when none).
    static float calculateRelativeEnergy(std::span<const float> samples, std::optional<float> relativeTo = std::nullopt);
    static std::vector<bool> calculateVoiceActivityInChunks(std::span<const float> samples, std::int64_t chunkCount,
                                                            std::int64_t frameLengthSamples,
                                                            std::int64_t frameOverlapSamples, float energyThreshold);
    // The voiced sample ranges found by the default energy detector.
    static std::vector<IndexRange> calculateNonSilentChunks(std::span<const float> samples);
    // Whether any of the newest nextBufferInSeconds ÷ 0.1 relative energies (the first
    // max(count − 10, 10) of them) lies above the threshold.
    static bool isVoiceDetected(const std::vector<float>& relativeEnergy, float nextBufferInSeconds,
                                float silenceThreshold);

private:
    struct Engine;
    struct Liveness;
    platform::core::Expected<std::shared_ptr<Engine>, LiveCaptureError> setupEngine(
        const std::optional<std::string>& inputDeviceID);
    void tap(Engine& engine, const float* interleaved, std::size_t frames);
    void flushPending(Engine& engine);
    // Stores the engine, stopping and releasing the one it replaces.
    void replaceEngine(std::shared_ptr<Engine> engine);

    platform::audio::CaptureSourceFactory captureSourceFactory_;
    mutable std::mutex mutex_;  // guards every field below
    std::optional<std::string> lastInputDevice_;
    std::shared_ptr<Engine> audioEngine_;
    std::vector<float> audioSamples_;
    std::vector<AudioEnergy> audioEnergy_;
    int relativeEnergyWindow_ = 20;
    AudioBufferCallback audioBufferCallback_;
    int minBufferLength_ = 1600;
    bool isInputSuppressed_ = false;
    std::shared_ptr<Liveness> liveness_;
};

}  // namespace murova
