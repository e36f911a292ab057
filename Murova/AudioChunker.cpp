/*
 * Splits a 16 kHz sample array into chunks and moves each chunk's transcription results back onto
 * the whole recording's timeline. chunkAll walks the decoding options' seek clips and cuts each
 * window of maxChunkLength samples in a pause, which splitOnMiddleOfLongestSilence finds with the
 * voice activity detector. Each chunk keeps the index of its first sample. After the chunks are
 * transcribed, updateSeekOffsetsForResults pairs outcome i with chunk i and shifts the results by
 * that index over 16000.
 */
#include "Murova/AudioChunker.h"

#include "Murova/EnergyVAD.h"
#include "Murova/TranscriptionUtilities.h"
#include "OstrelCore/Logging.h"
#include "OstrelCore/NumberFormat.h"

#include <algorithm>

namespace murova {

using ostrelcore::formatFixed;
using ostrelcore::Logging;

std::vector<std::shared_ptr<TranscriptionResult>> AudioChunking::updateSeekOffsetsForResults(
    const std::vector<TranscriptionOutcome>& chunkedResults, const std::vector<AudioChunk>& audioChunks) {
    std::vector<std::shared_ptr<TranscriptionResult>> answer;
    // Outcomes without a chunk and chunks without an outcome are both ignored.
    const std::size_t count = std::min(chunkedResults.size(), audioChunks.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& outcome = chunkedResults[i];
        if (!outcome) {
            Logging::debug("Error transcribing chunk " + std::to_string(i) + ": " + describe(outcome.error()));
            continue;
        }
        // The offset in seconds, for example 480000 samples / 16000 = 30.0 s.
        const float seekTime = static_cast<float>(audioChunks[i].seekOffsetIndex) / 16000.0f;
        for (const auto& result : *outcome) {
            if (!result) continue;
            std::vector<TranscriptionSegment> moved;
            for (const auto& segment : result->segments()) moved.push_back(updateSegmentTimings(segment, seekTime));
            // The result objects are changed in place, so anyone else holding them sees the
            // shifted times too.
            result->setSeekTime(seekTime);
            result->setSegments(std::move(moved));
            answer.push_back(result);
        }
    }
    return answer;
}

VADAudioChunker::VADAudioChunker(std::int64_t windowPadding, std::shared_ptr<VoiceActivityDetector> vad)
    : windowPadding_(windowPadding), vad_(vad ? std::move(vad) : std::make_shared<EnergyVAD>()) {}

std::int64_t VADAudioChunker::splitOnMiddleOfLongestSilence(std::span<const float> audioArray, std::int64_t start,
                                                            std::int64_t limit) const {
    // Only the second half of the window is searched, so a chunk is never shorter than half of it;
    // for start 0 and limit 480000, the detector sees samples 240000 to 480000.
    const std::int64_t mid = start + (limit - start) / 2;
    const auto decisions = vad_->voiceActivity(audioArray.subspan(static_cast<std::size_t>(mid),
                                                                  static_cast<std::size_t>(limit - mid)));
    const auto silence = vad_->findLongestSilence(decisions);
    // With no pause, the window is cut hard at limit.
    if (!silence) return limit;
    // The middle frame of the pause is turned into a sample index relative to mid: for a pause
    // over frames 10 to 20, the cut falls 15 frames' worth of samples after mid.
    const std::int64_t middleFrame = silence->startIndex + (silence->endIndex - silence->startIndex) / 2;
    return mid + middleFrame * vad_->frameLengthSamples();
}

platform::core::Expected<std::vector<AudioChunk>, WhisperError> VADAudioChunker::chunkAll(
    std::span<const float> audioArray, std::int64_t maxChunkLength, const std::optional<DecodingOptions>& decodeOptions) {
    const auto n = static_cast<std::int64_t>(audioArray.size());
    std::vector<AudioChunk> chunks;
    auto copyOf = [&](std::int64_t from, std::int64_t to) {
        return std::vector<float>(audioArray.begin() + from, audioArray.begin() + to);
    };
    // Short audio is one chunk, and the options and their clips are not consulted.
    if (n <= maxChunkLength) {
        chunks.push_back({0, copyOf(0, n)});
        return chunks;
    }
    const DecodingOptions options = decodeOptions.value_or(DecodingOptions());
    auto clips = options.prepareSeekClips(n);
    if (!clips) return platform::core::unexpected(clips.error());

    for (const auto& clip : *clips) {
        std::int64_t start = clip.start;
        // A clip that reaches past the audio ends with it.
        const std::int64_t clipEnd = std::min(clip.end, n);
        // The range check applies only to a clip long enough to yield a chunk; a clip spanning at
        // most the padding is skipped unchecked.
        if (start < clip.end - windowPadding_ && (start < 0 || start >= n)) {
            return platform::core::unexpected(WhisperError::audioProcessingFailed("startIndex is outside the buffer size"));
        }
        // Samples stay to be cut while more than the padding is left; with clipEnd 1000000 and
        // padding 16000, the loop runs while start < 984000.
        while (start < clipEnd - windowPadding_) {
            std::int64_t end = clipEnd;
            // When the rest of the clip fits in one window, it becomes the last chunk without
            // consulting the detector.
            if (start + maxChunkLength < clipEnd) {
                std::int64_t limit = std::min(start + maxChunkLength, n);
                // A remainder of windowPadding samples or less would be decoded by no window
                // (a window starts only while more than the padding is left): cut earlier so
                // that the last chunk of the clip holds more than the padding.
                if (clipEnd - limit <= windowPadding_) limit = std::max(start + 1, clipEnd - windowPadding_ - 1);
                end = splitOnMiddleOfLongestSilence(audioArray, start, limit);
            }
            // A cut that does not move past start would repeat forever, so the rest of the clip is
            // left out.
            if (end <= start) break;
            Logging::debug("Found chunk from " + formatFixed(static_cast<double>(start) / 16000.0, 2) + " to " +
                           formatFixed(static_cast<double>(end) / 16000.0, 2));
            chunks.push_back({start, copyOf(start, end)});
            // Chunks within a clip are contiguous: each one starts where the last ended.
            start = end;
        }
    }
    return chunks;
}

}  // namespace murova
