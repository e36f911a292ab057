/*
 * Compiles a split pattern once with ICU and cuts text into words with it. fromPattern rewrites
 * the whitespace escapes and compiles the result. It keeps the compiled regex behind a shared
 * pointer to a const Pattern, so copies of a PreTokenizer share one regex; whole() leaves that
 * pointer null. split runs the regex over a UTF-16 copy of the text and maps each match back to
 * UTF-8 byte offsets. It returns views into the caller's text, so that text must outlive them.
 */
#include "platform/tokenizer/PreTokenizer.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace platform::tokenizer {

using platform::core::Expected;
using platform::core::unexpected;

// Wraps the ICU type so the header does not need to include ICU.
struct PreTokenizer::Pattern {
    std::unique_ptr<icu::RegexPattern> regex;
};

namespace {

// Each backslash and the character after it are handled as a pair, so an escaped backslash
// followed by "s" (`\\s`) stays literal. A lone trailing backslash is copied as is. Escapes inside
// brackets are rewritten too: `[^\s]` becomes `[^\p{White_Space}]`.
std::string withWhiteSpaceProperty(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            char next = pattern[i + 1];
            if (next == 's') {
                out += "\\p{White_Space}";
            } else if (next == 'S') {
                out += "\\P{White_Space}";
            } else {
                out += pattern[i];
                out += next;
            }
            ++i;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace

Expected<PreTokenizer, TokenizerError> PreTokenizer::fromPattern(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto source = icu::UnicodeString::fromUTF8(withWhiteSpaceProperty(pattern));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, 0, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        return unexpected(TokenizerError{TokenizerError::Kind::unsupported,
                                         "Unsupported split pattern: " + std::string(pattern) + " (" + u_errorName(status) + ")"});
    }
    PreTokenizer p;
    p.pattern_ = std::make_shared<const Pattern>(Pattern{std::move(compiled)});
    return p;
}

PreTokenizer PreTokenizer::whole() { return PreTokenizer{}; }

std::vector<std::string_view> PreTokenizer::split(std::string_view text) const {
    std::vector<std::string_view> words;
    if (text.empty()) return words;
    if (!pattern_) {
        words.push_back(text);
        return words;
    }
    auto utf16 = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->regex->matcher(utf16, status));
    // If no matcher can be made, the whole text is one word.
    if (U_FAILURE(status) || !matcher) {
        words.push_back(text);
        return words;
    }
    // Walks UTF-16 offsets and UTF-8 offsets together (the text is valid UTF-8 here).
    int32_t u16Pos = 0;
    std::size_t u8Pos = 0;
    // Moves both cursors forward only, one UTF-8 sequence at a time, sized by its lead byte; a
    // 4-byte sequence is a surrogate pair, two UTF-16 units. Example: "é" (C3 A9) is 2 bytes and 1
    // unit. Targets must not decrease across calls.
    auto advanceTo = [&](int32_t target) {
        while (u16Pos < target && u8Pos < text.size()) {
            auto b = static_cast<unsigned char>(text[u8Pos]);
            int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            u8Pos += static_cast<std::size_t>(len);
            u16Pos += len == 4 ? 2 : 1;
        }
        return u8Pos;
    };
    std::size_t lastEnd = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        int32_t start = matcher->start(status);
        int32_t end = matcher->end(status);
        std::size_t s8 = advanceTo(start);
        // Text between the previous match and this one becomes its own word, so the words cover
        // the whole text.
        if (s8 > lastEnd) words.push_back(text.substr(lastEnd, s8 - lastEnd));
        std::size_t e8 = advanceTo(end);
        // Empty matches add no word.
        if (e8 > s8) words.push_back(text.substr(s8, e8 - s8));
        lastEnd = e8;
    }
    if (lastEnd < text.size()) words.push_back(text.substr(lastEnd));
    return words;
}

}  // namespace platform::tokenizer
