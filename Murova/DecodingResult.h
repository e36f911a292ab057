#pragma once
// What the text decoder produces for one window, and the decision whether that window must
// be decoded again at a higher temperature.
#include "Murova/DecodingOptions.h"
#include "Murova/TranscriptionTimings.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murova {

// Key/value caches and alignment weights after a decoding step (the decoder state's record).
struct DecodingCache;

struct DecodingFallback {
    bool needsFallback = false;
    std::string fallbackReason;

    DecodingFallback() = default;
    DecodingFallback(bool needsFallback, std::string fallbackReason)
        : needsFallback(needsFallback), fallbackReason(std::move(fallbackReason)) {}

    // The first rule that applies decides, in this order: a too-unlikely first token
    // ("firstTokenLogProbThreshold", retry), no speech above its threshold ("silence", no
    // retry), compression ratio above its threshold ("compressionRatioThreshold", retry),
    // average log-probability below its threshold ("logProbThreshold", retry). Absent
    // thresholds and NaN values never apply; nothing applies gives no decision.
    static std::optional<DecodingFallback> decide(const DecodingOptions& options, bool isFirstTokenLogProbTooLow,
                                                  float noSpeechProb, float compressionRatio, float avgLogProb);

    bool operator==(const DecodingFallback&) const = default;
};

struct DecodingResult {
    std::string language;
    std::map<std::string, float> languageProbs;
    std::vector<int> tokens;
    // Per decoded token: token id -> log-probability.
    std::vector<std::map<int, float>> tokenLogProbs;
    std::string text;
    float avgLogProb = 0.0f;
    float noSpeechProb = 0.0f;
    float temperature = 0.0f;
    float compressionRatio = 0.0f;
    // The arrays it names are the decoder's own, not copies.
    std::shared_ptr<DecodingCache> cache;
    std::optional<TranscriptionTimings> timings;
    std::optional<DecodingFallback> fallback;
    // The window stopped because its sample length ran out, not at the end token: the
    // segment it was in the middle of is unfinished.
    bool endedAtLengthLimit = false;

    // Empty texts, map and lists, zero numbers, nothing optional.
    static DecodingResult emptyResults() { return {}; }
};

}  // namespace murova
