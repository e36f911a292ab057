/*
 * Builds a capture engine and keeps it for later dictations. A factory makes the source; the
 * chosen device is selected, with the default input as fallback; a resampler is made from the
 * source's format; and a buffer handler runs on the capture thread. Shared holds the sample buffer
 * and the level callback, each under its own mutex. The recorder owns Shared, while the handler
 * and the posted level blocks hold it weakly, so they do nothing once the recorder is gone.
 * startRecording clears the buffer, reuses or rebuilds the engine, resets the converter and
 * starts. stopRecording stops, appends the converter's tail, prepares the engine again and moves
 * the samples out.
 */
#include "Zeduv/Audio/AudioRecorder.h"

#include "platform/audio/FiniteSamples.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <algorithm>
#include <cmath>

namespace zeduv {

namespace core = platform::core;
namespace audio = platform::audio;

// What the tap on the capture thread shares with the recorder. The tap holds it weakly.
struct AudioRecorder::Shared {
    mutable std::mutex bufferLock;
    std::vector<float> audioBuffer;
    mutable std::mutex levelLock;
    std::function<void(float)> onAudioLevel;
};

AudioRecorder::AudioRecorder() : AudioRecorder(audio::makeSystemCaptureSource) {}

AudioRecorder::AudioRecorder(audio::CaptureSourceFactory factory)
    : factory_(std::move(factory)), shared_(std::make_shared<Shared>()) {}

AudioRecorder::~AudioRecorder() { discardPreparedEngine(); }

void AudioRecorder::setInputDeviceID(std::optional<std::string> deviceID) {
    // The same value (including absent to absent) keeps the prepared engine. A different one stops
    // and discards it, and the next start builds an engine for the new device.
    if (deviceID == inputDeviceID_) return;
    inputDeviceID_ = std::move(deviceID);
    discardPreparedEngine();
}

void AudioRecorder::setOnAudioLevel(std::function<void(float)> onAudioLevel) {
    std::lock_guard lock(shared_->levelLock);
    shared_->onAudioLevel = std::move(onAudioLevel);
}

bool AudioRecorder::hasAudioLevelCallback() const {
    std::lock_guard lock(shared_->levelLock);
    return static_cast<bool>(shared_->onAudioLevel);
}

void AudioRecorder::setAuthorizationProvider(std::function<MicrophoneAuthorization()> provider) {
    authorization_ = std::move(provider);
}

float AudioRecorder::level(const float* samples, std::size_t count) {
    if (count == 0) return 0;
    double sum = 0;
    // Squares are summed in double. For example, a constant amplitude of 0.02 gives an RMS of
    // 0.02, times 25 is 0.5. Anything at or above 0.04 caps at 1.
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return static_cast<float>(std::min(1.0, std::sqrt(sum / static_cast<double>(count)) * 25.0));
}

core::Expected<void, RecorderStartError> AudioRecorder::startRecording() {
    // Without a provider the status is authorized. Any other answer fails with
    // microphoneAccessDenied, and only notDetermined also logs a line.
    MicrophoneAuthorization status = authorization_ ? authorization_() : MicrophoneAuthorization::authorized;
    if (status != MicrophoneAuthorization::authorized) {
        if (status == MicrophoneAuthorization::notDetermined) core::Log::line("Microphone access denied");
        return core::unexpected(RecorderStartError(RecordingError::microphoneAccessDenied));
    }
    {
        std::lock_guard lock(shared_->bufferLock);
        shared_->audioBuffer.clear();
    }
    auto prepared = preparedEngine();
    if (!prepared) return core::unexpected(RecorderStartError(prepared.error()));
    // A new recording starts a new stream: nothing of the last one stays in the filter.
    (*prepared)->converter->reset();
    auto started = (*prepared)->engine->start();
    if (!started) return core::unexpected(RecorderStartError(started.error()));
    return {};
}

std::vector<float> AudioRecorder::stopRecording() {
    // Without a prepared engine, only the buffer is handed over.
    if (prepared_) {
        prepared_->engine->stop();
        // The capture thread is done: take what the converter's filter still holds.
        if (auto tail = prepared_->converter->process(nullptr, 0, true); tail && !tail->empty()) {
            std::lock_guard lock(shared_->bufferLock);
            shared_->audioBuffer.insert(shared_->audioBuffer.end(), tail->begin(), tail->end());
        }
        (void)prepared_->engine->prepare();
    }
    std::lock_guard lock(shared_->bufferLock);
    std::vector<float> samples = std::move(shared_->audioBuffer);
    // The moved-from buffer is cleared so that it is certainly empty for capturedSampleCount and
    // the next recording.
    shared_->audioBuffer.clear();
    return samples;
}

core::Expected<AudioRecorder::Prepared*, RecordingError> AudioRecorder::preparedEngine() {
    // Reused only when it was built for the current device id. Otherwise the old engine is stopped
    // and dropped first. When the build fails, prepared_ stays empty.
    if (prepared_ && prepared_->deviceID == inputDeviceID_) return prepared_.get();
    discardPreparedEngine();
    if (auto built = build(); !built) return core::unexpected(built.error());
    return prepared_.get();
}

core::Expected<void, RecordingError> AudioRecorder::build() {
    std::unique_ptr<audio::CaptureSource> engine = factory_ ? factory_() : nullptr;
    // A missing factory, or one that returns nothing, is reported as formatError.
    if (!engine) return core::unexpected(RecordingError::formatError);
    if (inputDeviceID_) {
        // A device that cannot be selected is not an error: capture goes on from the default
        // input.
        if (auto selected = engine->selectDevice(*inputDeviceID_); !selected) {
            core::Log::event(core::Emoji::warning, "Failed to set input device (status: " + selected.error().message +
                                                       "), using system default");
        }
    }
    const audio::CaptureFormat input = engine->format();
    if (!input.isUsable()) return core::unexpected(RecordingError::formatError);
    // Converts the source's rate and channels to 16 kHz. From 48 kHz, for example, roughly a third
    // as many samples come out as frames go in.
    auto converter = audio::Resampler::make(input.sampleRate, input.channels, targetSampleRate);
    if (!converter) return core::unexpected(RecordingError::converterError);

    auto prepared = std::make_unique<Prepared>();
    prepared->converter = std::move(converter).value();
    prepared->deviceID = inputDeviceID_;
    // Both the converter and the engine live in the same Prepared, and discardPreparedEngine stops
    // the engine before resetting it.
    audio::Resampler* resampler = prepared->converter.get();
    std::weak_ptr<Shared> weak = shared_;
    const auto channels = static_cast<std::size_t>(input.channels);
    // Holds Shared weakly, so a buffer arriving after the recorder is gone is dropped.
    engine->setBufferHandler([weak, resampler, channels](const float* interleaved, std::size_t frames) {
        auto shared = weak.lock();
        if (!shared) return;
        // Whatever the source, a non-finite sample is silence before it reaches the
        // resampler, whose filter would smear it over its neighbours.
        std::vector<float> finite;
        // The buffer is copied only when it has a non-finite sample. The usual path passes the
        // source buffer straight through.
        if (audio::hasNonFinite(interleaved, frames * channels)) {
            finite.assign(interleaved, interleaved + frames * channels);
            audio::replaceNonFinite(finite.data(), finite.size());
            interleaved = finite.data();
        }
        auto converted = resampler->process(interleaved, frames);
        // A failed conversion drops only this buffer, and capture continues with the next.
        if (!converted) {
            core::Log::line("Conversion error: " + converted.error().message);
            return;
        }
        std::vector<float>& samples = *converted;
        {
            std::lock_guard lock(shared->bufferLock);
            shared->audioBuffer.insert(shared->audioBuffer.end(), samples.begin(), samples.end());
        }
        bool wantsLevel;
        {
            std::lock_guard lock(shared->levelLock);
            // Checked only to skip computing a level nobody reads.
            wantsLevel = static_cast<bool>(shared->onAudioLevel);
        }
        if (!wantsLevel) return;
        float value = level(samples.data(), samples.size());
        // Weak as well: a level arriving after the recorder is gone is dropped.
        core::Dispatch::main().async([weak, value] {
            auto s = weak.lock();
            if (!s) return;
            std::function<void(float)> callback;
            {
                std::lock_guard lock(s->levelLock);
                // Read again on the main thread, so a callback cleared meanwhile is not called. It
                // is called outside the lock, so it may itself set or clear the callback.
                callback = s->onAudioLevel;
            }
            if (callback) callback(value);
        });
    });
    // A failed prepare discards the new source and converter, leaving no prepared engine.
    if (auto ready = engine->prepare(); !ready) return core::unexpected(RecordingError::formatError);
    prepared->engine = std::move(engine);
    prepared_ = std::move(prepared);
    return {};
}

void AudioRecorder::discardPreparedEngine() {
    if (!prepared_) return;
    prepared_->engine->stop();
    prepared_.reset();
}

std::size_t AudioRecorder::capturedSampleCount() const {
    std::lock_guard lock(shared_->bufferLock);
    return shared_->audioBuffer.size();
}

std::vector<float> AudioRecorder::samplesFrom(std::size_t index) const {
    std::lock_guard lock(shared_->bufferLock);
    // An index at or past the end gives an empty vector. For example, with 32000 samples captured,
    // samplesFrom(16000) returns the last 16000.
    if (index >= shared_->audioBuffer.size()) return {};
    return std::vector<float>(shared_->audioBuffer.begin() + static_cast<std::ptrdiff_t>(index), shared_->audioBuffer.end());
}

}  // namespace zeduv
