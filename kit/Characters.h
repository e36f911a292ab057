#pragma once
// Character classes of whole user-perceived characters (grapheme clusters, UTF-8), as the
// text rules of the dictation pipeline see them. A cluster takes the class of its first
// scalar unless noted.
#include <string>
#include <string_view>
#include <vector>

namespace kit::Characters {

// The grapheme clusters of a text.
std::vector<std::string> of(std::string_view text);
std::string joined(const std::vector<std::string>& characters, std::size_t from = 0, std::size_t to = std::string::npos);

char32_t firstScalar(std::string_view character);
char32_t lastScalar(std::string_view text);

// Unicode White_Space of the first scalar (newlines included).
bool isWhitespace(std::string_view character);
// First scalar U+000A to U+000D, U+0085, U+2028 or U+2029.
bool isNewline(std::string_view character);
// First scalar of general category L*.
bool isLetter(std::string_view character);
// First scalar of general category L* or N*.
bool isLetterOrNumber(std::string_view character);
// Every scalar of general category L*, M* or N*.
bool isWordCharacter(std::string_view character);
// Lower case: unchanged by lower-casing and changed by upper-casing.
bool isLowercase(std::string_view character);
// Upper case: unchanged by upper-casing and changed by lower-casing.
bool isUppercase(std::string_view character);
// Canonical equality (NFC forms compared).
bool canonicallyEqual(std::string_view a, std::string_view b);
// The white space and newlines set: White_Space of every scalar in the text.
bool containsWhitespace(std::string_view text);
// Every scalar is ASCII.
bool isAscii(std::string_view text);

}  // namespace kit::Characters
