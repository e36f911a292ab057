#pragma once
// The filters a decoding step passes its logits through before a token is sampled. A filter
// forbids tokens by writing negative infinity into their scores, in place. Logits are one
// array of shape [1, 1, V], one score per token id (Float16 from the decoder model).
#include "Murova/WhisperTokenizer.h"
#include "platform/ml/MultiArray.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace murova {

// The position [0, 0, t] of token t in the logits.
using LogitsIndex = std::vector<std::int64_t>;

class LogitsFiltering {
public:
    virtual ~LogitsFiltering() = default;
    // May change the logits in place; gives the array to use next. `tokens` is the whole
    // token list of the window so far, prompt included. A filter keeps no per-call state:
    // one configured filter may serve several windows at once.
    virtual platform::ml::MultiArray filterLogits(platform::ml::MultiArray logits,
                                                  const std::vector<int>& tokens) const = 0;
};

// Always suppresses a fixed list of ids.
class SuppressTokensFilter : public LogitsFiltering {
public:
    explicit SuppressTokensFilter(std::vector<int> suppressTokens);
    platform::ml::MultiArray filterLogits(platform::ml::MultiArray logits,
                                          const std::vector<int>& tokens) const override;

    const std::vector<int>& suppressTokens() const { return suppressTokens_; }
    const std::vector<LogitsIndex>& suppressTokenIndexes() const { return suppressTokenIndexes_; }

private:
    std::vector<int> suppressTokens_;
    std::vector<LogitsIndex> suppressTokenIndexes_;
};

// Suppresses the whitespace and end-of-text tokens at the first sampled position only.
class SuppressBlankFilter : public LogitsFiltering {
public:
    SuppressBlankFilter(SpecialTokens specialTokens, int sampleBegin);
    platform::ml::MultiArray filterLogits(platform::ml::MultiArray logits,
                                          const std::vector<int>& tokens) const override;

    const SpecialTokens& specialTokens() const { return specialTokens_; }
    int sampleBegin() const { return sampleBegin_; }
    const std::vector<LogitsIndex>& suppressTokenIndexes() const { return suppressTokenIndexes_; }

private:
    SpecialTokens specialTokens_;
    int sampleBegin_;
    std::vector<LogitsIndex> suppressTokenIndexes_;
};

// The rules of timestamp tokens: no "no timestamps" token once sampling has begun;
// timestamps come in pairs and never go back; a timestamp is forced when all timestamps
// together are more likely than any single other token.
class TimestampRulesFilter : public LogitsFiltering {
public:
    TimestampRulesFilter(SpecialTokens specialTokens, int sampleBegin, std::optional<int> maxInitialTimestampIndex,
                         bool isModelMultilingual);
    platform::ml::MultiArray filterLogits(platform::ml::MultiArray logits,
                                          const std::vector<int>& tokens) const override;

    const SpecialTokens& specialTokens() const { return specialTokens_; }
    int sampleBegin() const { return sampleBegin_; }
    // Kept for callers; the rules do not limit the first timestamp by it.
    std::optional<int> maxInitialTimestampIndex() const { return maxInitialTimestampIndex_; }
    bool isModelMultilingual() const { return isModelMultilingual_; }

    // Where the sampled part of `tokens` begins. A multilingual model's sample starts after
    // the prompt's task token, wherever a previous-text prompt has put it; a list without
    // a task token has no sampled part.
    std::optional<std::size_t> sampleBegin(const std::vector<int>& tokens) const;
    // Whether the log of the summed probability of the timestamp ids is above the best
    // log-probability of any other id, in half precision. Logits that cannot be read as a
    // Float16 vector with ids on both sides of timeTokenBegin give false and an error line.
    static bool sumOfProbabilityOverTimestampsIsAboveAnyOtherToken(const platform::ml::MultiArray& logits,
                                                                   int timeTokenBegin);

private:
    SpecialTokens specialTokens_;
    int sampleBegin_;
    std::optional<int> maxInitialTimestampIndex_;
    bool isModelMultilingual_;
};

// Allows only language tokens (language detection).
class LanguageLogitsFilter : public LogitsFiltering {
public:
    LanguageLogitsFilter(std::set<int> allLanguageTokens, int logitsDim, int sampleBegin);
    platform::ml::MultiArray filterLogits(platform::ml::MultiArray logits,
                                          const std::vector<int>& tokens) const override;

    const std::set<int>& allLanguageTokens() const { return allLanguageTokens_; }
    int logitsDim() const { return logitsDim_; }
    int sampleBegin() const { return sampleBegin_; }
    const std::vector<LogitsIndex>& nonLanguageTokenIndexes() const { return nonLanguageTokenIndexes_; }

private:
    std::set<int> allLanguageTokens_;
    int logitsDim_;
    int sampleBegin_;
    std::vector<LogitsIndex> nonLanguageTokenIndexes_;
};

}  // namespace murova
