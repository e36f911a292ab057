#pragma once
// Working with results: shifting segments in time, printing them, comparing word lists and
// merging the results of several pieces of audio.
#include "Murova/TranscriptionResult.h"
#include "Murova/TranscriptionSegment.h"
#include "Murova/WordTiming.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murova::TranscriptionUtilities {

// The segment moved seekTime seconds later: seek + seekTime × 16000 (truncated), start, end
// and every word's times + seekTime. An offset that is not finite or does not fit leaves
// `seek` unchanged; a sum past the integer range is clamped.
TranscriptionSegment updateSegmentTimings(const TranscriptionSegment& segment, float seekTime);

// "[start --> end] text" with two decimals (always a point), or the text alone.
std::vector<std::string> formatSegments(const std::vector<TranscriptionSegment>& segments, bool withTimestamps);

// The words the two lists share from the start, compared by normal form; b's words.
std::vector<WordTiming> findLongestCommonPrefix(const std::vector<WordTiming>& a, const std::vector<WordTiming>& b);
// b without the common prefix.
std::vector<WordTiming> findLongestDifferentSuffix(const std::vector<WordTiming>& a, const std::vector<WordTiming>& b);

// Lowercased, "-" as a space, punctuation removed, runs of spaces collapsed, trimmed.
std::string normalizedWord(const std::string& word);

// One result from several: joined texts (or the confirmed words), renumbered segments,
// the first language ("en" when none) and combined timings. A null entry is an absent result.
std::shared_ptr<TranscriptionResult> mergeTranscriptionResults(
    const std::vector<std::shared_ptr<TranscriptionResult>>& results,
    const std::optional<std::vector<WordTiming>>& confirmedWords);

}  // namespace murova::TranscriptionUtilities

namespace murova {

using TranscriptionUtilities::findLongestCommonPrefix;
using TranscriptionUtilities::findLongestDifferentSuffix;
using TranscriptionUtilities::formatSegments;
using TranscriptionUtilities::mergeTranscriptionResults;
using TranscriptionUtilities::updateSegmentTimings;

}  // namespace murova
