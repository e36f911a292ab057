/*
 * Implements the grapheme-cluster character classes on top of the platform text helpers and ICU
 * general-category masks. Clusters come from Text::graphemes. Most tests look only at a cluster's
 * first scalar; isWordCharacter checks every scalar, and isAscii scans the raw bytes.
 */
#include "kit/Characters.h"

#include "platform/core/Text.h"

#include <unicode/uchar.h>

namespace kit::Characters {

namespace Text = platform::core::Text;

std::vector<std::string> of(std::string_view text) { return Text::graphemes(text); }

std::string joined(const std::vector<std::string>& characters, std::size_t from, std::size_t to) {
    std::string out;
    // The end is clamped to the size, so the default npos joins through the end; a from at or past
    // to gives an empty string.
    if (to > characters.size()) to = characters.size();
    for (std::size_t i = from; i < to; ++i) out += characters[i];
    return out;
}

char32_t firstScalar(std::string_view character) {
    auto scalars = Text::codePoints(character);
    // An empty input yields U+0000; the class tests here check for emptiness first rather than
    // rely on that value.
    return scalars.empty() ? U'\0' : scalars.front();
}

char32_t lastScalar(std::string_view text) {
    auto scalars = Text::codePoints(text);
    return scalars.empty() ? U'\0' : scalars.back();
}

bool isWhitespace(std::string_view character) {
    return !character.empty() && Text::isWhitespace(firstScalar(character));
}

bool isNewline(std::string_view character) { return !character.empty() && Text::isNewline(firstScalar(character)); }

bool isLetter(std::string_view character) {
    return !character.empty() && (U_GET_GC_MASK(static_cast<UChar32>(firstScalar(character))) & U_GC_L_MASK) != 0;
}

bool isLetterOrNumber(std::string_view character) {
    if (character.empty()) return false;
    auto mask = U_GET_GC_MASK(static_cast<UChar32>(firstScalar(character)));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isWordCharacter(std::string_view character) {
    auto scalars = Text::codePoints(character);
    if (scalars.empty()) return false;
    for (char32_t c : scalars)
        if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0) return false;
    return true;
}

bool isLowercase(std::string_view character) {
    // Case is tested by round trips, not by category, so a cluster without case mappings, such as
    // a digit, is neither lower nor upper case.
    return !character.empty() && Text::lowercased(character) == character && Text::uppercased(character) != character;
}

bool isUppercase(std::string_view character) {
    return !character.empty() && Text::uppercased(character) == character && Text::lowercased(character) != character;
}

// Equal bytes return at once, without normalising.
bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || Text::nfc(a) == Text::nfc(b); }

bool containsWhitespace(std::string_view text) {
    for (char32_t c : Text::codePoints(text))
        if (Text::isWhitespace(c)) return true;
    return false;
}

bool isAscii(std::string_view text) {
    // Bytes at or above 0x80 occur only inside multi-byte UTF-8 sequences, so testing bytes is
    // enough.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace kit::Characters
