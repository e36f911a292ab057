/*
 * Rewrites text into plain typographic forms. normalizeDashes turns the four dashes into
 * hyphen-minus through regex passes in a fixed order. normalizeTypography runs it and then maps
 * the remaining code points one at a time.
 */
#include "kit/Typography.h"

#include "kit/Characters.h"
#include "platform/core/Text.h"

#include <array>
#include <utility>

namespace kit::Typography {
namespace {

namespace Text = platform::core::Text;

bool isDash(char32_t c) { return c == U'\u2012' || c == U'\u2013' || c == U'\u2014' || c == U'\u2015'; }

// Only a dash that is a whole character on its own counts, so text whose dashes all carry
// combining marks comes back unchanged.
bool containsDash(std::string_view text) {
    // Whole characters: a dash carrying a combining mark is not a dash.
    for (const auto& character : Characters::of(text)) {
        auto scalars = Text::codePoints(character);
        if (scalars.size() == 1 && isDash(scalars.front())) return true;
    }
    return false;
}

constexpr std::string_view dashClass = "[\u2012\u2013\u2014\u2015]";

std::string replaced(std::string text, std::string_view pattern, std::string_view replacement, bool multiline) {
    auto result = Text::regexReplace(text, pattern, replacement, {.caseInsensitive = false, .multiline = multiline});
    // A failed replacement keeps the text as it was.
    return result ? std::move(*result) : std::move(text);
}

}  // namespace

std::string normalizeDashes(std::string_view input) {
    std::string text(input);
    if (!containsDash(text)) return text;
    const std::string d(dashClass);
    // Number ranges go first, so "10 – 12" becomes "10-12" rather than the "10 - 12" the last pass
    // would give.
    text = replaced(std::move(text), "(\\d)[ \\t]*" + d + "[ \\t]*(\\d)", "$1-$2", false);
    // Multiline mode lets ^ and $ match at every line, so an indented bullet "  —item" keeps its
    // indent as "  - item" and a dash ending a line becomes " -".
    text = replaced(std::move(text), "^([ \\t]*)" + d + "[ \\t]*", "$1- ", true);
    text = replaced(std::move(text), "[ \\t]*" + d + "[ \\t]*$", " -", true);
    // Any dash still left, as in "a—b", gets one space on each side: "a - b".
    text = replaced(std::move(text), "[ \\t]*" + d + "[ \\t]*", " - ", false);
    return text;
}

std::string normalizeTypography(std::string_view input) {
    std::string text = normalizeDashes(input);
    // ASCII text holds none of the code points mapped below, so it returns at once.
    if (Characters::isAscii(text)) return text;
    std::string out;
    out.reserve(text.size());
    for (char32_t c : Text::codePoints(text)) {
        switch (c) {
        case U'\u2010':
        case U'\u2011': out += '-'; break;
        case U'\u00A0':
        case U'\u202F':
        case U'\u2007': out += ' '; break;
        case U'\u200B':
        case U'\u200C':
        case U'\u200D':
        case U'\uFEFF': break;
        default: out += Text::fromCodePoint(c);
        }
    }
    return out;
}

}  // namespace kit::Typography
