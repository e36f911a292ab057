#pragma once
// The 99 languages the speech recognisers accept, in code order, with the names the
// interface shows ("German / Deutsch", or the English name alone). "auto" (automatic
// detection) has no entry.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct WhisperLanguage {
    std::string code;
    std::string name;
    friend bool operator==(const WhisperLanguage&, const WhisperLanguage&) = default;
};

namespace WhisperLanguages {

inline constexpr std::string_view autoCode = "auto";

const std::vector<WhisperLanguage>& all();
bool contains(std::string_view code);
// The name of the code's entry (exact, case-sensitive match); the code upper-cased otherwise.
std::string name(std::string_view code);
// The part of a name after the first " / " (the native name), else the whole name.
std::string title(std::string_view name);
// The title of the code's name; the code upper-cased for a code outside the table.
std::string titleOf(std::string_view code);

}  // namespace WhisperLanguages
}  // namespace kit
