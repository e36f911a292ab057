/*
 * Turns one decoded window into timed segments and the next seek point, then gives those segments
 * word timings. findSeekPointAndSegments splits the tokens at timestamp pairs and builds each
 * segment with makeSegment. addWordTimestamps gathers the segments' tokens and weight rows.
 * findAlignment walks them with dynamicTimeWarping, minCostAndTrace and backtrace, and the words
 * then pass in order through calculateWordDurationConstraints,
 * truncateLongWordsAtSentenceBoundaries, mergePunctuations and updateSegmentsWithWordTimings. No
 * state is kept between calls: everything travels through parameters and return values.
 */
#include "Murova/SegmentSeeker.h"

#include "Murova/MLMultiArrayExtensions.h"
#include "Murova/TranscriptionResult.h"
#include "OstrelCore/Logging.h"
#include "OstrelCore/NumericCast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace murova {

using platform::core::unexpected;

namespace {

// Seconds per timestamp-token step and per alignment frame: timeToken + 50 means 1.0 s, and frame
// column 100 means 2.0 s.
constexpr float secondsPerTimeToken = 0.02f;

// Every id at or above timeToken is a timestamp, timeToken itself included (it stands for 0.0 s).
bool isTimestamp(int token, std::int64_t timeToken) { return token >= timeToken; }

// Narrows 64-bit ids for tokenizer.decode, which takes ints, in updateSegmentsWithWordTimings.
std::vector<int> asInts(const std::vector<std::int64_t>& tokens) {
    std::vector<int> ints;
    ints.reserve(tokens.size());
    for (auto token : tokens) ints.push_back(static_cast<int>(token));
    return ints;
}

// The segment's record of tokens [begin, end) of the window, with the window's confidences.
TranscriptionSegment makeSegment(const DecodingResult& result, const DecodingOptions& options, std::size_t begin,
                                 std::size_t end, const WhisperTokenizer& tokenizer) {
    // Each segment made here carries the window's own temperature and scores, so all segments of
    // one window share them.
    TranscriptionSegment segment;
    std::vector<int> textTokens;
    const int specialBegin = tokenizer.specialTokens().specialTokenBegin;
    for (std::size_t i = begin; i < end; ++i) {
        const int token = result.tokens[i];
        segment.tokens.push_back(token);
        // Log-probability maps are copied only for positions the result holds, so a segment's
        // tokenLogProbs can be shorter than its tokens.
        if (i < result.tokenLogProbs.size()) {
            std::map<std::int64_t, float> entry;
            for (const auto& [id, logProb] : result.tokenLogProbs[i]) entry.emplace(id, logProb);
            segment.tokenLogProbs.push_back(std::move(entry));
        }
        // With skipSpecialTokens, only ids below specialTokenBegin reach the text; otherwise every
        // token, timestamps included, is decoded.
        if (!options.skipSpecialTokens || token < specialBegin) textTokens.push_back(token);
    }
    segment.text = tokenizer.decode(textTokens);
    segment.temperature = result.temperature;
    segment.avgLogprob = result.avgLogProb;
    segment.compressionRatio = result.compressionRatio;
    segment.noSpeechProb = result.noSpeechProb;
    return segment;
}

bool isTrimmable(char c) { return c == ' ' || c == '\t'; }

// Strips only spaces and tabs, so " ," becomes "," but a line end stays.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isTrimmable(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmable(text.back())) text.remove_suffix(1);
    return text;
}

// Whether `text` occurs in `punctuation`; an empty text is in no string.
bool contains(std::string_view punctuation, std::string_view text) {
    // A substring search: a multi-character text matches when it appears contiguously in the set.
    // The empty check matters because finding an empty string succeeds at position 0 and would
    // match everything.
    return !text.empty() && punctuation.find(text) != std::string_view::npos;
}

// Unlike trimmed, this also counts newline and carriage return.
bool beginsWithWhitespace(const std::string& text) {
    return !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r');
}

