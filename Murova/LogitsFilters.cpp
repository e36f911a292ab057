/*
 * Implements the four logits filters on top of the fill helpers. Each filter builds its index
 * tuples or reads its configuration once at construction. At each call it decides from the token
 * list alone which ids to overwrite with the negative-infinity half value. Only the timestamp
 * filter reads the scores themselves, through LogitsMath, to decide whether a timestamp must be
 * forced. Every write goes through fill or fillLastDimension, so ids outside the array, or arrays
 * that are not Float16 (and, for ranges, not [1, 1, V]), are left untouched rather than failing.
 */
#include "Murova/LogitsFilters.h"

#include "Murova/LogitsMath.h"
#include "Murova/MLMultiArrayExtensions.h"
#include "OstrelCore/Logging.h"
#include "platform/ml/Float16.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace murova {

using platform::ml::DataType;
using platform::ml::MultiArray;

namespace {

const platform::ml::Float16 negativeInfinity = platform::ml::Float16::fromBits(0xFC00);

// Negative ids and ids at or above V give tuples that fill skips, so they forbid nothing.
LogitsIndex indexOf(int token) { return {0, 0, token}; }

void fillNegativeInfinity(MultiArray& logits, const std::vector<LogitsIndex>& indexes) {
    fill(logits, indexes, negativeInfinity);
}

void fillLastDimensionNegativeInfinity(MultiArray& logits, std::int64_t begin, std::int64_t end) {
    fillLastDimension(logits, begin, end, negativeInfinity);
}

}  // namespace

// MARK: - Suppress tokens

SuppressTokensFilter::SuppressTokensFilter(std::vector<int> suppressTokens) : suppressTokens_(std::move(suppressTokens)) {
    // The tuples are built once here, so each call only writes; the ids are also kept unchanged
    // for the accessor.
    suppressTokenIndexes_.reserve(suppressTokens_.size());
    for (int token : suppressTokens_) suppressTokenIndexes_.push_back(indexOf(token));
}

// The token list is ignored: the same ids are forbidden at every step.
MultiArray SuppressTokensFilter::filterLogits(MultiArray logits, const std::vector<int>&) const {
    fillNegativeInfinity(logits, suppressTokenIndexes_);
    return logits;
}

// MARK: - Suppress blank

SuppressBlankFilter::SuppressBlankFilter(SpecialTokens specialTokens, int sampleBegin)
    : specialTokens_(specialTokens),
      sampleBegin_(sampleBegin),
      suppressTokenIndexes_{indexOf(specialTokens.whitespaceToken), indexOf(specialTokens.endToken)} {}

MultiArray SuppressBlankFilter::filterLogits(MultiArray logits, const std::vector<int>& tokens) const {
    // Fires only when exactly sampleBegin tokens exist, that is at the first sampled position; a
    // negative sampleBegin never fires.
    if (sampleBegin_ >= 0 && tokens.size() == static_cast<std::size_t>(sampleBegin_)) {
        fillNegativeInfinity(logits, suppressTokenIndexes_);
    }
    return logits;
}

// MARK: - Timestamp rules

TimestampRulesFilter::TimestampRulesFilter(SpecialTokens specialTokens, int sampleBegin,
                                           std::optional<int> maxInitialTimestampIndex, bool isModelMultilingual)
    : specialTokens_(specialTokens),
      sampleBegin_(sampleBegin),
      maxInitialTimestampIndex_(maxInitialTimestampIndex),
      isModelMultilingual_(isModelMultilingual) {}

std::optional<std::size_t> TimestampRulesFilter::sampleBegin(const std::vector<int>& tokens) const {
    // A negative configured start counts as 0.
    const auto configured = static_cast<std::size_t>(std::max(sampleBegin_, 0));
    if (!isModelMultilingual_) return configured;
    const auto task = std::find_if(tokens.begin(), tokens.end(), [this](int token) {
        return token == specialTokens_.transcribeToken || token == specialTokens_.translateToken;
    });
    if (task == tokens.end()) return std::nullopt;
    // Example: [start, language, transcribe] has its first task token at position 2, so sampling
    // begins at 3 unless the configured start is larger; later task tokens are not looked at.
    return std::max(static_cast<std::size_t>(task - tokens.begin()) + 1, configured);
}

