/*
 * Implements the caret formatting of a plain transcript and of a style's rewrite. Both paths run
 * the same steps in order: optional capitalisation, then end punctuation, then a suffix or a
 * dropped final full stop. The plan's spaces from joined come last, after the steps that strip
 * trailing whitespace. FormattingSettings::read takes the settings from the user defaults.
 */
#include "kit/CaretFormatting.h"

#include "kit/Characters.h"
#include "kit/Typography.h"
#include "platform/core/Defaults.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace kit {
namespace {

namespace Text = platform::core::Text;

bool isEndPunctuation(char32_t c) {
    return c == U'.' || c == U'!' || c == U'?' || c == U';' || c == U':' || c == U',';
}

bool endsWithEndPunctuation(std::string_view text) {
    return !text.empty() && isEndPunctuation(Characters::lastScalar(text));
}

// ". " unless the text already ends in end punctuation, then " ".
std::string periodAndSpace(std::string text) {
    // Example: "Done!" becomes "Done! " but "Done" becomes "Done. ".
    text += endsWithEndPunctuation(text) ? " " : ". ";
    return text;
}

// Every trailingFormat other than 1 or 2, including 0 and out-of-range values, gives a full stop
// and a space.
std::string suffixByTrailingFormat(std::string text, std::int64_t trailingFormat) {
    if (trailingFormat == 1) return text + " ";
    if (trailingFormat == 2) return text;
    return periodAndSpace(std::move(text));
}

std::string capitalized(std::string_view text, bool capitalize) {
    // When the plan asks for no capital, the opening is lowered instead, so the setting steers
    // both ways.
    if (!capitalize) return CaretFormatting::lowercasedOpening(text);
    auto characters = Characters::of(text);
    // Only a lowercase first cluster changes; a leading blank, digit or capital leaves the text as
    // it is, since no whitespace is skipped here.
    if (characters.empty() || !Characters::isLowercase(characters.front())) return std::string(text);
    characters.front() = Text::uppercased(characters.front());
    return Characters::joined(characters);
}

// Spaces and tabs only; line breaks stay.
std::string trimmedBlanks(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

bool readBool(const platform::core::Defaults& defaults, const char* key, bool absent) {
    // Presence is checked first, so an absent key yields the default given here.
    return defaults.object(key) ? defaults.boolValue(key) : absent;
}

}  // namespace

FormattingSettings FormattingSettings::read(const platform::core::Defaults& defaults) {
    FormattingSettings s;
    s.capitalizeFirstLetter = readBool(defaults, capitalizeFirstLetterKey, true);
    s.autoPunctuation = readBool(defaults, autoPunctuationKey, true);
    // The raw integer is kept; suffixByTrailingFormat decides what unknown values mean.
    s.trailingFormat = defaults.integer(trailingFormatKey);
    return s;
}

FormattingSettings FormattingSettings::current() { return read(platform::core::Defaults::standard()); }

namespace CaretFormatting {

std::string lowercasedOpening(std::string_view text) {
    auto characters = Characters::of(text);
    auto first = std::find_if(characters.begin(), characters.end(),
                              [](const std::string& c) { return !Characters::isWhitespace(c); });
    // Leading whitespace is skipped to find the first character; nothing changes if that character
    // is not upper case.
    if (first == characters.end() || !Characters::isUppercase(*first)) return std::string(text);
    auto wordEnd = std::find_if(first, characters.end(), [](const std::string& c) { return Characters::isWhitespace(c); });
    int letters = 0;
    bool allUpper = true;
    for (auto it = first; it != wordEnd; ++it) {
        if (!Characters::isLetter(*it)) continue;
        ++letters;
        allUpper = allUpper && Characters::isUppercase(*it);
    }
    if (letters >= 2 && allUpper) return std::string(text);
    *first = Text::lowercased(*first);
    return Characters::joined(characters);
}

std::string withoutModelFullStop(std::string_view text) {
    auto characters = Characters::of(text);
    while (!characters.empty() && Characters::isWhitespace(characters.back())) characters.pop_back();
    // Only one full stop goes, so "Wait..." ends as "Wait.." and "Done.  " ends as "Done".
    if (!characters.empty() && characters.back() == ".") characters.pop_back();
    return Characters::joined(characters);
}

std::string joined(std::string_view text, const InsertionPlan& caret) {
    std::string out(text);
    if (caret.leadingSpace) {
        auto characters = Characters::of(out);
        // A space is added only when the text does not already start with whitespace, so a plan
        // space is never doubled; empty text gets just the space.
        if (characters.empty() || !Characters::isWhitespace(characters.front())) out.insert(0, " ");
    }
    if (caret.trailingSpace) {
        auto characters = Characters::of(out);
        if (characters.empty() || !Characters::isWhitespace(characters.back())) out += " ";
    }
    return out;
}

std::string formatTranscription(std::string_view input, const InsertionPlan& caret, const FormattingSettings& settings) {
    std::string text(input);
    if (settings.capitalizeFirstLetter) text = capitalized(text, caret.capitalize);
    if (!settings.autoPunctuation) {
        auto characters = Characters::of(text);
        while (!characters.empty() && endsWithEndPunctuation(characters.back())) characters.pop_back();
        text = trimmedBlanks(Characters::joined(characters));
    }
    // When the plan forbids a suffix, a full stop the text already ends with is removed and no
    // suffix is added.
    if (caret.trailingSuffixAllowed)
        text = suffixByTrailingFormat(std::move(text), settings.trailingFormat);
    else
        text = withoutModelFullStop(text);
    return joined(text, caret);
}

std::string applyPostLLM(std::string_view input, const std::optional<std::string>& rawTranscript,
                         const RewriteStyle& style, const InsertionPlan& caret, const FormattingSettings& settings) {
    std::string text = Typography::normalizeDashes(input);
    // These two early returns skip capitalisation, the suffix and the plan's leading and trailing
    // spaces alike.
    if (rawTranscript && Characters::canonicallyEqual(Text::trimmed(text), Text::trimmed(*rawTranscript))) return text;
    if (!Characters::containsWhitespace(text)) return text;
    // The commit style keeps its own capitalisation, so neither raising nor lowering touches it.
    if (settings.capitalizeFirstLetter && style.id != commitStyleID) text = capitalized(text, caret.capitalize);
    if (!caret.trailingSuffixAllowed) return joined(withoutModelFullStop(text), caret);
    // Only here does the style's mode override the user's trailingFormat; useGlobal defers to it.
    switch (style.trailing) {
    case StyleTrailing::useGlobal: text = suffixByTrailingFormat(std::move(text), settings.trailingFormat); break;
    case StyleTrailing::period: text = periodAndSpace(std::move(text)); break;
    case StyleTrailing::space: text += " "; break;
    case StyleTrailing::none: break;
    }
    return joined(text, caret);
}

}  // namespace CaretFormatting
}  // namespace kit
