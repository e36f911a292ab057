#pragma once
// The base of every voice-activity detector: fixed frame geometry, a per-frame decision left
// to subclasses, and everything built on that decision.
#include "Murova/WhisperError.h"
#include "platform/core/Expected.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace murova {

// A range of sample or frame indices, end exclusive.
struct IndexRange {
    std::int64_t startIndex = 0;
    std::int64_t endIndex = 0;
    bool operator==(const IndexRange&) const = default;
};

class VoiceActivityDetector {
public:
    VoiceActivityDetector(std::int64_t sampleRate, std::int64_t frameLengthSamples, std::int64_t frameOverlapSamples);
    virtual ~VoiceActivityDetector() = default;

    std::int64_t sampleRate() const { return sampleRate_; }
    std::int64_t frameLengthSamples() const { return frameLengthSamples_; }
    // How far a frame's analysis window may reach into the next frame; the base ignores it.
    std::int64_t frameOverlapSamples() const { return frameOverlapSamples_; }

    // One decision per frame, true where the frame is voiced.
    virtual std::vector<bool> voiceActivity(std::span<const float> samples) const = 0;
    // The decision for callers on a background thread; the base runs voiceActivity and never
    // fails. A detector whose decision can fail overrides it.
    virtual platform::core::Expected<std::vector<bool>, WhisperError> voiceActivityAsync(
        std::span<const float> samples) const;
    // Voiced sample ranges; a range never ends past the last sample.
    virtual std::vector<IndexRange> calculateActiveChunks(std::span<const float> samples) const;
    // First sample of a frame.
    virtual std::int64_t voiceActivityIndexToAudioSampleIndex(std::int64_t index) const;
    // Start time of a frame in seconds.
    virtual float voiceActivityIndexToSeconds(std::int64_t index) const;
    // The longest run of unvoiced frames (the first of equally long runs), in frame indices.
    virtual std::optional<IndexRange> findLongestSilence(const std::vector<bool>& activity) const;

private:
    std::int64_t sampleRate_;
    std::int64_t frameLengthSamples_;
    std::int64_t frameOverlapSamples_;
};

}  // namespace murova