bool isSentenceEnd(const std::string& word) {
    // The whole word must equal one mark, in ASCII or full-width form; " ." with a leading space
    // does not count.
    static const char* const marks[] = {".", "\u3002", "!", "\uFF01", "?", "\uFF1F"};
    for (const char* mark : marks)
        if (word == mark) return true;
    return false;
}

// Text and tokens are first's followed by second's; start, end and probability come from timesOf.
WordTiming joined(const WordTiming& first, const WordTiming& second, const WordTiming& timesOf) {
    WordTiming word = timesOf;
    word.word = first.word + second.word;
    word.tokens = first.tokens;
    word.tokens.insert(word.tokens.end(), second.tokens.begin(), second.tokens.end());
    return word;
}

// Applied to every time and probability written into a word by updateSegmentsWithWordTimings.
float r2(float value) { return rounded(value, 2); }

}  // namespace

// MARK: - Segments and seek point

SeekPointAndSegments SegmentSeeker::findSeekPointAndSegments(const DecodingResult& decodingResult, const DecodingOptions& options,
                                                             std::int64_t allSegmentsCount, std::int64_t currentSeek,
                                                             std::int64_t segmentSize, std::int64_t sampleRate,
                                                             std::int64_t timeToken, std::int64_t /*specialToken*/,
                                                             const WhisperTokenizer& tokenizer) {
    // The window counts as silent only when a no-speech threshold is set and exceeded, unless a
    // log-probability threshold is also set and the average log-probability beats it. Example:
    // thresholds 0.6 and -1.0, noSpeechProb 0.8, avgLogProb -0.5 is confident text, so not silent.
    // A silent window yields no segments and the seek moves by a whole window.
    const bool isSilent = options.noSpeechThreshold && decodingResult.noSpeechProb > *options.noSpeechThreshold &&
                          !(options.logProbThreshold && decodingResult.avgLogProb > *options.logProbThreshold);
    if (isSilent) return {currentSeek + segmentSize, std::nullopt};

    const auto& tokens = decodingResult.tokens;
    const std::size_t n = tokens.size();
    // Window start in seconds: currentSeek 480000 at 16000 Hz gives 30.0 s; every segment time
    // below is offset by it.
    const float windowStart = static_cast<float>(currentSeek) / static_cast<float>(sampleRate);
    // Window-relative seconds of a timestamp token: timeToken + 150 gives 3.0 s.
    auto timeOf = [&](int token) { return static_cast<float>(token - timeToken) * secondsPerTimeToken; };

    std::vector<bool> marks(n);
    for (std::size_t i = 0; i < n; ++i) marks[i] = isTimestamp(tokens[i], timeToken);
    // Ending patterns over the last three tokens: text, timestamp, text is a single closing
    // timestamp; three non-timestamps means text runs past the last timestamp. Windows under three
    // tokens match neither.
    const bool singleTimestampEnding = n >= 3 && !marks[n - 3] && marks[n - 2] && !marks[n - 1];
    const bool noTimestampEnding = n >= 3 && !marks[n - 3] && !marks[n - 2] && !marks[n - 1];

    // Index of the second token of each adjacent timestamp pair; slices end there, so the first
    // timestamp closes one segment and the second opens the next. Example: timestamps at 0, 3, 4,
    // 6 and 7 give {4, 7} and slices [0, 4) and [4, 7).
    std::vector<std::size_t> consecutive;
    for (std::size_t i = 1; i < n; ++i)
        if (marks[i - 1] && marks[i]) consecutive.push_back(i);

    // Without any pair the whole window is one segment. Its length is the last timestamp strictly
    // above timeToken, scanning from the end; otherwise the window length, e.g. 480000 samples at
    // 16000 Hz is 30 s.
    if (consecutive.empty()) {
        float duration = static_cast<float>(segmentSize) / static_cast<float>(sampleRate);
        for (std::size_t i = n; i-- > 0;) {
            if (tokens[i] > timeToken) {
                duration = timeOf(tokens[i]);
                break;
            }
        }
        TranscriptionSegment segment = makeSegment(decodingResult, options, 0, n, tokenizer);
        segment.id = allSegmentsCount;
        segment.seek = currentSeek;
        segment.start = windowStart;
        segment.end = windowStart + duration;
        return {currentSeek + segmentSize, std::vector<TranscriptionSegment>{std::move(segment)}};
    }

    // A window cut off by its length limit ends in the middle of a segment: that segment is
    // left out and decoded again from its opening timestamp.
    const bool cutShort = decodingResult.endedAtLengthLimit;
    // Only a tail that ended normally becomes its own slice reaching to n; a cut-off tail is
    // dropped and decoded again.
    const bool keepsTail = noTimestampEnding && !cutShort;
    std::vector<std::size_t> sliceEnds = consecutive;
    // The slice ends before the final non-timestamp token, so the single timestamp is the last one
    // inside it and sets the segment's end.
    if (singleTimestampEnding) {
        sliceEnds.push_back(n - 1);  // just after the last timestamp
    } else if (keepsTail) {
        sliceEnds.push_back(n);
    }

    std::vector<TranscriptionSegment> segments;
    std::size_t sliceStart = 0;
    // Each slice becomes a segment starting at its first timestamp and ending at its last; a slice
    // without a timestamp gets windowStart for both. Ids continue from allSegmentsCount, one per
    // slice.
    for (const std::size_t sliceEnd : sliceEnds) {
        TranscriptionSegment segment = makeSegment(decodingResult, options, sliceStart, sliceEnd, tokenizer);
        std::optional<int> first;
        std::optional<int> last;
        for (std::size_t i = sliceStart; i < sliceEnd; ++i) {
            if (!marks[i]) continue;
            if (!first) first = tokens[i];
            last = tokens[i];
        }
        segment.id = allSegmentsCount + static_cast<std::int64_t>(segments.size());
        segment.seek = currentSeek;
        segment.start = windowStart + (first ? timeOf(*first) : 0.0f);
        segment.end = windowStart + (last ? timeOf(*last) : 0.0f);
        segments.push_back(std::move(segment));
        sliceStart = sliceEnd;
    }

    // A single timestamp at the end closes the last segment and says that no speech follows:
    // the rest of the window is not decoded again. Only a window cut off by its length limit
    // goes back to its last timestamp, since what follows it was never decoded.
    std::int64_t seekPoint = currentSeek + segmentSize;
    // Reached by any window not covered by the two rules above, e.g. one ending in a timestamp
    // pair or one cut short. The seek goes back to timestamp p: the second token of the last pair,
    // or the single timestamp before the final token. Example: tokens[p] = timeToken + 1200 is
    // 24.0 s, 384000 samples at 16000 Hz. When the truncation yields no value the seek moves a
    // whole window.
    if (!keepsTail && !(singleTimestampEnding && !cutShort)) {
        const std::size_t p = sliceEnds.back() - (singleTimestampEnding ? 1 : 0);
        const float samples = timeOf(tokens[p]) * static_cast<float>(sampleRate);
        seekPoint = currentSeek + ostrelcore::checkedTruncate<std::int64_t>(samples).value_or(segmentSize);
    }
    return {seekPoint, std::move(segments)};
}

