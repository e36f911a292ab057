/*
 * Runs live transcription as a loop on the caller's thread: it starts capture, then, while
 * recording, re-transcribes the whole captured buffer and splits each pass's segments into
 * confirmed and unconfirmed ones. All state lives in Core and is touched only by tasks on a serial
 * executor. The loop and public calls reach it through onExecutor, which blocks until the task has
 * run, and capture and decoding threads through post, which queues and returns. Every state write
 * reports the old and new state to the callback. A LiveLoopSleeper paces waiting passes, and
 * stopping wakes it early.
 */
#include "Murova/AudioStreamTranscriber.h"

#include "Murova/TextUtilities.h"
#include "Murova/TranscriptionTimings.h"
#include "OstrelCore/Logging.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace murova {

using ostrelcore::Logging;
using platform::core::unexpected;

namespace {

// Wait between checks when too little new audio has arrived (100 ms).
constexpr std::chrono::nanoseconds pause{100'000'000};
constexpr float sampleRate = 16000.0f;

AudioStreamTranscriberError failure(AudioStreamTranscriberError::Kind kind, std::string message) {
    return {kind, std::move(message)};
}

// Whether `run` appears in `all` as one unbroken stretch, in order.
bool containsRun(const std::vector<TranscriptionSegment>& all, const std::vector<TranscriptionSegment>& run) {
    if (run.empty()) return true;
    // Matching uses the segments' operator==.
    return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

}  // namespace

// ---- LiveLoopSleeper ----

bool LiveLoopSleeper::sleep(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    // True when the full duration passed, false when woken. woken_ stays set until reset, so once
    // woken every later sleep returns false at once.
    return !changed_.wait_for(lock, duration, [&] { return woken_; });
}

void LiveLoopSleeper::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

void LiveLoopSleeper::reset() {
    std::lock_guard lock(mutex_);
    // Called at each start, so a wake from an earlier stop does not cut short this session's
    // sleeps.
    woken_ = false;
}

// ---- The state on the executor ----

// Touched only by tasks on the executor.
struct AudioStreamTranscriber::Core {
    State state;
    StateChangeCallback callback;
    std::shared_ptr<AudioProcessing> audioProcessor;

    // One write of the state: the callback sees it before and after.
    template <typename Change>
    void write(Change&& change) {
        const State old = state;
        change(state);
        if (callback) callback(old, state);
    }

    void onAudioBufferCallback() {
        auto energy = audioProcessor->relativeEnergy();
        write([&](State& s) { s.bufferEnergy = std::move(energy); });
    }

