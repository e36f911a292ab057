#pragma once
// Unicode text helpers over ICU. Strings are UTF-8; offsets given in "characters" are
// UTF-16 code units where noted (what the desktop's accessibility layer speaks) and
// grapheme clusters where noted.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::core::Text {

std::size_t graphemeCount(std::string_view s);
std::vector<std::string> graphemes(std::string_view s);
std::size_t utf16Length(std::string_view s);
std::u16string toUtf16(std::string_view s);
std::string fromUtf16(std::u16string_view s);
std::vector<char32_t> codePoints(std::string_view s);
std::string fromCodePoint(char32_t c);

std::string nfc(std::string_view s);
std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);
// Upper-cases the first letter, leaves the rest.
std::string capitalizeFirstLetter(std::string_view s);
// Whitespace and newlines trimmed at both ends (Unicode White_Space).
std::string trimmed(std::string_view s);

bool isLetter(char32_t c);
bool isUppercase(char32_t c);
bool isDigit(char32_t c);
bool isWhitespace(char32_t c);   // Unicode White_Space, newlines included
bool isNewline(char32_t c);
bool isPunctuation(char32_t c);  // general categories P*
bool isSymbol(char32_t c);       // general categories S*
bool isAlphanumeric(char32_t c);

// Case-insensitive comparison after NFC and case folding.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Finds `needle` in `haystack` ignoring case; the byte offset of the first match.
std::optional<std::size_t> findIgnoringCase(std::string_view haystack, std::string_view needle);

struct RegexOptions {
    bool caseInsensitive = false;
    bool multiline = false;
};
// ICU regular expressions (never std::regex for Unicode text). An invalid pattern gives
// nullopt. Replacement templates use $1-style groups.
std::optional<std::string> regexReplace(std::string_view text, std::string_view pattern,
                                        std::string_view replacement, RegexOptions options = {});
std::optional<bool> regexMatches(std::string_view text, std::string_view pattern, RegexOptions options = {});
// Escapes a literal for use inside a pattern.
std::string regexEscape(std::string_view literal);

}  // namespace platform::core::Text