// MARK: - Alignment

CostAndTrace SegmentSeeker::minCostAndTrace(double costDiagonal, double costUp, double costLeft, double matrixValue) {
    // Each neighbour's cost minus this cell's weight, so heavier weights make cheaper paths. Trace
    // 0 is diagonal, 1 up (previous row), 2 left (previous column). Diagonal or up wins only when
    // strictly below both others; when no value is strictly smallest, the left move is taken.
    const double c0 = costDiagonal - matrixValue;
    const double c1 = costUp - matrixValue;
    const double c2 = costLeft - matrixValue;
    if (c0 < c1 && c0 < c2) return {c0, 0};
    if (c1 < c0 && c1 < c2) return {c1, 1};
    return {c2, 2};
}

// Walks from the last cell toward (0, 0), recording each cell as (i - 1, j - 1) before stepping,
// so indices are 0-based rows and columns of the weight matrix and steps along row 0 or column 0
// record -1. The origin itself is never recorded. Example: a 3 × 3 table with diagonal traces
// gives textIndices [0, 1] and timeIndices [0, 1].
AlignmentPath SegmentSeeker::backtrace(const std::vector<std::vector<int>>& fromTraceMatrix) {
    AlignmentPath path;
    if (fromTraceMatrix.empty() || fromTraceMatrix.front().empty()) return path;
    std::size_t i = fromTraceMatrix.size() - 1;
    std::size_t j = fromTraceMatrix.front().size() - 1;
    while (i > 0 || j > 0) {
        path.textIndices.push_back(static_cast<int>(i) - 1);
        path.timeIndices.push_back(static_cast<int>(j) - 1);
        const int trace = fromTraceMatrix[i][j];
        if (trace == 0 && i > 0 && j > 0) {
            --i;
            --j;
        } else if (trace == 1 && i > 0) {
            --i;
        } else if (trace == 2 && j > 0) {
            --j;
        } else {
            break;  // a cell no walk can leave
        }
    }
    // Steps are collected end first; reversing puts the path in time order.
    std::reverse(path.textIndices.begin(), path.textIndices.end());
    std::reverse(path.timeIndices.begin(), path.timeIndices.end());
    return path;
}

