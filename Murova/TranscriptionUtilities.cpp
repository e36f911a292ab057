/*
 * Shifts, prints, compares and merges transcription data. Word lists are compared through a loose
 * normal form, so the prefix and suffix helpers treat case, hyphens and punctuation as equal.
 * Merging builds a fresh result from several, taking the earliest start times, the largest load
 * times and the sums of the work counters. Inputs are not modified; each function returns new
 * values.
 */
#include "Murova/TranscriptionUtilities.h"

#include "OstrelCore/NumberFormat.h"
#include "OstrelCore/NumericCast.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <limits>

namespace murova::TranscriptionUtilities {

namespace Text = platform::core::Text;

namespace {

// Overflow can only happen when b pushes a past a limit in b's own direction, so the sign of b
// picks which end to clamp to.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

}  // namespace

TranscriptionSegment updateSegmentTimings(const TranscriptionSegment& segment, float seekTime) {
    TranscriptionSegment shifted = segment;
    // The offset in samples at 16000 per second: a seekTime of 1.5 adds 24000 to seek.
    float offsetSamples = seekTime * 16000.0f;
    // Only seek depends on this conversion; start, end and the word times below are shifted
    // whether or not it succeeds.
    if (auto offset = ostrelcore::checkedTruncate<std::int64_t>(offsetSamples)) {
        shifted.seek = saturatingAdd(segment.seek, *offset);
    }
    shifted.start = segment.start + seekTime;
    shifted.end = segment.end + seekTime;
    // Word times move by the same amount as the segment, so they keep their position relative to
    // its start and end.
    if (shifted.words) {
        for (auto& word : *shifted.words) {
            word.start += seekTime;
            word.end += seekTime;
        }
    }
    return shifted;
}

std::vector<std::string> formatSegments(const std::vector<TranscriptionSegment>& segments, bool withTimestamps) {
    std::vector<std::string> lines;
    lines.reserve(segments.size());
    for (const auto& s : segments) {
        if (withTimestamps) {
            lines.push_back("[" + ostrelcore::formatFixed(s.start, 2) + " --> " + ostrelcore::formatFixed(s.end, 2) +
                            "] " + s.text);
        } else {
            lines.push_back(s.text);
        }
    }
    return lines;
}

std::string normalizedWord(const std::string& word) {
    // Example: "  Hi--there! " lowercases to "  hi--there! ", hyphens make it "  hi  there! ",
    // removing punctuation gives "  hi  there ", collapsing gives " hi there " and trimming "hi
    // there".
    std::string lower = Text::lowercased(word);
    std::replace(lower.begin(), lower.end(), '-', ' ');
    std::string stripped;
    stripped.reserve(lower.size());
    for (char32_t c : Text::codePoints(lower)) {
        if (!Text::isPunctuation(c)) stripped += Text::fromCodePoint(c);
    }
    std::string collapsed;
    collapsed.reserve(stripped.size());
    for (char c : stripped) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    return Text::trimmed(collapsed);
}

std::vector<WordTiming> findLongestCommonPrefix(const std::vector<WordTiming>& a, const std::vector<WordTiming>& b) {
    std::vector<WordTiming> prefix;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (normalizedWord(a[i].word) != normalizedWord(b[i].word)) break;
        prefix.push_back(b[i]);
    }
    return prefix;
}

std::vector<WordTiming> findLongestDifferentSuffix(const std::vector<WordTiming>& a, const std::vector<WordTiming>& b) {
    // k never exceeds b.size(), so the slice is valid even when all of b is shared. Example: a =
    // [the, cat] and b = [The, dog, ran] give k = 1 and the suffix [dog, ran].
    std::size_t k = findLongestCommonPrefix(a, b).size();
    return std::vector<WordTiming>(b.begin() + static_cast<std::ptrdiff_t>(k), b.end());
}

