#pragma once
// Decides, per recognised segment, whether it is speech or invented text, and checks the
// joined transcript once more as a whole. Immutable value; any thread.
#include "kit/ConfidenceThresholds.h"
#include "kit/HallucinationMatcher.h"
#include "kit/TranscriptSegment.h"

#include <string>
#include <string_view>
#include <vector>

namespace kit {

class SegmentFilter {
public:
    SegmentFilter(HallucinationMatcher matcher, ConfidenceThresholds thresholds)
        : matcher_(std::move(matcher)), thresholds_(thresholds) {}

    const HallucinationMatcher& matcher() const { return matcher_; }
    const ConfidenceThresholds& thresholds() const { return thresholds_; }

    // True when the segment must be dropped; writes a "🔇" line for each drop a threshold decides.
    bool shouldDrop(const TranscriptSegment& segment) const;
    // The final text of the kept segments (special tokens removed, joined with one space,
    // then checked as a whole); possibly empty.
    std::string filter(const std::vector<TranscriptSegment>& segments) const;
    // The final text of an already joined transcript: trimmed, or empty when phrase-dominated.
    std::string filter(std::string_view text) const;
    bool isFullTranscriptHallucination(std::string_view text) const;

private:
    HallucinationMatcher matcher_;
    ConfidenceThresholds thresholds_;
};

}  // namespace kit