// Rejects arrays that are empty, not two-dimensional or too large for int indices after the extra
// border. The table is (rows + 1) × (columns + 1) with an infinite-cost border and a zero origin.
platform::core::Expected<AlignmentPath, WhisperError> SegmentSeeker::dynamicTimeWarping(const MLMultiArray& withMatrix) {
    const auto& shape = withMatrix.shape();
    if (withMatrix.isEmpty() || shape.size() != 2 || shape[0] < 0 || shape[1] < 0 ||
        shape[0] > std::numeric_limits<int>::max() - 1 || shape[1] > std::numeric_limits<int>::max() - 1) {
        return unexpected(WhisperError::segmentingFailed("Invalid alignment matrix shape"));
    }
    const auto rows = static_cast<std::size_t>(shape[0]);
    const auto columns = static_cast<std::size_t>(shape[1]);
    const std::vector<float> values = withMatrix.toFloats();
    const auto& strides = withMatrix.strides();

    std::vector<double> cost((rows + 1) * (columns + 1), std::numeric_limits<double>::infinity());
    std::vector<std::vector<int>> trace(rows + 1, std::vector<int>(columns + 1, -1));
    auto at = [&](std::size_t i, std::size_t j) -> double& { return cost[i * (columns + 1) + j]; };
    at(0, 0) = 0;
    // Border traces point straight back to the origin: row 0 moves left, column 0 moves up, so
    // backtrace always reaches (0, 0).
    for (std::size_t j = 1; j <= columns; ++j) trace[0][j] = 2;
    for (std::size_t i = 1; i <= rows; ++i) trace[i][0] = 1;

    for (std::size_t i = 1; i <= rows; ++i) {
        for (std::size_t j = 1; j <= columns; ++j) {
            // Element offset from the array's own strides; an offset beyond the float list counts
            // as weight 0.
            const auto flat = static_cast<std::size_t>(static_cast<std::int64_t>(i - 1) * strides[0] +
                                                       static_cast<std::int64_t>(j - 1) * strides[1]);
            const double w = flat < values.size() ? static_cast<double>(values[flat]) : 0.0;
            const CostAndTrace step = minCostAndTrace(at(i - 1, j - 1), at(i - 1, j), at(i, j - 1), w);
            at(i, j) = step.cost;
            trace[i][j] = step.trace;
        }
    }
    return backtrace(trace);
}

