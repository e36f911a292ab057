/*
 * Estimates each word's prompt cost from per-code-point weights, and builds every other answer on
 * that cost. check screens a new word. spaceUsed sums the costs for spaceRemaining and zone. split
 * keeps the newest run of words that fits both the token budget and the word count.
 */
#include "kit/VocabularyBudget.h"

#include "platform/core/Text.h"

#include <cmath>

namespace kit {
namespace {

namespace Text = platform::core::Text;

bool in(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

// The ranges are tested before the general non-ASCII case at the end, which would otherwise catch
// them. ASCII letters cost 0.3; other ASCII, such as digits, spaces and punctuation, costs 1.0.
double weight(char32_t c) {
    if (in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) ||
        in(c, 0xFF00, 0xFFEF))
        return 2.0;
    if (in(c, 0x0900, 0x0DFF)) return 1.4;
    if (in(c, 0xAC00, 0xD7AF) || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F)) return 1.0;
    if (in(c, 0x0E00, 0x0E7F) || in(c, 0x0600, 0x06FF) || in(c, 0x0590, 0x05FF) || in(c, 0x0370, 0x03FF) ||
        in(c, 0x0400, 0x04FF))
        return 0.55;
    if (c > 0x7F) return 0.3;
    if (in(c, 'A', 'Z') || in(c, 'a', 'z')) return 0.3;
    return 1.0;
}

}  // namespace

std::string VocabularyBudget::trimmed(std::string_view word) { return Text::trimmed(word); }

std::optional<VocabularyBudget::Rejection> VocabularyBudget::check(std::string_view word,
                                                                   const std::vector<std::string>& against) {
    const std::string candidate = trimmed(word);
    if (candidate.empty()) return Rejection::empty();
    if (Text::graphemeCount(candidate) > static_cast<std::size_t>(maxWordChars)) return Rejection::tooLong();
    if (cost(candidate) > maxPromptTokens) return Rejection::overBudget();
    for (const auto& stored : against)
        if (Text::equalsIgnoringCase(candidate, stored)) return Rejection::duplicate(stored);
    if (against.size() >= static_cast<std::size_t>(maxWords)) return Rejection::tooMany();
    return std::nullopt;
}

int VocabularyBudget::cost(std::string_view word) {
    double sum = 0.0;
    for (char32_t c : Text::codePoints(word)) sum += weight(c);
    const double ceiling = std::ceil(sum);
    // The sum is rounded up to at least 1, then the separator is added. "Hello" sums 1.5 and costs
    // 3; "a" sums 0.3 and costs 2; "42" sums 2.0 and costs 3; an empty word costs 2.
    return static_cast<int>(ceiling > 1.0 ? ceiling : 1.0) + separatorCost;
}

int VocabularyBudget::spaceUsed(const std::vector<std::string>& words) {
    int used = 0;
    for (const auto& w : words) used += cost(w);
    return used;
}

int VocabularyBudget::spaceRemaining(const std::vector<std::string>& words) {
    const int remaining = maxPromptTokens - spaceUsed(words);
    return remaining > 0 ? remaining : 0;
}

VocabularyBudget::Zone VocabularyBudget::zone(const std::vector<std::string>& words) {
    const int used = spaceUsed(words);
    if (used > maxPromptTokens) return Zone::beyond;
    // With 111 tokens, 84 used is 0.757 and warns, while 83 used is 0.748 and stays comfortable.
    if (static_cast<double>(used) / static_cast<double>(maxPromptTokens) >= warningFraction) return Zone::warning;
    return Zone::comfortable;
}

VocabularyBudget::Split VocabularyBudget::split(const std::vector<std::string>& words) {
    // Each word's cost is independent of the others, so the candidate's cost is a running sum.
    std::size_t kept = 0;
    int used = 0;
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        const int next = used + cost(*it);
        // The walk stops at the first word that does not fit, so an older, cheaper word beyond it
        // is never tried. With costs 50, 40, 30 from oldest to newest, 30 and 40 are kept (70),
        // and 50 would bring the total to 120.
        if (next > maxPromptTokens || kept + 1 > static_cast<std::size_t>(maxWords)) break;
        used = next;
        ++kept;
    }
    // inUse is the kept suffix and beyond everything before it; an empty list gives two empty
    // lists.
    const auto boundary = words.end() - static_cast<std::ptrdiff_t>(kept);
    return Split{std::vector<std::string>(boundary, words.end()), std::vector<std::string>(words.begin(), boundary)};
}

}  // namespace kit
