#pragma once
// Cutting recordings longer than one model window into chunks that end in the middle of a
// pause, and moving each chunk's results back into the whole recording's timeline.
#include "Murova/DecodingOptions.h"
#include "Murova/ModelStageError.h"
#include "Murova/TranscriptionResult.h"
#include "Murova/VoiceActivityDetector.h"
#include "platform/core/Expected.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace murova {

struct AudioChunk {
    // Index, in the whole sample array, of the chunk's first sample.
    std::int64_t seekOffsetIndex = 0;
    std::vector<float> audioSamples;
    bool operator==(const AudioChunk&) const = default;
};

// The results of one audio, or the failure that ended it.
using TranscriptionOutcome = platform::core::Expected<std::vector<std::shared_ptr<TranscriptionResult>>, ModelStageError>;

class AudioChunking {
public:
    virtual ~AudioChunking() = default;
    // The chunks of the audio, in order.
    virtual platform::core::Expected<std::vector<AudioChunk>, WhisperError> chunkAll(
        std::span<const float> audioArray, std::int64_t maxChunkLength, const std::optional<DecodingOptions>& decodeOptions) = 0;

    // The results of the successful chunks, in chunk order, each moved by its chunk's start:
    // seekTime set, segment seek, start and end (and word times) shifted. Outcome i belongs to
    // chunk i; a failed chunk is logged at debug level and left out, as are outcomes without
    // a chunk. Changes and returns the given result objects.
    static std::vector<std::shared_ptr<TranscriptionResult>> updateSeekOffsetsForResults(
        const std::vector<TranscriptionOutcome>& chunkedResults, const std::vector<AudioChunk>& audioChunks);
};

class VADAudioChunker : public AudioChunking {
public:
    // windowPadding in samples (callers pass 16000); without a detector, a default EnergyVAD.
    explicit VADAudioChunker(std::int64_t windowPadding = 16000, std::shared_ptr<VoiceActivityDetector> vad = nullptr);

    // Audio of at most maxChunkLength samples is one chunk at 0. Longer audio is walked clip
    // by clip (the options' clipTimestamps, clip ends limited to the audio): each window of
    // maxChunkLength is cut in the middle of the longest pause in its second half, or at its
    // end when there is none. No chunk exceeds maxChunkLength, and a cut that would leave at
    // most windowPadding samples of the clip is moved back (searching up to windowPadding + 1
    // samples before the clip's end), so the clip's last chunk holds more than the padding
    // and every sample lies in the first window of its chunk. Fails with
    // audioProcessingFailed "startIndex is outside the buffer size" for a clip that starts
    // outside the audio.
    platform::core::Expected<std::vector<AudioChunk>, WhisperError> chunkAll(
        std::span<const float> audioArray, std::int64_t maxChunkLength,
        const std::optional<DecodingOptions>& decodeOptions) override;

private:
    // Where the window from start (up to limit) ends: the first sample of the middle frame of
    // the longest pause in its second half, or limit.
    std::int64_t splitOnMiddleOfLongestSilence(std::span<const float> audioArray, std::int64_t start,
                                               std::int64_t limit) const;

    std::int64_t windowPadding_;
    std::shared_ptr<VoiceActivityDetector> vad_;
};

}  // namespace murova
