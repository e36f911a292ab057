/*
 * Validates a proposed heard/write pair against the stored list, and rewrites text by scanning it
 * character by character. At each word start it tries rules longest first. Validation trims both
 * sides before every test. Application compares case-insensitively and needs a word boundary at
 * both ends of a match.
 */
#include "kit/ReplacementRules.h"

#include "kit/Characters.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace kit {
namespace {

namespace Text = platform::core::Text;

struct PreparedRule {
    std::size_t length;  // characters of heard
    const ReplacementRule* rule;
};

}  // namespace

std::string ReplacementRules::trimmed(std::string_view text) { return Text::trimmed(text); }

std::optional<ReplacementRules::Rejection> ReplacementRules::check(std::string_view heardRaw, std::string_view writeRaw,
                                                                   const std::vector<ReplacementRule>& against,
                                                                   const std::optional<ReplacementRule>& editing) {
    const std::string heard = trimmed(heardRaw);
    const std::string write = trimmed(writeRaw);
    // The length test runs first, so an empty heard side with a 130-character write side is
    // reported as tooLong, not incomplete.
    if (Text::graphemeCount(heard) > static_cast<std::size_t>(maxSideChars) ||
        Text::graphemeCount(write) > static_cast<std::size_t>(maxSideChars))
        return Rejection::tooLong();
    if (heard.empty()) return Rejection::incomplete();
    if (Characters::canonicallyEqual(heard, write)) return Rejection::identical();
    for (const auto& rule : against) {
        // Skipping is by value, so every stored rule equal to the edited one is skipped, including
        // an identical twin.
        if (editing && rule == *editing) continue;
        if (Text::equalsIgnoringCase(heard, rule.heard)) return Rejection::duplicate(rule);
    }
    // An empty write side is tested only after the duplicate search, so a pair that repeats a
    // stored heard text is reported as a duplicate even with nothing to write.
    if (write.empty()) return Rejection::incomplete();
    return std::nullopt;
}

std::string ReplacementRules::apply(std::string_view text, const std::vector<ReplacementRule>& rules) {
    if (rules.empty() || text.empty()) return std::string(text);

    std::vector<PreparedRule> ordered;
    for (const auto& rule : rules) {
        // A rule with empty heard text could never advance the scan, so it is left out.
        if (rule.heard.empty()) continue;
        ordered.push_back({Text::graphemeCount(rule.heard), &rule});
    }
    // Stable: equal lengths keep list order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const PreparedRule& a, const PreparedRule& b) { return a.length > b.length; });
    if (ordered.empty()) return std::string(text);

    const auto characters = Characters::of(text);
    const std::size_t count = characters.size();
    std::string output;
    output.reserve(text.size());
    std::size_t position = 0;
    while (position < count) {
        // A match may start only where the previous character is not a word character.
        const bool wordBefore = position > 0 && Characters::isWordCharacter(characters[position - 1]);
        const PreparedRule* match = nullptr;
        if (!wordBefore) {
            for (const auto& candidate : ordered) {
                const std::size_t end = position + candidate.length;
                if (end > count) continue;
                // A match must also end at the end of the text or before a non-word character.
                if (end < count && Characters::isWordCharacter(characters[end])) continue;
                const std::string piece = Characters::joined(characters, position, end);
                if (Text::equalsIgnoringCase(piece, candidate.rule->heard)) {
                    match = &candidate;
                    break;
                }
            }
        }
        if (match) {
            output += match->rule->write;
            // Scanning resumes after the matched characters, so inserted write text is never
            // matched again.
            position += match->length;
        } else {
            // Unmatched characters are copied unchanged, with their original case.
            output += characters[position];
            ++position;
        }
    }
    return output;
}

}  // namespace kit
