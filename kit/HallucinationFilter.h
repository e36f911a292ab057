#pragma once
// The one phrase set of the process: the phrases of the resource file
// "hallucination-phrases.json" (a JSON array of strings) united with 60 built-in phrases,
// with the matcher and the local segment filter over it. Construction never fails: a
// missing or unreadable file leaves only the built-in phrases (with a console line).
#include "kit/HallucinationMatcher.h"
#include "kit/SegmentFilter.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace kit {

class HallucinationFilter {
public:
    // `phrasesFile`: the resource file as the resource bundle resolves it; nullopt when the
    // bundle has none.
    explicit HallucinationFilter(const std::optional<std::filesystem::path>& phrasesFile);

    const HallucinationMatcher& matcher() const { return matcher_; }
    const SegmentFilter& local() const { return local_; }
    // A filter over the same phrases with other thresholds (the cloud engine's).
    SegmentFilter filter(const ConfidenceThresholds& thresholds) const { return SegmentFilter(matcher_, thresholds); }

    static const std::set<std::string>& builtInPhrases();

private:
    HallucinationMatcher matcher_;
    SegmentFilter local_;
};

}  // namespace kit
