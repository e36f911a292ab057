#pragma once
// The segment-and-seek stage: cuts one window's decoded tokens into timed segments at the
// timestamp tokens, finds where the next window starts, and aligns the window's words to the
// audio frames (dynamic time warping over the decoder's alignment weights) to give every
// segment its word timings.
#include "Murova/DecodingOptions.h"
#include "Murova/DecodingResult.h"
#include "Murova/MLTypes.h"
#include "Murova/ModelStageError.h"
#include "Murova/TranscriptionSegment.h"
#include "Murova/TranscriptionTimings.h"
#include "Murova/WhisperError.h"
#include "Murova/WhisperTokenizer.h"
#include "Murova/WordTiming.h"
#include "platform/core/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murova {

// Next seek point (a sample offset) and the window's segments (none: the window has none).
using SeekPointAndSegments = std::pair<std::int64_t, std::optional<std::vector<TranscriptionSegment>>>;

class SegmentSeeking {
public:
    virtual ~SegmentSeeking() = default;

    virtual SeekPointAndSegments findSeekPointAndSegments(const DecodingResult& decodingResult, const DecodingOptions& options,
                                                          std::int64_t allSegmentsCount, std::int64_t currentSeek,
                                                          std::int64_t segmentSize, std::int64_t sampleRate,
                                                          std::int64_t timeToken, std::int64_t specialToken,
                                                          const WhisperTokenizer& tokenizer) = 0;

    // Rows of `alignmentWeights` are decoding positions (row 0 the start of transcript),
    // columns audio frames of the window.
    virtual platform::core::Expected<std::optional<std::vector<TranscriptionSegment>>, ModelStageError> addWordTimestamps(
        const std::vector<TranscriptionSegment>& segments, const MLMultiArray& alignmentWeights,
        const WhisperTokenizer& tokenizer, std::int64_t seek, std::int64_t segmentSize, std::string_view prependPunctuations,
        std::string_view appendPunctuations, float lastSpeechTimestamp, const DecodingOptions& options,
        const TranscriptionTimings& timings) = 0;
};

// A token-to-frame path: step k pairs token row textIndices[k] with frame timeIndices[k].
struct AlignmentPath {
    std::vector<int> textIndices;
    std::vector<int> timeIndices;
    bool operator==(const AlignmentPath&) const = default;
};

struct CostAndTrace {
    double cost = 0;
    int trace = 0;
    bool operator==(const CostAndTrace&) const = default;
};

struct WordDurationConstraints {
    float median = 0;
    float max = 0;
};

// The default stage. Holds no state; one instance may serve any number of transcriptions
// at once.
class SegmentSeeker : public SegmentSeeking {
public:
    SegmentSeeker() = default;

    // A window whose no-speech probability is above its threshold (and whose average
    // log-probability is not above its own) is skipped whole. Otherwise segments run between
    // consecutive timestamp tokens; an unfinished last segment is left for the next window,
    // which then starts at its opening timestamp. Text after the last timestamp pair is a
    // segment of its own unless the window hit its length limit (then it is unfinished); a
    // single closing timestamp at the end moves on by the whole window.
    SeekPointAndSegments findSeekPointAndSegments(const DecodingResult& decodingResult, const DecodingOptions& options,
                                                  std::int64_t allSegmentsCount, std::int64_t currentSeek,
                                                  std::int64_t segmentSize, std::int64_t sampleRate, std::int64_t timeToken,
                                                  std::int64_t specialToken, const WhisperTokenizer& tokenizer) override;

    virtual platform::core::Expected<AlignmentPath, WhisperError> dynamicTimeWarping(const MLMultiArray& withMatrix);
    virtual CostAndTrace minCostAndTrace(double costDiagonal, double costUp, double costLeft, double matrixValue);
    // The table is (rows) × (columns), read from its last cell back to (0, 0).
    virtual AlignmentPath backtrace(const std::vector<std::vector<int>>& fromTraceMatrix);

    // Opening punctuation joins the word after it, closing punctuation the word before it;
    // a run of punctuation words joins as a whole.
    virtual std::vector<WordTiming> mergePunctuations(const std::vector<WordTiming>& alignment, std::string_view prepended,
                                                      std::string_view appended);

    // Words with times relative to the window, from the path over the token rows.
    virtual platform::core::Expected<std::vector<WordTiming>, WhisperError> findAlignment(
        const std::vector<int>& wordTokenIds, const MLMultiArray& alignmentWeights, const std::vector<float>& tokenLogProbs,
        const WhisperTokenizer& tokenizer, const std::optional<TranscriptionTimings>& timings = std::nullopt);

    // Each segment's token rows are looked up in `alignmentWeights`, the rows are aligned and
    // the words are written into the segments. Always gives a list when it does not fail.
    platform::core::Expected<std::optional<std::vector<TranscriptionSegment>>, ModelStageError> addWordTimestamps(
        const std::vector<TranscriptionSegment>& segments, const MLMultiArray& alignmentWeights,
        const WhisperTokenizer& tokenizer, std::int64_t seek, std::int64_t segmentSize, std::string_view prependPunctuations,
        std::string_view appendPunctuations, float lastSpeechTimestamp, const DecodingOptions& options,
        const TranscriptionTimings& timings) override;

    // Median of the positive word durations (capped at 0.7 s) and twice that.
    virtual WordDurationConstraints calculateWordDurationConstraints(const std::vector<WordTiming>& alignment);
    // Shortens over-long words next to a sentence end.
    virtual std::vector<WordTiming> truncateLongWordsAtSentenceBoundaries(std::vector<WordTiming> alignment, float maxDuration);
    // Hands the words out to the segments in token order, moves them into the recording's
    // timeline and fits the segments' times to their words.
    virtual std::vector<TranscriptionSegment> updateSegmentsWithWordTimings(
        const std::vector<TranscriptionSegment>& segments, const std::vector<WordTiming>& mergedAlignment, std::int64_t seek,
        float lastSpeechTimestamp, float constrainedMedianDuration, float maxDuration, const WhisperTokenizer& tokenizer);
};

}  // namespace murova
