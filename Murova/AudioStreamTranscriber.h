#pragma once
// Live transcription of the microphone: records through an audio processor and, about
// every second of new audio, transcribes everything from the end of the last confirmed
// segment to the end of the recording. The newest segments of each pass stay unconfirmed
// (a later pass may revise them); the ones before them are confirmed for good.
//
// The transcriber is a serialised object: its state lives on a serial executor and every
// change happens there, one at a time, with one state-change callback per field written.
// The capture and progress callbacks only post to the executor, holding the transcriber
// weakly. startStreamTranscription runs the live loop on the caller's thread and blocks
// until the loop ends; stopStreamTranscription (from any thread) ends it, waking its pause.
//
// Each start is a clean session. The loop ends by a stop, a failed pass or a failed capture
// start, and every end stops recording; start reports the failures (and a refused
// microphone) as errors.
#include "Murova/AudioEncoder.h"
#include "Murova/AudioProcessor.h"
#include "Murova/DecodingOptions.h"
#include "Murova/FeatureExtractor.h"
#include "Murova/SegmentSeeker.h"
#include "Murova/TextDecoding.h"
#include "Murova/TranscribeTask.h"
#include "Murova/TranscriptionProgress.h"
#include "Murova/TranscriptionSegment.h"
#include "Murova/WhisperTokenizer.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Expected.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murova {

struct AudioStreamTranscriberError {
    enum class Kind {
        microphoneAccessDenied,
        captureFailed,        // live recording could not start
        transcriptionFailed,  // a pass failed
    };
    Kind kind = Kind::transcriptionFailed;
    std::string message;

    const std::string& localizedDescription() const { return message; }
};

// The pause between passes. `sleep` waits up to the duration and returns false when woken
// early; `wake` ends the current and every later sleep until `reset`.
class LiveLoopSleeper {
public:
    virtual ~LiveLoopSleeper() = default;
    virtual bool sleep(std::chrono::nanoseconds duration);
    virtual void wake();
    virtual void reset();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
};

class AudioStreamTranscriber {
public:
    struct State {
        bool isRecording = false;
        int currentFallbacks = 0;
        std::int64_t lastBufferSize = 0;
        float lastConfirmedSegmentEndSeconds = 0.0f;
        std::vector<float> bufferEnergy;
        std::string currentText;
        std::vector<TranscriptionSegment> confirmedSegments;
        std::vector<TranscriptionSegment> unconfirmedSegments;
        std::vector<std::string> unconfirmedText;

        bool operator==(const State&) const = default;
    };
    // Runs on the transcriber's executor; it must not call back into the transcriber
    // (state() would wait for the executor it is running on).
    using StateChangeCallback = std::function<void(const State& oldState, const State& newState)>;
    // Makes the transcription task of one pass.
    using TranscribeTaskFactory = std::function<std::shared_ptr<TranscribeTask>()>;
    using PermissionRequest = std::function<bool()>;

    static constexpr const char* waitingText = "Waiting for speech...";

    AudioStreamTranscriber(std::shared_ptr<AudioEncoding> audioEncoder, std::shared_ptr<FeatureExtracting> featureExtractor,
                           std::shared_ptr<SegmentSeeking> segmentSeeker, std::shared_ptr<TextDecoding> textDecoder,
                           std::shared_ptr<WhisperTokenizer> tokenizer, std::shared_ptr<AudioProcessing> audioProcessor,
                           DecodingOptions decodingOptions, int requiredSegmentsForConfirmation, float silenceThreshold,
                           int compressionCheckWindow, bool useVAD, StateChangeCallback stateChangeCallback = {});
    ~AudioStreamTranscriber();
    AudioStreamTranscriber(const AudioStreamTranscriber&) = delete;
    AudioStreamTranscriber& operator=(const AudioStreamTranscriber&) = delete;

    // Seams: the task of each pass, the microphone permission request and the pause.
    void setTranscribeTaskFactory(TranscribeTaskFactory factory);
    void setPermissionRequest(PermissionRequest request);
    void setSleeper(std::shared_ptr<LiveLoopSleeper> sleeper);

    // Starts recording and runs the live loop until it ends. Returns at once when already
    // recording.
    platform::core::Expected<void, AudioStreamTranscriberError> startStreamTranscription();
    void stopStreamTranscription();

    // A copy of the state, read on the executor.
    State state() const;

    // false stops the window early: the text of the newest `compressionCheckWindow` tokens
    // compresses better than the options' threshold allows (measured as the window
    // decoding measures it; no threshold or no tokenizer, no check), or the average
    // log-probability is below the options' threshold. None lets it go on.
    static std::optional<bool> shouldStopEarly(const TranscriptionProgress& progress, const DecodingOptions& options,
                                               int compressionCheckWindow, const WhisperTokenizer* tokenizer);

private:
    struct Core;
    using PassResult = platform::core::Expected<void, AudioStreamTranscriberError>;
    PassResult transcribeCurrentBuffer();
    platform::core::Expected<std::shared_ptr<TranscriptionResult>, AudioStreamTranscriberError> transcribeAudioSamples(
        const std::vector<float>& samples);
    // Runs on the executor and waits for it.
    template <typename F>
    auto onExecutor(F&& work) const;
    void endLoop();

    std::shared_ptr<Core> core_;
    std::shared_ptr<platform::core::SerialExecutor> executor_;
    std::shared_ptr<AudioProcessing> audioProcessor_;
    std::shared_ptr<WhisperTokenizer> tokenizer_;
    const DecodingOptions decodingOptions_;
    const int requiredSegmentsForConfirmation_;
    const float silenceThreshold_;
    const int compressionCheckWindow_;
    const bool useVAD_;
    TranscribeTaskFactory transcribeTaskFactory_;
    PermissionRequest permissionRequest_;
    std::shared_ptr<LiveLoopSleeper> sleeper_;
};

}  // namespace murova