MultiArray TimestampRulesFilter::filterLogits(MultiArray logits, const std::vector<int>& tokens) const {
    const auto begin = sampleBegin(tokens);
    const std::size_t n = tokens.size();
    // Before the sample begins, or with no task token, the logits pass through with nothing
    // forbidden, not even the no-timestamps token.
    if (!begin || n < *begin) return logits;

    const int timeTokenBegin = specialTokens_.timeTokenBegin;
    fillNegativeInfinity(logits, {indexOf(specialTokens_.noTimestampsToken)});

    // The pairing rules need at least one sampled token; with none, only the no-timestamps ban and
    // the forcing test below apply.
    if (n > *begin) {
        const std::size_t m = n - *begin;
        const bool lastWasTimestamp = tokens[n - 1] >= timeTokenBegin;
        // With a single sampled token this counts as true, so a lone first timestamp is handled
        // like the close of a pair.
        const bool penultimateWasTimestamp = m < 2 || tokens[n - 2] >= timeTokenBegin;
        if (lastWasTimestamp) {
            if (penultimateWasTimestamp) {
                // Two timestamps in a row close a pair, so every id from timeTokenBegin up is
                // banned; the end past V is clamped by fillLastDimension.
                fillLastDimensionNegativeInfinity(logits, timeTokenBegin, logits.count());
            } else {
                // A timestamp right after text must be followed by another timestamp or the end:
                // ids below endToken are banned, while endToken and everything above it stay open.
                fillLastDimensionNegativeInfinity(logits, 0, specialTokens_.endToken);
            }
        }
        std::optional<int> lastTimestamp;
        for (std::size_t i = *begin; i < n; ++i) {
            if (tokens[i] >= timeTokenBegin) lastTimestamp = tokens[i];
        }
        if (lastTimestamp) {
            std::int64_t limit = *lastTimestamp;
            // Example with timeTokenBegin 100 and latest timestamp 150: after text then 150 the
            // limit is 150, so 150 may repeat to close the pair; otherwise the limit is 151 and
            // 150 is banned too, so timestamps never go back.
            if (!(lastWasTimestamp && !penultimateWasTimestamp)) limit += 1;
            fillLastDimensionNegativeInfinity(logits, timeTokenBegin, limit);
        }
    }

    // Runs whenever the sample has begun, including at its very first position.
    if (sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(logits, timeTokenBegin)) {
        fillLastDimensionNegativeInfinity(logits, 0, timeTokenBegin);
    }
    return logits;
}

bool TimestampRulesFilter::sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(const MultiArray& logits,
                                                                              int timeTokenBegin) {
    // Each guard logs a fixed text and returns false, so the caller then leaves the text ids
    // allowed.
    if (logits.isEmpty() || logits.dataType() != DataType::Float16 || logits.count() == 0) {
        ostrelcore::Logging::error("Cannot create `logprobsInputDescriptor`");
        return false;
    }
    if (timeTokenBegin < 0 || timeTokenBegin >= logits.count()) {
        ostrelcore::Logging::error("Cannot create `logSumExpInputDescriptor`");
        return false;
    }
    // With timeTokenBegin 0 there are no text ids to compare against.
    if (timeTokenBegin == 0) {
        ostrelcore::Logging::error("Cannot create `maxTextTokenLogProbInputDescriptor`");
        return false;
    }
    // Log-softmax over all ids; the log-probabilities are half-precision values.
    const std::vector<float> values = LogitsMath::floats(logits);
    const auto split = values.begin() + timeTokenBegin;
    const float maximum = *std::max_element(values.begin(), values.end());
    // logSum is the log of the softmax denominator, shifted by the maximum so the exponentials
    // stay in range.
    const float logSum = maximum + std::log(LogitsMath::sumOfExponentials(values.data(), values.size(), maximum));

    std::vector<float> timestampLogProbs(split, values.end());
    for (float& value : timestampLogProbs) value -= logSum;
    // The timestamp log-probabilities are rounded to half precision before they are summed.
    LogitsMath::roundThroughHalf(timestampLogProbs);
    const float timestampMaximum = *std::max_element(timestampLogProbs.begin(), timestampLogProbs.end());
    float timestampLogProb = timestampMaximum;
    // When the largest timestamp log-probability is not finite, as when every timestamp is already
    // banned, it is used as is instead of adding a log-sum, and minus infinity then never beats a
    // finite text value.
    if (std::isfinite(timestampMaximum)) {
        timestampLogProb += std::log(
            LogitsMath::sumOfExponentials(timestampLogProbs.data(), timestampLogProbs.size(), timestampMaximum));
    }
    timestampLogProb = platform::ml::roundToHalf(timestampLogProb);
    // Rounding keeps the order, so the best rounded text log-probability is the rounded best.
    const float maxTextTokenLogProb = platform::ml::roundToHalf(*std::max_element(values.begin(), split) - logSum);
    // Strictly greater: a tie leaves the text ids allowed.
    return timestampLogProb > maxTextTokenLogProb;
}

// MARK: - Language tokens

LanguageLogitsFilter::LanguageLogitsFilter(std::set<int> allLanguageTokens, int logitsDim, int sampleBegin)
    : allLanguageTokens_(std::move(allLanguageTokens)), logitsDim_(logitsDim), sampleBegin_(sampleBegin) {
    // Every id in [0, logitsDim) outside the set gets a tuple; language ids at or beyond logitsDim
    // add nothing.
    for (int i = 0; i < logitsDim_; ++i) {
        if (!allLanguageTokens_.contains(i)) nonLanguageTokenIndexes_.push_back(indexOf(i));
    }
}

MultiArray LanguageLogitsFilter::filterLogits(MultiArray logits, const std::vector<int>& tokens) const {
    // From sampleBegin tokens on, every step allows only language ids; a negative sampleBegin
    // applies this from the first call.
    if (static_cast<std::int64_t>(tokens.size()) >= sampleBegin_) fillNegativeInfinity(logits, nonLanguageTokenIndexes_);
    return logits;
}

}  // namespace murova
