#pragma once
// One transcription run over one array of 16 kHz mono samples: walks the audio in windows
// of one model window, pads each window, computes its mel spectrogram and encoding, decodes
// it with the temperature fall-back, cuts the tokens into timed segments, optionally adds
// word timings, reports segments and progress, and joins everything into one result.
#include "Murova/AudioEncoder.h"
#include "Murova/AudioProcessor.h"
#include "Murova/DecodingInputs.h"
#include "Murova/DecodingOptions.h"
#include "Murova/DecodingResult.h"
#include "Murova/FeatureExtractor.h"
#include "Murova/ModelStageError.h"
#include "Murova/Progress.h"
#include "Murova/SegmentSeeker.h"
#include "Murova/TextDecoding.h"
#include "Murova/TranscriptionResult.h"
#include "Murova/TranscriptionSegment.h"
#include "Murova/TranscriptionTimings.h"
#include "Murova/WhisperTokenizer.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace murova {

using SegmentDiscoveryCallback = std::function<void(const std::vector<TranscriptionSegment>&)>;
using TranscribeResult = platform::core::Expected<std::shared_ptr<TranscriptionResult>, ModelStageError>;

class TranscribeTask {
public:
    // Without a progress object the task makes an empty one; without an audio processor it
    // makes the default one.
    TranscribeTask(TranscriptionTimings currentTimings, std::shared_ptr<Progress> progress,
                   std::shared_ptr<AudioProcessing> audioProcessor, std::shared_ptr<AudioEncoding> audioEncoder,
                   std::shared_ptr<FeatureExtracting> featureExtractor, std::shared_ptr<SegmentSeeking> segmentSeeker,
                   std::shared_ptr<TextDecoding> textDecoder, std::shared_ptr<WhisperTokenizer> tokenizer);
    virtual ~TranscribeTask() = default;
    TranscribeTask(const TranscribeTask&) = delete;
    TranscribeTask& operator=(const TranscribeTask&) = delete;

    // The run's timing record; it accumulates over every run of this task.
    const TranscriptionTimings& timings() const { return timings_; }
    void setTimings(const TranscriptionTimings& timings) { timings_ = timings; }
    template <typename Change>
    void modifyTimings(Change&& change) { change(timings_); }

    const std::shared_ptr<WhisperTokenizer>& tokenizer() const { return tokenizer_; }
    void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) { tokenizer_ = std::move(tokenizer); }

    // Told the segments of every window that has any, on the run's own thread.
    const SegmentDiscoveryCallback& segmentDiscoveryCallback() const { return segmentDiscoveryCallback_; }
    void setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback) { segmentDiscoveryCallback_ = std::move(callback); }

    // Total and completed units of the run, in samples.
    const std::shared_ptr<Progress>& progress() const { return progress_; }
    const std::shared_ptr<AudioProcessing>& audioProcessor() const { return audioProcessor_; }
    const std::shared_ptr<AudioEncoding>& audioEncoder() const { return audioEncoder_; }
    const std::shared_ptr<FeatureExtracting>& featureExtractor() const { return featureExtractor_; }
    const std::shared_ptr<SegmentSeeking>& segmentSeeker() const { return segmentSeeker_; }
    const std::shared_ptr<TextDecoding>& textDecoder() const { return textDecoder_; }

    // Hooks for subclasses: called with every padded window, and with every window's
    // segments (what the post-processing gives is what is reported and collected).
    virtual void windowPreprocess(const AudioProcessorOutputType& window, std::int64_t seek, std::int64_t segmentSize);
    virtual std::vector<TranscriptionSegment> windowPostProcess(std::int64_t seek, std::int64_t segmentSize,
                                                                std::vector<TranscriptionSegment> originalSegments);

    // Transcribes the samples. Blocks its thread; fails with the first stage error, with the
    // runtime's cancellation error when `cancellation` fires between stages, and with
    // transcriptionFailed for options that cannot drive a window. Every window moves the seek
    // forward, so a run always ends.
    virtual TranscribeResult run(std::span<const float> audioArray, std::optional<DecodingOptions> decodeOptions = std::nullopt,
                                 TranscriptionCallback callback = {},
                                 const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());

    // The result of the tokens (special and timestamp tokens dropped, text trimmed), the
    // segments, the language ("en" when none) and the timings.
    virtual std::shared_ptr<TranscriptionResult> finalizeTranscriptionResult(const std::vector<int>& tokens,
                                                                             std::vector<TranscriptionSegment> segments,
                                                                             const std::optional<std::string>& language,
                                                                             const TranscriptionTimings& timings);

    // t(i) = T + i × D in half precision, for i = 0 ... temperatureFallbackCount.
    static std::vector<Float16> fallbackTemperatures(const DecodingOptions& options);

private:
    // Whether a window's decoding holds any text (not only special tokens and blanks).
    bool hasText(const DecodingResult& result) const;
    struct RunState;
    platform::core::Expected<DecodingResult, ModelStageError> decodeWithFallback(RunState& state,
                                                                                 const AudioEncoderOutputType& encoderOutput,
                                                                                 const TranscriptionCallback& callback,
                                                                                 const platform::core::CancellationToken& cancellation);
    platform::core::Expected<void, ModelStageError> runWindow(RunState& state, std::span<const float> audio,
                                                              std::int64_t clipStart, std::int64_t clipEnd,
                                                              std::int64_t startProgress,
                                                              const TranscriptionCallback& callback,
                                                              const platform::core::CancellationToken& cancellation);

    TranscriptionTimings timings_;
    std::shared_ptr<Progress> progress_;
    std::shared_ptr<AudioEncoding> audioEncoder_;
    std::shared_ptr<FeatureExtracting> featureExtractor_;
    std::shared_ptr<SegmentSeeking> segmentSeeker_;
    std::shared_ptr<TextDecoding> textDecoder_;
    std::shared_ptr<AudioProcessing> audioProcessor_;
    std::shared_ptr<WhisperTokenizer> tokenizer_;
    SegmentDiscoveryCallback segmentDiscoveryCallback_;
};

}  // namespace murova
