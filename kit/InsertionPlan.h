#pragma once
// How a dictation's text joins the text around the caret: four decisions taken from the
// characters before the caret (up to 32) and after it (up to 8). Pure string rules; the
// desktop reader that fetches the two strings lives in the application.
#include <optional>
#include <string_view>

namespace kit {

struct InsertionPlan {
    bool capitalize = true;             // the text starts a sentence
    bool leadingSpace = false;          // a space must separate it from the character before
    bool trailingSuffixAllowed = true;  // only whitespace (or nothing known) follows the caret
    bool trailingSpace = false;         // a word follows the caret directly

    friend bool operator==(const InsertionPlan&, const InsertionPlan&) = default;

    // The plan when the caret context cannot be read: start of a new text.
    static const InsertionPlan unknown;

    // `before` ends at the caret (empty at the start); `after` starts at the caret (empty at
    // the end, nullopt when it could not be read).
    static InsertionPlan forCaret(std::string_view before, std::optional<std::string_view> after);
    // Whether text inserted after `before` starts a sentence.
    static bool shouldCapitalize(std::string_view before);
};

inline constexpr InsertionPlan InsertionPlan::unknown{true, false, true, false};

}  // namespace kit