// Aligns token rows to frames, then turns the places where the path changes row into word
// boundaries. Fewer than two words gives an empty list rather than an error.
platform::core::Expected<std::vector<WordTiming>, WhisperError> SegmentSeeker::findAlignment(
    const std::vector<int>& wordTokenIds, const MLMultiArray& alignmentWeights, const std::vector<float>& tokenLogProbs,
    const WhisperTokenizer& tokenizer, const std::optional<TranscriptionTimings>& /*timings*/) {
    auto path = dynamicTimeWarping(alignmentWeights);
    if (!path) return unexpected(path.error());
    const WordTokens split = tokenizer.splitToWordTokens(wordTokenIds);
    if (split.words.size() < 2) return std::vector<WordTiming>{};

    const auto& text = path.value().textIndices;
    const auto& time = path.value().timeIndices;
    std::vector<float> starts{0.0f};
    std::vector<float> ends;
    // Every step where the text row changes is a boundary time t, both the end of one token and
    // the start of the next; starts opens with 0, so starts[g] and ends[g] belong to token g.
    for (std::size_t k = 1; k < text.size(); ++k) {
        if (text[k] != text[k - 1]) {
            const float t = static_cast<float>(time[k]) * secondsPerTimeToken;
            starts.push_back(t);
            ends.push_back(t);
        }
    }
    // The final end is the path's last frame; an empty path uses 1500 frames, i.e. 30 s.
    ends.push_back(static_cast<float>(time.empty() ? 1500 : time.back()) * secondsPerTimeToken);

    // Rows past the jump lists or the log-probabilities read the last entry, or nothing.
    auto clampedAt = [](const std::vector<float>& list, std::size_t index) {
        return list.empty() ? 0.0f : list[std::min(index, list.size() - 1)];
    };
    std::vector<WordTiming> words;
    std::size_t g = 0;
    // Word w covers tokens g to g + l - 1: start starts[g], end ends[g + l - 1]. Example: "Hi"
    // with 1 token then " there" with 2 give spans [starts[0], ends[0]] and [starts[1], ends[2]].
    for (std::size_t w = 0; w < split.words.size(); ++w) {
        const auto& wordTokens = split.wordTokens[w];
        const std::size_t l = wordTokens.size();
        WordTiming word;
        word.word = split.words[w];
        word.tokens.assign(wordTokens.begin(), wordTokens.end());
        word.start = clampedAt(starts, g);
        word.end = clampedAt(ends, l == 0 ? g : g + l - 1);
        float sum = 0.0f;
        for (std::size_t k = g; k < g + l && k < tokenLogProbs.size(); ++k) sum += tokenLogProbs[k];
        // Probability is exp of the mean log-probability: -0.1 and -0.3 give exp(-0.2) ≈ 0.82; a
        // word with no tokens gets 0.
        word.probability = l == 0 ? 0.0f : std::exp(sum / static_cast<float>(l));
        words.push_back(std::move(word));
        g += l;
    }
    return words;
}

// Zero or negative durations are left out. The median is the element at size / 2, the upper middle
// for an even count: 0.2, 0.4, 0.6, 1.0 give 0.6, so max 1.2; a median of 1.0 would be capped to
// 0.7, max 1.4. No positive duration gives 0 and 0.
WordDurationConstraints SegmentSeeker::calculateWordDurationConstraints(const std::vector<WordTiming>& alignment) {
    std::vector<float> durations;
    for (const auto& word : alignment) {
        const float duration = word.end - word.start;
        if (duration > 0) durations.push_back(duration);
    }
    std::sort(durations.begin(), durations.end());
    const float median = durations.empty() ? 0.0f : durations[durations.size() / 2];
    const float m = std::min(median, 0.7f);
    return {m, m * 2};
}

std::vector<WordTiming> SegmentSeeker::truncateLongWordsAtSentenceBoundaries(std::vector<WordTiming> alignment,
                                                                             float maxDuration) {
    // The first word is never changed; only words after it are checked.
    if (alignment.size() < 2) return alignment;
    for (std::size_t i = 1; i < alignment.size(); ++i) {
        WordTiming& word = alignment[i];
        if (word.end - word.start <= maxDuration) continue;
        // A too-long sentence mark keeps its start and is cut to maxDuration; a too-long word
        // after a mark keeps its end instead. Example with maxDuration 1.2: "." at 2.0–5.0 becomes
        // 2.0–3.2.
        if (isSentenceEnd(word.word)) {
            word.end = word.start + maxDuration;
        } else if (isSentenceEnd(alignment[i - 1].word)) {
            word.start = word.end - maxDuration;
        }
    }
    return alignment;
}

