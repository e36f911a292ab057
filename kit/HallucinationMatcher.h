#pragma once
// Phrases that speech recognisers invent on silence or noise, and how much of a text they
// cover. Immutable value; any thread. Phrases match as stored, so only phrases in normalised
// form (lower case, no special tokens, no surrounding white space) can match.
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class HallucinationMatcher {
public:
    explicit HallucinationMatcher(const std::set<std::string>& phrases);

    std::size_t phraseCount() const { return phrases_->size(); }
    // Characters (grapheme clusters) of the longest phrase; 0 for no phrases.
    std::size_t longestPhrase() const { return longestPhrase_; }

    // Special tokens removed, trimmed, NFC, lower case, trimmed again.
    static std::string normalize(std::string_view text);
    // Every "<|...|>" special token removed and white space trimmed; case kept.
    static std::string removeSpecialTokens(std::string_view text);

    bool isHallucination(std::string_view text) const;
    bool isHallucinationNormalized(std::string_view normalized) const;
    // Share of the text covered by the longest matching phrase, 0 to 1.
    double hallucinationCoverage(std::string_view text) const;
    // True when the (normalised) text is empty, a phrase, bracketed, or covered at least
    // minCoverage by one phrase.
    bool isPhraseDominant(std::string_view normalized, double minCoverage) const;

private:
    struct Phrase {
        std::vector<std::string> characters;  // NFC grapheme clusters
    };
    using Characters = std::vector<std::string>;

    bool isWholePhraseOrBracketed(const std::string& normalized) const;
    static bool matches(const Phrase& phrase, const Characters& text);
    double coverageNormalized(const std::string& normalized) const;

    std::shared_ptr<const std::set<std::string>> phrases_;  // NFC forms
    std::shared_ptr<const std::vector<Phrase>> byLength_;   // longest first
    std::size_t longestPhrase_ = 0;
};

}  // namespace kit