    void onProgressCallback(const TranscriptionProgress& progress) {
        const int fallbacks = static_cast<int>(progress.timings.totalDecodingFallbacks);
        // Shorter text with an unchanged fallback count means the decoder began a new stretch, so
        // the old text is kept as unconfirmed. Example: current "hello world", progress "so",
        // fallbacks unchanged, and "hello world" is appended. A changed count means a fallback
        // retry, which is only logged.
        if (progress.text.size() < state.currentText.size()) {
            if (fallbacks == state.currentFallbacks) {
                // The waiting placeholder is no text the recognizer heard.
                if (state.currentText != waitingText) write([&](State& s) { s.unconfirmedText.push_back(s.currentText); });
            } else {
                Logging::info("Fallback occured: " + std::to_string(fallbacks));
            }
        }
        write([&](State& s) { s.currentText = progress.text; });
        // Two separate writes, so the callback fires once for the text and once for the count.
        write([&](State& s) { s.currentFallbacks = fallbacks; });
    }
};

// Posts to the executor from another thread (capture, decoding); nothing happens once the
// transcriber is gone.
namespace {
template <typename Core, typename Work>
void post(const std::weak_ptr<platform::core::SerialExecutor>& executor, const std::weak_ptr<Core>& core, Work work) {
    auto queue = executor.lock();
    if (!queue) return;
    queue->async([core, work = std::move(work)] {
        // Work is dropped when Core has been destroyed by the time the task runs.
        if (auto alive = core.lock()) work(*alive);
    });
}
}  // namespace

template <typename F>
auto AudioStreamTranscriber::onExecutor(F&& work) const {
    using R = decltype(work(*core_));
    // The task refers to work by reference; this is sound because sync waits until the task has
    // run, and get passes back its result or exception.
    std::packaged_task<R()> task([&] { return work(*core_); });
    auto outcome = task.get_future();
    executor_->sync([&] { task(); });
    return outcome.get();
}

// ---- AudioStreamTranscriber ----

AudioStreamTranscriber::AudioStreamTranscriber(std::shared_ptr<AudioEncoding> audioEncoder,
                                               std::shared_ptr<FeatureExtracting> featureExtractor,
                                               std::shared_ptr<SegmentSeeking> segmentSeeker,
                                               std::shared_ptr<TextDecoding> textDecoder,
                                               std::shared_ptr<WhisperTokenizer> tokenizer,
                                               std::shared_ptr<AudioProcessing> audioProcessor,
                                               DecodingOptions decodingOptions, int requiredSegmentsForConfirmation,
                                               float silenceThreshold, int compressionCheckWindow, bool useVAD,
                                               StateChangeCallback stateChangeCallback)
    : core_(std::make_shared<Core>()),
      executor_(std::make_shared<platform::core::SerialExecutor>()),
      audioProcessor_(std::move(audioProcessor)),
      tokenizer_(tokenizer),
      decodingOptions_(std::move(decodingOptions)),
      requiredSegmentsForConfirmation_(std::max(0, requiredSegmentsForConfirmation)),
      silenceThreshold_(silenceThreshold),
      compressionCheckWindow_(std::max(0, compressionCheckWindow)),
      useVAD_(useVAD),
      permissionRequest_([] { return AudioProcessor::requestRecordPermission(); }),
      sleeper_(std::make_shared<LiveLoopSleeper>()) {
    // Both are set before any task can be posted, so Core never runs with an empty processor.
    core_->callback = std::move(stateChangeCallback);
    core_->audioProcessor = audioProcessor_;
    // A fresh task per pass, over the recognizer's stages, with fresh timings and progress.
    transcribeTaskFactory_ = [=, processor = audioProcessor_] {
        return std::make_shared<TranscribeTask>(TranscriptionTimings{}, std::make_shared<Progress>(), processor,
                                                audioEncoder, featureExtractor, segmentSeeker, textDecoder, tokenizer);
    };
}

AudioStreamTranscriber::~AudioStreamTranscriber() {
    // Wakes a sleeping loop so it reaches its next isRecording check.
    sleeper_->wake();
    executor_.reset();  // runs what is queued; later posts find no executor
}

void AudioStreamTranscriber::setTranscribeTaskFactory(TranscribeTaskFactory factory) {
    transcribeTaskFactory_ = std::move(factory);
}

void AudioStreamTranscriber::setPermissionRequest(PermissionRequest request) { permissionRequest_ = std::move(request); }

void AudioStreamTranscriber::setSleeper(std::shared_ptr<LiveLoopSleeper> sleeper) { sleeper_ = std::move(sleeper); }

AudioStreamTranscriber::State AudioStreamTranscriber::state() const {
    return onExecutor([](Core& core) { return core.state; });
}

platform::core::Expected<void, AudioStreamTranscriberError> AudioStreamTranscriber::startStreamTranscription() {
    // An already running session counts as success and no second loop starts.
    if (onExecutor([](Core& core) { return core.state.isRecording; })) return {};
    if (!permissionRequest_()) {
        Logging::error("Microphone access was not granted.");
        return unexpected(failure(AudioStreamTranscriberError::Kind::microphoneAccessDenied,
                                  "Microphone access was not granted."));
    }
    sleeper_->reset();
    // A clean session: nothing of an earlier one decides where this one's passes start.
    onExecutor([](Core& core) {
        core.write([](State& s) {
            s = State{};
            s.isRecording = true;
        });
    });
    std::weak_ptr<platform::core::SerialExecutor> executor = executor_;
    std::weak_ptr<Core> core = core_;
    // Runs on the capture thread for each buffer; it ignores the samples and only queues an energy
    // refresh on the executor.
    auto started = audioProcessor_->startRecordingLive(std::nullopt, [executor, core](const std::vector<float>&) {
        post(executor, core, [](Core& c) { c.onAudioBufferCallback(); });
    });
    if (!started) {
        const std::string message = describe(started.error());
        Logging::error("Error: " + message);
        endLoop();
        return unexpected(failure(AudioStreamTranscriberError::Kind::captureFailed, message));
    }
    Logging::info("Realtime transcription has started");
    // Blocks the caller until isRecording is cleared, by stopStreamTranscription from another
    // thread or by endLoop on a failed pass. The flag is checked only between passes.
    while (onExecutor([](Core& c) { return c.state.isRecording; })) {
        auto pass = transcribeCurrentBuffer();
        if (!pass) {
            Logging::error("Error: " + pass.error().message);
            endLoop();
            return pass;
        }
    }
    return {};
}

void AudioStreamTranscriber::endLoop() {
    const bool wasRecording = onExecutor([](Core& core) {
        // Only the first caller clears the flag and gets true, so the end is logged once.
        if (!core.state.isRecording) return false;
        core.write([](State& s) { s.isRecording = false; });
        return true;
    });
    // Capture is stopped whether or not the session was still recording.
    audioProcessor_->stopRecording();
    if (wasRecording) Logging::info("Realtime transcription has ended");
}

void AudioStreamTranscriber::stopStreamTranscription() {
    // Unlike endLoop, this writes the flag even when already cleared and always logs.
    onExecutor([](Core& core) { core.write([](State& s) { s.isRecording = false; }); });
    sleeper_->wake();
    audioProcessor_->stopRecording();
    Logging::info("Realtime transcription has ended");
}

AudioStreamTranscriber::PassResult AudioStreamTranscriber::transcribeCurrentBuffer() {
    const std::vector<float> samples = audioProcessor_->audioSamples();
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t lastBufferSize = onExecutor([](Core& core) { return core.state.lastBufferSize; });
    // Example: 48000 samples with lastBufferSize 24000 give 1.5 s, enough for a pass; exactly
    // 16000 new samples (1.0 s) still waits.
    const float newSeconds = static_cast<float>(count - lastBufferSize) / sampleRate;
    auto wait = [&] {
        onExecutor([](Core& core) {
            if (core.state.currentText.empty()) core.write([](State& s) { s.currentText = waitingText; });
        });
        sleeper_->sleep(pause);
    };
    if (newSeconds <= 1.0f) {
        wait();
        return {};
    }
    // With VAD on, a pass also needs a relative energy above the silence threshold within the new
    // audio's span.
    if (useVAD_ && !AudioProcessor::isVoiceDetected(audioProcessor_->relativeEnergy(), newSeconds, silenceThreshold_)) {
        Logging::debug("No voice detected, skipping transcribe");
        wait();
        return {};
    }
    // The marker advances before decoding, so a failed or empty pass does not make the next one
    // count the same audio as new.
    onExecutor([count](Core& core) { core.write([&](State& s) { s.lastBufferSize = count; }); });
    auto result = transcribeAudioSamples(samples);
    if (!result) return unexpected(result.error());
    const auto segments = (*result)->segments();
    const auto required = static_cast<std::size_t>(requiredSegmentsForConfirmation_);
    onExecutor([&](Core& core) {
        core.write([](State& s) { s.currentText.clear(); });
        core.write([](State& s) { s.unconfirmedText.clear(); });
        // The newest `required` segments stay unconfirmed. Example: 5 segments and required 2
        // confirm the first 3; with 2 or fewer segments, none are confirmed.
        if (segments.size() > required) {
            const auto split = segments.begin() + static_cast<std::ptrdiff_t>(segments.size() - required);
            const std::vector<TranscriptionSegment> confirmed(segments.begin(), split);
            std::vector<TranscriptionSegment> remaining(split, segments.end());
            const float end = confirmed.back().end;
            // Confirmation happens only when it reaches past the last confirmed end; otherwise the
            // confirmed part is discarded, though the unconfirmed ones still replace the old.
            if (end > core.state.lastConfirmedSegmentEndSeconds) {
                core.write([&](State& s) { s.lastConfirmedSegmentEndSeconds = end; });
                // Guards against appending a run of segments already present.
                if (!containsRun(core.state.confirmedSegments, confirmed)) {
                    core.write([&](State& s) {
                        s.confirmedSegments.insert(s.confirmedSegments.end(), confirmed.begin(), confirmed.end());
                    });
                }
            }
            core.write([&](State& s) { s.unconfirmedSegments = std::move(remaining); });
        } else {
            core.write([&](State& s) { s.unconfirmedSegments = segments; });
        }
    });
    return {};
}

platform::core::Expected<std::shared_ptr<TranscriptionResult>, AudioStreamTranscriberError>
AudioStreamTranscriber::transcribeAudioSamples(const std::vector<float>& samples) {
    DecodingOptions options = decodingOptions_;
    // Decoding of the whole buffer starts at the end of the last confirmed segment, in seconds.
    options.clipTimestamps = {onExecutor([](Core& core) { return core.state.lastConfirmedSegmentEndSeconds; })};
    // A missing factory or a factory returning null fails the pass with transcriptionFailed.
    auto task = transcribeTaskFactory_ ? transcribeTaskFactory_() : nullptr;
    if (!task) {
        return unexpected(failure(AudioStreamTranscriberError::Kind::transcriptionFailed, "No transcription task"));
    }
    std::weak_ptr<platform::core::SerialExecutor> executor = executor_;
    std::weak_ptr<Core> core = core_;
    const int window = compressionCheckWindow_;
    // The progress callback runs on the decoding thread: it queues the state update and returns
    // shouldStopEarly's answer without waiting for the executor.
    auto result = task->run(samples, options,
                            [executor, core, options, window, tokenizer = tokenizer_](const TranscriptionProgress& progress) {
                                post(executor, core, [progress](Core& c) { c.onProgressCallback(progress); });
                                return shouldStopEarly(progress, options, window, tokenizer.get());
                            });
    if (!result) return unexpected(failure(AudioStreamTranscriberError::Kind::transcriptionFailed, describe(result.error())));
    return *result;
}

std::optional<bool> AudioStreamTranscriber::shouldStopEarly(const TranscriptionProgress& progress,
                                                            const DecodingOptions& options, int compressionCheckWindow,
                                                            const WhisperTokenizer* tokenizer) {
    const auto window = static_cast<std::size_t>(std::max(0, compressionCheckWindow));
    // Checked only with a tokenizer, a threshold and more tokens than the window. Example: window
    // 60 and 100 tokens rate tokens 40 to 99.
    if (tokenizer && options.compressionRatioThreshold && progress.tokens.size() > window) {
        const std::span<const int> newest(progress.tokens.data() + progress.tokens.size() - window, window);
        if (TextUtilities::textCompressionRatio(*tokenizer, newest) > *options.compressionRatioThreshold) return false;
    }
    if (progress.avgLogprob && options.logProbThreshold && *progress.avgLogprob < *options.logProbThreshold) return false;
    // None when neither the compression check nor the log-probability check returns false.
    return std::nullopt;
}

}  // namespace murova