std::vector<WordTiming> SegmentSeeker::mergePunctuations(const std::vector<WordTiming>& alignment, std::string_view prepended,
                                                         std::string_view appended) {
    if (alignment.empty()) return {};

    // Opening punctuation: a word made of it joins the word after it, which keeps its times.
    // The output's last element is the previous word, already extended by any punctuation
    // before it, so a run of opening marks is carried along whole.
    std::vector<WordTiming> prepend;
    // A leading opening mark is held back rather than pushed; the loop below joins it onto the
    // next word when it begins with whitespace, and otherwise it is left out.
    if (!contains(prepended, trimmed(alignment.front().word))) prepend.push_back(alignment.front());
    for (std::size_t i = 1; i < alignment.size(); ++i) {
        const WordTiming& previous = alignment[i - 1];
        const WordTiming& current = alignment[i];
        // Only an opening mark that begins with whitespace is joined. prepend.back() is then that
        // mark, or the mark already joined with earlier ones, so it is replaced by the joined
        // word; only a mark held back at the front joins from previous. Example: " (" then "hello"
        // become " (hello" with hello's times.
        if (beginsWithWhitespace(previous.word) && contains(prepended, trimmed(previous.word))) {
            const WordTiming& before = prepend.empty() ? previous : prepend.back();
            WordTiming merged = joined(before, current, current);
            if (prepend.empty()) prepend.push_back(std::move(merged));
            else prepend.back() = std::move(merged);
        } else {
            prepend.push_back(current);
        }
    }
    // Empty only when the single input word was an opening mark.
    if (prepend.empty()) return {};

    // Closing punctuation: it joins the word before it, which keeps its times; a run of
    // closing marks extends the same word.
    std::vector<WordTiming> append{prepend.front()};
    for (std::size_t i = 1; i < prepend.size(); ++i) {
        const WordTiming& previous = prepend[i - 1];
        const WordTiming& current = prepend[i];
        // A closing mark joins unless the word before it ends in a space; the join keeps the
        // earlier word's times. Example: "hello" then "." become "hello."; a following "!" joins
        // the same entry.
        if ((previous.word.empty() || previous.word.back() != ' ') && contains(appended, trimmed(current.word))) {
            append.back() = joined(append.back(), current, append.back());
        } else {
            append.push_back(current);
        }
    }

    std::vector<WordTiming> kept;
    for (auto& word : append) {
        // Drops empty words and any word that is itself found in either punctuation set, such as a
        // mark with nothing to join.
        if (word.word.empty() || contains(appended, word.word) || contains(prepended, word.word)) continue;
        kept.push_back(std::move(word));
    }
    return kept;
}

