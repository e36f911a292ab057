/*
 * Decides how dictated text joins the text around the caret: whether to capitalise it and whether
 * a space goes before or after it. shouldCapitalize scans backwards over the text before the
 * caret; forCaret combines that with checks on the single characters just before and just after.
 * Punctuation is matched as whole characters in NFC against fixed sets.
 */
#include "kit/InsertionPlan.h"

#include "kit/Characters.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <array>
#include <string>

namespace kit {
namespace {

// Whole characters, compared in NFC.
template <std::size_t N>
bool member(const std::array<const char*, N>& set, const std::string& character) {
    // Normalising the candidate lets a decomposed form match the listed characters.
    const std::string c = platform::core::Text::nfc(character);
    return std::any_of(set.begin(), set.end(), [&](const char* m) { return c == m; });
}

const std::array<const char*, 4> terminators{".", "!", "?", "\u2026"};
const std::array<const char*, 10> closers{"\"", "'", "\u00BB", "\u201D", "\u2019", ")", "]", "}", "\u201E", "\u00AB"};
const std::array<const char*, 6> openers{"(", "[", "{", "\u00AB", "\u201C", "\u2018"};
const std::array<const char*, 13> noSpaceBefore{".", ",", "!", "?", ";", ":", ")", "]", "}",
                                                "\u00BB", "\u201D", "\u2019", "\u2026"};

}  // namespace

bool InsertionPlan::shouldCapitalize(std::string_view before) {
    const auto characters = Characters::of(before);
    // Empty text, or a line break right before the caret, starts a sentence.
    if (characters.empty()) return true;
    if (Characters::isNewline(characters.back())) return true;
    bool inTrailingWhitespace = true;
    for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
        // "Hello. " is true, since the trailing space is skipped; "a b" is false; white space
        // after a closer, as in "x. )", ends the scan with false.
        if (Characters::isWhitespace(*it)) {
            if (inTrailingWhitespace) continue;
            return false;
        }
        inTrailingWhitespace = false;
        // Closing quotes and brackets are skipped, so "He said \"Hi.\"" still reaches the full
        // stop and capitalises.
        if (member(closers, *it)) continue;
        return member(terminators, *it);
    }
    // Reached only when the text holds nothing but white space.
    return true;
}

InsertionPlan InsertionPlan::forCaret(std::string_view before, std::optional<std::string_view> after) {
    InsertionPlan plan;
    plan.capitalize = shouldCapitalize(before);
    const auto beforeCharacters = Characters::of(before);
    // No leading space when the text before the caret is empty, ends in white space, or ends in an
    // opening bracket or quote.
    plan.leadingSpace = !beforeCharacters.empty() && !Characters::isWhitespace(beforeCharacters.back()) &&
                        !member(openers, beforeCharacters.back());
    plan.trailingSuffixAllowed = true;
    plan.trailingSpace = false;
    if (!after) return plan;
    const auto afterCharacters = Characters::of(*after);
    const bool onlyWhitespace = std::all_of(afterCharacters.begin(), afterCharacters.end(),
                                            [](const std::string& c) { return Characters::isWhitespace(c); });
    // An empty string also counts as only white space, since all_of is true on an empty range, so
    // front() below never reads an empty list.
    if (onlyWhitespace) return plan;
    plan.trailingSuffixAllowed = false;
    const std::string& first = afterCharacters.front();
    // Text after the caret such as ", then" gets no trailing space; "then" gets one.
    plan.trailingSpace = !Characters::isWhitespace(first) && !member(noSpaceBefore, first);
    return plan;
}

}  // namespace kit
