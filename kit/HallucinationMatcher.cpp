/*
 * Decides whether transcribed text is a known hallucinated phrase. Text is normalized (special
 * tokens removed, trimmed, NFC, lower case) and split into characters. It matches when it equals a
 * phrase, is wrapped in brackets or parentheses, or holds a phrase with non-letters around it: at
 * its start or end, or anywhere for long phrases. The constructor keeps NFC phrases in a set for
 * whole-text lookup and in a list sorted longest first, so coverage can stop at the first match.
 */
#include "kit/HallucinationMatcher.h"

#include "kit/Characters.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace kit {
namespace {

namespace Text = platform::core::Text;

// Matches tokens such as "<|en|>": "<|", then one or more characters other than | and >, then
// "|>".
constexpr std::string_view specialTokenPattern = "<\\|[^|>]+\\|>";

std::string withoutSpecialTokens(std::string_view text) {
    // The pattern is fixed and valid; should the engine refuse it, tokens stay.
    auto replaced = Text::regexReplace(text, specialTokenPattern, "");
    return replaced ? *replaced : std::string(text);
}

// Each unit from Characters::of is normalized to NFC on its own, so phrase units and text units
// compare by their bytes.
std::vector<std::string> nfcCharacters(std::string_view text) {
    auto characters = Characters::of(text);
    for (auto& c : characters) c = Text::nfc(c);
    return characters;
}

// Tests only the first and last bytes: "[music]" and "(x)" count, "[a)" does not, and a lone "["
// is too short.
bool isBracketed(const std::string& t) {
    if (t.size() < 2) return false;
    return (t.front() == '[' && t.back() == ']') || (t.front() == '(' && t.back() == ')');
}

// Positions before the start or past the end count as boundaries, so a phrase at an edge of the
// text needs a non-letter only on its inner side.
bool boundaryAt(const std::vector<std::string>& text, std::ptrdiff_t index) {
    return index < 0 || index >= static_cast<std::ptrdiff_t>(text.size()) ||
           !Characters::isLetterOrNumber(text[static_cast<std::size_t>(index)]);
}

// Returns false instead of reading past the end when the phrase would run over the text.
bool sameAt(const std::vector<std::string>& text, std::size_t at, const std::vector<std::string>& phrase) {
    if (at + phrase.size() > text.size()) return false;
    return std::equal(phrase.begin(), phrase.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// stable_sort keeps the set's order among phrases of equal length, so the order in which they are
// tried stays fixed. longestPhrase_ is the length of the first entry after sorting, or 0 when
// there are no phrases.
HallucinationMatcher::HallucinationMatcher(const std::set<std::string>& phrases) {
    auto normalizedSet = std::make_shared<std::set<std::string>>();
    auto list = std::make_shared<std::vector<Phrase>>();
    for (const auto& p : phrases) {
        normalizedSet->insert(Text::nfc(p));
        list->push_back({nfcCharacters(p)});
    }
    std::stable_sort(list->begin(), list->end(),
                     [](const Phrase& a, const Phrase& b) { return a.characters.size() > b.characters.size(); });
    longestPhrase_ = list->empty() ? 0 : list->front().characters.size();
    phrases_ = std::move(normalizedSet);
    byLength_ = std::move(list);
}

// Unlike normalize, this keeps case and composition; only the tokens and the outer white space go.
std::string HallucinationMatcher::removeSpecialTokens(std::string_view text) {
    return Text::trimmed(withoutSpecialTokens(text));
}

// Example: "<|en|> Music " loses its token and outer blanks, then becomes "music" after NFC and
// lower-casing.
std::string HallucinationMatcher::normalize(std::string_view text) {
    std::string t = Text::trimmed(withoutSpecialTokens(text));
    return Text::trimmed(Text::lowercased(Text::nfc(t)));
}

// Empty text counts as a match, so text that normalizing left empty is treated as a hallucination.
bool HallucinationMatcher::isWholePhraseOrBracketed(const std::string& t) const {
    return t.empty() || phrases_->count(Text::nfc(t)) > 0 || isBracketed(t);
}

// Phrases of 4 to 7 characters match only at the start or end of the text. Phrases of 8 or more
// may also match in the middle. Every partial match needs an edge, or a character that is not a
// letter or digit, on both sides. Phrases of 3 characters or fewer match only as the whole text.
// Example: "music" matches "music playing" but not "musical".
bool HallucinationMatcher::matches(const Phrase& phrase, const Characters& text) {
    const std::size_t n = phrase.characters.size();
    const std::size_t count = text.size();
    if (n > 3 && n <= count) {
        if (sameAt(text, 0, phrase.characters) && boundaryAt(text, static_cast<std::ptrdiff_t>(n))) return true;
        // start cannot wrap below zero, because n <= count was checked above.
        const std::size_t start = count - n;
        if (sameAt(text, start, phrase.characters) && boundaryAt(text, static_cast<std::ptrdiff_t>(start) - 1))
            return true;
    }
    if (n >= 8 && n <= count) {
        for (std::size_t at = 0; at + n <= count; ++at) {
            if (!sameAt(text, at, phrase.characters)) continue;
            if (boundaryAt(text, static_cast<std::ptrdiff_t>(at) - 1) &&
                boundaryAt(text, static_cast<std::ptrdiff_t>(at + n)))
                return true;
        }
    }
    return false;
}

bool HallucinationMatcher::isHallucination(std::string_view text) const {
    return isHallucinationNormalized(normalize(text));
}

bool HallucinationMatcher::isHallucinationNormalized(std::string_view normalizedView) const {
    const std::string t(normalizedView);
    if (isWholePhraseOrBracketed(t)) return true;
    const auto characters = nfcCharacters(t);
    return std::any_of(byLength_->begin(), byLength_->end(), [&](const Phrase& p) { return matches(p, characters); });
}

// Returns the share of characters that the longest matching phrase covers, and 1.0 for
// whole-phrase, bracketed or empty text. Example: a 9-character phrase ending a 12-character text
// gives 0.75.
double HallucinationMatcher::coverageNormalized(const std::string& t) const {
    if (isWholePhraseOrBracketed(t)) return 1.0;
    const auto characters = nfcCharacters(t);
    // Keeps the division below from dividing by zero.
    if (characters.empty()) return 1.0;
    // Longest first: the first phrase that matches is the best one.
    for (const auto& p : *byLength_)
        if (matches(p, characters))
            return static_cast<double>(p.characters.size()) / static_cast<double>(characters.size());
    return 0.0;
}

double HallucinationMatcher::hallucinationCoverage(std::string_view text) const {
    return coverageNormalized(normalize(text));
}

// Stops early when even the longest phrase cannot reach minCoverage. Example: with 0.5 and a
// 40-character text a phrase must cover 20 characters, so if the longest has 15 the result is
// false without a scan.
bool HallucinationMatcher::isPhraseDominant(std::string_view normalizedView, double minCoverage) const {
    const std::string t(normalizedView);
    if (isWholePhraseOrBracketed(t)) return true;
    const double count = static_cast<double>(Text::graphemeCount(t));
    if (minCoverage * count > static_cast<double>(longestPhrase_)) return false;
    return minCoverage <= hallucinationCoverage(t);
}

}  // namespace kit