std::vector<TranscriptionSegment> SegmentSeeker::updateSegmentsWithWordTimings(
    const std::vector<TranscriptionSegment>& segments, const std::vector<WordTiming>& mergedAlignment, std::int64_t seek,
    float lastSpeechTimestamp, float constrainedMedianDuration, float maxDuration, const WhisperTokenizer& tokenizer) {
    const float m = constrainedMedianDuration;
    const float M = maxDuration;
    // Times become recording-relative with a fixed 16000 samples per second: seek 480000 adds 30.0
    // s.
    const float offset = static_cast<float>(seek) / 16000.0f;
    const std::int64_t specialBegin = tokenizer.specialTokens().specialTokenBegin;
    // Timestamps and other special tokens are left out of the counting.
    auto textTokensOf = [&](const std::vector<std::int64_t>& tokens) {
        std::vector<std::int64_t> text;
        for (auto token : tokens)
            if (token < specialBegin) text.push_back(token);
        return text;
    };

    std::vector<TranscriptionSegment> output;
    std::size_t position = 0;
    float lastSpeech = lastSpeechTimestamp;
    for (const auto& original : segments) {
        TranscriptionSegment segment = original;
        const std::size_t segmentTextCount = textTokensOf(segment.tokens).size();
        std::vector<WordTiming> words;
        std::size_t given = 0;
        // Words go to segments in order: a segment takes words until their text-token count
        // reaches its own, and a word with no text token is consumed without being kept. A word
        // can overshoot the count; the excess is not carried to the next segment.
        while (position < mergedAlignment.size() && given < segmentTextCount) {
            const WordTiming& source = mergedAlignment[position++];
            const std::vector<std::int64_t> textTokens = textTokensOf(source.tokens);
            if (textTokens.empty()) continue;
            WordTiming word;
            // The text is decoded again only when special tokens were stripped from the word.
            word.word = textTokens.size() != source.tokens.size() ? tokenizer.decode(asInts(textTokens)) : source.word;
            word.tokens = source.tokens;
            word.start = r2(offset + source.start);
            word.end = r2(offset + source.end);
            // A word shorter than a quarter of the median starts earlier by up to half the median,
            // never before the previous word's or segment's end. Example, median 0.4: a word at
            // 10.00–10.05 after an end at 9.50 starts at 9.80.
            if (word.end - word.start < m * 0.25f) {
                std::optional<float> previousEnd;
                if (!words.empty()) previousEnd = words.back().end;
                else if (!output.empty()) previousEnd = output.back().end;
                if (previousEnd && *previousEnd < word.start) {
                    word.start = r2(word.start - std::min(m * 0.5f, word.start - *previousEnd));
                }
            }
            word.probability = r2(source.probability);
            given += textTokens.size();
            words.push_back(std::move(word));
        }

        if (!words.empty()) {
            WordTiming& w0 = words.front();
            WordTiming* w1 = words.size() > 1 ? &words[1] : nullptr;
            // A first word ending over 4 medians after the last speech, and too long alone or with
            // the second, is pulled in: a too-long second word is split at max(half its end, its
            // end - max), then the first word starts no earlier than max before its end nor before
            // the last speech. Example, median 0.4, max 0.8, last speech 10.0: a lone first word
            // at 11.0–13.0 becomes 12.2–13.0.
            if (w0.end - lastSpeech > 4 * m &&
                (w0.end - w0.start > M || (w1 && w1->end - w0.start > 2 * M))) {
                if (w1 && w1->end - w1->start > M) {
                    const float boundary = std::max(w1->end * 0.5f, w1->end - M);
                    w0.end = boundary;
                    w1->start = boundary;
                }
                w0.start = std::max(lastSpeech, w0.end - M);
            }
            // A segment start inside the first word and more than 0.5 s after its start moves the
            // word's start there, no later than a median before its end and not below 0; otherwise
            // the segment takes the word's start. The last word and the segment end are fitted the
            // same way in mirror.
            if (segment.start < w0.end && segment.start - 0.5f > w0.start) {
                w0.start = std::max(0.0f, std::min(w0.end - m, segment.start));
            } else {
                segment.start = w0.start;
            }
            WordTiming& wl = words.back();
            if (segment.end > wl.start && segment.end + 0.5f < wl.end) {
                wl.end = std::max(wl.start + m, segment.end);
            } else {
                segment.end = wl.end;
            }
            // The next segment's check uses this end; a segment without words keeps its times and
            // leaves lastSpeech as it was.
            lastSpeech = segment.end;
        }
        // Set even when no word was handed out, so such a segment holds an empty list.
        segment.words = std::move(words);
        output.push_back(std::move(segment));
    }
    return output;
}

