/*
 * Builds sample ranges, times and silences on top of the per-frame decisions a subclass gives from
 * voiceActivity. In every conversion here, frame i starts at sample i × frameLengthSamples.
 */
#include "Murova/VoiceActivityDetector.h"

#include <algorithm>

namespace murova {

VoiceActivityDetector::VoiceActivityDetector(std::int64_t sampleRate, std::int64_t frameLengthSamples,
                                             std::int64_t frameOverlapSamples)
    : sampleRate_(sampleRate), frameLengthSamples_(frameLengthSamples), frameOverlapSamples_(frameOverlapSamples) {}

platform::core::Expected<std::vector<bool>, WhisperError> VoiceActivityDetector::voiceActivityAsync(
    std::span<const float> samples) const {
    // Runs synchronously on the calling thread; the returned vector converts into a successful
    // Expected.
    return voiceActivity(samples);
}

std::vector<IndexRange> VoiceActivityDetector::calculateActiveChunks(std::span<const float> samples) const {
    std::vector<bool> activity = voiceActivity(samples);
    const auto sampleCount = static_cast<std::int64_t>(samples.size());
    std::vector<IndexRange> chunks;
    bool previousVoiced = false;
    // Consecutive voiced frames extend the last chunk and an unvoiced frame ends it. Example:
    // frame length 4, 10 samples and decisions [false, true, true] give the single chunk [4, 10),
    // the last frame cut at the sample count.
    for (std::size_t i = 0; i < activity.size(); ++i) {
        if (!activity[i]) {
            previousVoiced = false;
            continue;
        }
        std::int64_t start = static_cast<std::int64_t>(i) * frameLengthSamples_;
        std::int64_t end = std::min(start + frameLengthSamples_, sampleCount);
        if (previousVoiced && !chunks.empty()) {
            chunks.back().endIndex = end;
        } else {
            chunks.push_back({start, end});
        }
        previousVoiced = true;
    }
    return chunks;
}

std::int64_t VoiceActivityDetector::voiceActivityIndexToAudioSampleIndex(std::int64_t index) const {
    return index * frameLengthSamples_;
}

float VoiceActivityDetector::voiceActivityIndexToSeconds(std::int64_t index) const {
    // The product is formed in integers before the float division: index 3, frame length 1600 and
    // rate 16000 give 0.3.
    return static_cast<float>(index * frameLengthSamples_) / static_cast<float>(sampleRate_);
}

std::optional<IndexRange> VoiceActivityDetector::findLongestSilence(const std::vector<bool>& activity) const {
    std::optional<IndexRange> longest;
    std::int64_t runStart = -1;
    const auto count = static_cast<std::int64_t>(activity.size());
    // The loop runs one step past the end so that a silent run reaching the last frame is closed
    // too. Example: [true, false, false, true, false] gives {1, 3}.
    for (std::int64_t i = 0; i <= count; ++i) {
        bool silent = i < count && !activity[static_cast<std::size_t>(i)];
        if (silent) {
            if (runStart < 0) runStart = i;
            continue;
        }
        if (runStart < 0) continue;
        if (!longest || i - runStart > longest->endIndex - longest->startIndex) longest = IndexRange{runStart, i};
        runStart = -1;
    }
    return longest;
}

}  // namespace murova