std::shared_ptr<TranscriptionResult> mergeTranscriptionResults(
    const std::vector<std::shared_ptr<TranscriptionResult>>& results,
    const std::optional<std::vector<WordTiming>>& confirmedWords) {
    std::string text;
    // Confirmed words are concatenated with no separator; otherwise texts are joined by single
    // spaces, and a null result adds no text but still gets its separating space.
    if (confirmedWords) {
        for (const auto& w : *confirmedWords) text += w.word;
    } else {
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i > 0) text += ' ';
            if (results[i]) text += results[i]->text();
        }
    }

    std::vector<TranscriptionTimings> timings;
    std::vector<TranscriptionSegment> segments;
    std::string language;
    std::size_t position = 0;
    // language comes from the first non-null result, and only non-null results contribute segments
    // and timings.
    for (const auto& result : results) {
        if (!result) continue;
        if (position == 0) language = result->language();
        auto list = result->segments();
        for (std::size_t j = 0; j < list.size(); ++j) {
            TranscriptionSegment segment = list[j];
            segment.id = static_cast<std::int64_t>(position + j);
            segments.push_back(std::move(segment));
        }
        timings.push_back(result->timings());
        ++position;
    }
    if (position == 0) language = "en";

    // inputAudioSeconds starts at 0 rather than the struct's default so the sum below counts only
    // the inputs' audio; with no timings the start times stay 0 instead of the max sentinel.
    TranscriptionTimings merged;
    merged.pipelineStart = 0;
    merged.firstTokenTime = 0;
    merged.inputAudioSeconds = 0;
    // Identity values for the min and max folds below: infinity for the start times and minus
    // infinity for the load times, so the first result's values always win the first comparison.
    if (!timings.empty()) {
        merged.pipelineStart = std::numeric_limits<double>::infinity();
        merged.firstTokenTime = std::numeric_limits<double>::infinity();
        merged.modelLoading = -std::numeric_limits<double>::infinity();
        merged.prewarmLoadTime = -std::numeric_limits<double>::infinity();
        merged.encoderLoadTime = -std::numeric_limits<double>::infinity();
        merged.decoderLoadTime = -std::numeric_limits<double>::infinity();
        merged.tokenizerLoadTime = -std::numeric_limits<double>::infinity();
    }
    // These two feed the final fullPipeline: for starts 10 and 12 with durations of 5 each, the
    // sum is 10 but the span from 10 to the latest end 17 is 7, and the smaller, 7, is kept.
    double fullPipelineSum = 0;
    double latestEnd = -std::numeric_limits<double>::infinity();
    for (const auto& t : timings) {
        merged.pipelineStart = std::min(merged.pipelineStart, t.pipelineStart);
        merged.firstTokenTime = std::min(merged.firstTokenTime, t.firstTokenTime);
        merged.modelLoading = std::max(merged.modelLoading, t.modelLoading);
        merged.prewarmLoadTime = std::max(merged.prewarmLoadTime, t.prewarmLoadTime);
        merged.encoderLoadTime = std::max(merged.encoderLoadTime, t.encoderLoadTime);
        merged.decoderLoadTime = std::max(merged.decoderLoadTime, t.decoderLoadTime);
        merged.tokenizerLoadTime = std::max(merged.tokenizerLoadTime, t.tokenizerLoadTime);
        merged.inputAudioSeconds += t.inputAudioSeconds;
        merged.audioLoading += t.audioLoading;
        merged.audioProcessing += t.audioProcessing;
        merged.logmels += t.logmels;
        merged.encoding += t.encoding;
        merged.prefill += t.prefill;
        merged.decodingInit += t.decodingInit;
        merged.decodingLoop += t.decodingLoop;
        merged.decodingPredictions += t.decodingPredictions;
        merged.decodingFiltering += t.decodingFiltering;
        merged.decodingSampling += t.decodingSampling;
        merged.decodingFallback += t.decodingFallback;
        merged.decodingWindowing += t.decodingWindowing;
        merged.decodingKvCaching += t.decodingKvCaching;
        merged.decodingWordTimestamps += t.decodingWordTimestamps;
        merged.decodingNonPrediction += t.decodingNonPrediction;
        merged.totalAudioProcessingRuns += t.totalAudioProcessingRuns;
        merged.totalLogmelRuns += t.totalLogmelRuns;
        merged.totalEncodingRuns += t.totalEncodingRuns;
        merged.totalDecodingLoops += t.totalDecodingLoops;
        merged.totalKVUpdateRuns += t.totalKVUpdateRuns;
        merged.totalTimestampAlignmentRuns += t.totalTimestampAlignmentRuns;
        merged.totalDecodingFallbacks += t.totalDecodingFallbacks;
        merged.totalDecodingWindows += t.totalDecodingWindows;
        fullPipelineSum += t.fullPipeline;
        latestEnd = std::max(latestEnd, t.pipelineStart + t.fullPipeline);
    }
    // Results processed side by side count their overlap once.
    merged.fullPipeline = timings.empty() ? 0 : std::min(fullPipelineSum, latestEnd - merged.pipelineStart);

    return std::make_shared<TranscriptionResult>(std::move(text), std::move(segments), std::move(language), merged,
                                                 std::nullopt);
}

}  // namespace murova::TranscriptionUtilities