platform::core::Expected<std::optional<std::vector<TranscriptionSegment>>, ModelStageError> SegmentSeeker::addWordTimestamps(
    const std::vector<TranscriptionSegment>& segments, const MLMultiArray& alignmentWeights, const WhisperTokenizer& tokenizer,
    std::int64_t seek, std::int64_t /*segmentSize*/, std::string_view prependPunctuations, std::string_view appendPunctuations,
    float lastSpeechTimestamp, const DecodingOptions& /*options*/, const TranscriptionTimings& /*timings*/) {
    // Flattens the segments' tokens in order; row numbers run on across segments, so token j of a
    // segment after 5 earlier tokens is row j + 5. A log-probability is kept only when the token's
    // own id is in its position's map, so logProbs can be shorter than the token list.
    std::vector<int> wordTokenIds;
    std::vector<std::int64_t> rows;
    std::vector<float> logProbs;
    std::int64_t rowOffset = 0;
    for (const auto& segment : segments) {
        for (std::size_t j = 0; j < segment.tokens.size(); ++j) {
            const std::int64_t token = segment.tokens[j];
            wordTokenIds.push_back(static_cast<int>(token));
            rows.push_back(static_cast<std::int64_t>(j) + rowOffset);
            if (j < segment.tokenLogProbs.size()) {
                const auto found = segment.tokenLogProbs[j].find(token);
                if (found != segment.tokenLogProbs[j].end()) logProbs.push_back(found->second);
            }
        }
        rowOffset += static_cast<std::int64_t>(segment.tokens.size());
    }

    const auto& shape = alignmentWeights.shape();
    if (shape.empty() || alignmentWeights.isEmpty()) {
        return unexpected(WhisperError::segmentingFailed("Invalid shape in alignmentWeights"));
    }
    // The last dimension is the frame count; earlier dimensions are folded into rows below.
    const std::int64_t columns = shape.back();
    if (wordTokenIds.empty()) {
        // Nothing to align: every segment keeps its times and gets no words.
        return std::optional(updateSegmentsWithWordTimings(segments, {}, seek, lastSpeechTimestamp, 0, 0, tokenizer));
    }

    // The gathered matrix has one row per token and the weights' data type, so rows can be copied
    // byte for byte; it starts filled with zero.
    auto selected = makeMultiArray({static_cast<std::int64_t>(rows.size()), columns}, alignmentWeights.dataType(),
                                   Float16(0.0f));
    if (!selected) {
        const auto& error = selected.error();
        // A runtime ML error passes up as a model-stage error; any other is described as a
        // segmenting failure.
        if (const auto* runtime = std::get_if<MLError>(&error)) return unexpected(ModelStageError(*runtime));
        return unexpected(WhisperError::segmentingFailed(describe(error)));
    }
    MLMultiArray matrix = selected.value();
    // Rows the weights do not hold stay zero.
    const std::int64_t sourceRows = columns > 0 ? alignmentWeights.count() / columns : 0;
    const auto elementBytes = platform::ml::elementSize(matrix.dataType());
    const auto* source = static_cast<const unsigned char*>(alignmentWeights.data());
    auto* target = static_cast<unsigned char*>(matrix.mutableData());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int64_t row = rows[i];
        if (row < 0 || row >= sourceRows) continue;
        // Copies a whole row, columns × elementBytes bytes, from source row `row` into target row
        // i.
        std::memcpy(target + static_cast<std::size_t>(static_cast<std::int64_t>(i) * columns) * elementBytes,
                    source + static_cast<std::size_t>(row * columns) * elementBytes,
                    static_cast<std::size_t>(columns) * elementBytes);
    }
    ostrelcore::Logging::debug("Alignment weights shape: [" + std::to_string(matrix.shape()[0]) + ", " +
                               std::to_string(matrix.shape()[1]) + "]");

    auto alignment = findAlignment(wordTokenIds, matrix, logProbs, tokenizer);
    if (!alignment) return unexpected(ModelStageError(alignment.error()));
    // Median and max come from the raw alignment, before truncation and merging, and are reused
    // for the segment fitting.
    const WordDurationConstraints constraints = calculateWordDurationConstraints(alignment.value());
    std::vector<WordTiming> words = truncateLongWordsAtSentenceBoundaries(std::move(alignment.value()), constraints.max);
    // Punctuation is merged after truncation, so a sentence mark is still its own word when its
    // length is checked.
    if (!words.empty()) words = mergePunctuations(words, prependPunctuations, appendPunctuations);
    return std::optional(updateSegmentsWithWordTimings(segments, words, seek, lastSpeechTimestamp, constraints.median,
                                                       constraints.max, tokenizer));
}

}  // namespace murova
