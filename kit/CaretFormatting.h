#pragma once
// Fits a transcript, or a style's rewrite of it, to the caret: capitalisation, end
// punctuation, the trailing suffix and the spaces that the insertion plan asks for. The
// result depends only on the arguments and the formatting settings. Pure; any thread.
#include "kit/InsertionPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::core {
class Defaults;
}

namespace kit {

// The user's formatting settings, read from the user defaults at each call.
struct FormattingSettings {
    bool capitalizeFirstLetter = true;  // "capitalizeFirstLetter", true when absent
    bool autoPunctuation = true;        // "autoPunctuation", true when absent
    std::int64_t trailingFormat = 0;    // "trailingFormat": 0 period and space, 1 space, 2 nothing

    static constexpr const char* capitalizeFirstLetterKey = "capitalizeFirstLetter";
    static constexpr const char* autoPunctuationKey = "autoPunctuation";
    static constexpr const char* trailingFormatKey = "trailingFormat";

    static FormattingSettings read(const platform::core::Defaults& defaults);
    // From Defaults::standard().
    static FormattingSettings current();
};

// How a style's rewrite ends (the style's trailing mode).
enum class StyleTrailing { useGlobal, period, space, none };

// What the finishing of a rewrite needs of the style.
struct RewriteStyle {
    std::string id;
    StyleTrailing trailing = StyleTrailing::useGlobal;
};

namespace CaretFormatting {

// The style whose rewrite keeps its own capitalisation.
inline constexpr std::string_view commitStyleID = "builtin.commit";

// A transcript that no style rewrote.
std::string formatTranscription(std::string_view text, const InsertionPlan& caret,
                                const FormattingSettings& settings = FormattingSettings::current());
// A style's rewrite: dashes normalised; returned as is when it equals the raw transcript
// (apart from surrounding whitespace) or holds no whitespace; otherwise fitted like a
// transcript, with the style's trailing mode choosing the suffix.
std::string applyPostLLM(std::string_view text, const std::optional<std::string>& rawTranscript,
                         const RewriteStyle& style, const InsertionPlan& caret,
                         const FormattingSettings& settings = FormattingSettings::current());

// Lowers the first letter of the opening word unless the word is an abbreviation in capitals.
std::string lowercasedOpening(std::string_view text);
// Trailing whitespace removed, then one final full stop.
std::string withoutModelFullStop(std::string_view text);
// The plan's leading and trailing spaces.
std::string joined(std::string_view text, const InsertionPlan& caret);

}  // namespace CaretFormatting
}  // namespace kit
