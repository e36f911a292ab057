/*
 * Wraps ICU for UTF-8 text. Each function converts its input to an ICU UTF-16 string, works on it,
 * and converts the result back to UTF-8. Offsets that ICU reports in UTF-16 units are turned into
 * byte offsets by re-encoding the prefix. On an ICU failure, the functions fall back to the input,
 * an empty result or nullopt, as each one notes.
 */
#include "platform/core/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <memory>

namespace platform::core::Text {
namespace {

icu::UnicodeString ustr(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

std::vector<std::string> graphemes(std::string_view s) {
    std::vector<std::string> out;
    icu::UnicodeString u = ustr(s);
    UErrorCode status = U_ZERO_ERROR;
    // The root-locale character iterator splits text into grapheme clusters, so "e" followed by a
    // combining acute accent is one entry. A failure to create it gives an empty list.
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return out;
    it->setText(u);
    int32_t start = it->first();
    // Each pair of neighbouring boundaries is one cluster; an empty string has only the first
    // boundary and gives no entries.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(utf8(u.tempSubStringBetween(start, end)));
    return out;
}

std::size_t graphemeCount(std::string_view s) {
    icu::UnicodeString u = ustr(s);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A failure here also reads as 0, the same as an empty string.
    if (U_FAILURE(status)) return 0;
    it->setText(u);
    std::size_t n = 0;
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++n;
    return n;
}

// Example: an emoji outside the Basic Multilingual Plane is 4 bytes, 2 UTF-16 units and 1 code
// point.
std::size_t utf16Length(std::string_view s) { return static_cast<std::size_t>(ustr(s).length()); }

std::u16string toUtf16(std::string_view s) {
    icu::UnicodeString u = ustr(s);
    // The string's internal buffer is copied out into the std::u16string.
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<std::size_t>(u.length()));
}

std::string fromUtf16(std::u16string_view s) {
    return utf8(icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())));
}

std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    while (i < n) {
        UChar32 c;
        // U8_NEXT advances past one sequence and sets c negative when it is ill-formed; each such
        // sequence becomes one U+FFFD.
        U8_NEXT(p, i, n, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string fromCodePoint(char32_t c) {
    return utf8(icu::UnicodeString(static_cast<UChar32>(c)));
}

std::string nfc(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    // If no NFC instance can be obtained or normalization fails, the input is returned unchanged.
    if (U_FAILURE(status)) return std::string(s);
    icu::UnicodeString out = n->normalize(ustr(s), status);
    return U_FAILURE(status) ? std::string(s) : utf8(out);
}

// The root locale applies language-independent mappings, so no Turkish dotted-i rules apply.
std::string lowercased(std::string_view s) { return utf8(ustr(s).toLower(icu::Locale::getRoot())); }
std::string uppercased(std::string_view s) { return utf8(ustr(s).toUpper(icu::Locale::getRoot())); }

std::string capitalizeFirstLetter(std::string_view s) {
    auto g = graphemes(s);
    if (g.empty()) return std::string(s);
    // The whole first grapheme cluster is uppercased, and the mapping may lengthen it, as "ß"
    // becomes "SS".
    std::string out = uppercased(g[0]);
    for (std::size_t i = 1; i < g.size(); ++i) out += g[i];
    return out;
}

std::string trimmed(std::string_view s) {
    icu::UnicodeString u = ustr(s);
    int32_t start = 0, end = u.length();
    while (start < end) {
        UChar32 c = u.char32At(start);
        if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        // U16_LENGTH steps over a surrogate pair as a single code point, so supplementary
        // characters are never split.
        start += U16_LENGTH(c);
    }
    while (end > start) {
        UChar32 c = u.char32At(end - 1);
        if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        end -= U16_LENGTH(c);
    }
    return utf8(u.tempSubStringBetween(start, end));
}

bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }
bool isUppercase(char32_t c) { return u_isupper(static_cast<UChar32>(c)); }
bool isDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }
bool isWhitespace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool isNewline(char32_t c) {
    // The accepted characters are LF, CR, VT, FF, NEL and the Unicode line and paragraph
    // separators.
    return c == U'\n' || c == U'\r' || c == U'\u000B' || c == U'\u000C' || c == U'\u0085' || c == U'\u2028' ||
           c == U'\u2029';
}
bool isPunctuation(char32_t c) { return u_ispunct(static_cast<UChar32>(c)); }
bool isSymbol(char32_t c) {
    auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    // The four masks are math, currency, modifier and other symbols.
    return (mask & (U_GC_SM_MASK | U_GC_SC_MASK | U_GC_SK_MASK | U_GC_SO_MASK)) != 0;
}
bool isAlphanumeric(char32_t c) { return u_isalnum(static_cast<UChar32>(c)); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // NFC comes first, so a precomposed "é" and "e" followed by a combining accent compare equal.
    icu::UnicodeString ua = ustr(nfc(a)), ub = ustr(nfc(b));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

std::optional<std::size_t> findIgnoringCase(std::string_view haystack, std::string_view needle) {
    // The needle is escaped so that it matches literally. An empty needle matches at offset 0.
    auto quoted = regexEscape(needle);
    icu::UnicodeString u = ustr(haystack);
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher m(ustr(quoted), u, UREGEX_CASE_INSENSITIVE, status);
    if (U_FAILURE(status) || !m.find()) return std::nullopt;
    int32_t start = m.start(status);
    // The match start is in UTF-16 units, so the prefix before it is re-encoded to count its UTF-8
    // bytes.
    return utf8(u.tempSubStringBetween(0, start)).size();
}

std::optional<std::string> regexReplace(std::string_view text, std::string_view pattern, std::string_view replacement,
                                        RegexOptions options) {
    UErrorCode status = U_ZERO_ERROR;
    uint32_t flags = (options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0) | (options.multiline ? UREGEX_MULTILINE : 0);
    icu::UnicodeString input = ustr(text);
    icu::RegexMatcher m(ustr(pattern), input, flags, status);
    if (U_FAILURE(status)) return std::nullopt;
    // In the replacement, "$n" inserts a group and a backslash makes the next character literal.
    icu::UnicodeString out = m.replaceAll(ustr(replacement), status);
    if (U_FAILURE(status)) return std::nullopt;
    return utf8(out);
}

std::optional<bool> regexMatches(std::string_view text, std::string_view pattern, RegexOptions options) {
    UErrorCode status = U_ZERO_ERROR;
    uint32_t flags = (options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0) | (options.multiline ? UREGEX_MULTILINE : 0);
    icu::UnicodeString input = ustr(text);
    icu::RegexMatcher m(ustr(pattern), input, flags, status);
    if (U_FAILURE(status)) return std::nullopt;
    // find() looks for a match anywhere in the text, not for a match of the whole text.
    bool found = m.find();
    return found;
}

std::string regexEscape(std::string_view literal) {
    std::string out;
    for (char c : literal) {
        // Only the listed ASCII characters get a backslash. Bytes of multi-byte UTF-8 sequences
        // never appear in the list, so those sequences pass through intact.
        if (std::string_view("\\^$.|?*+()[]{}-/#&~ ").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace platform::core::Text
