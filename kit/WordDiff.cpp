/*
 * Splits both texts into word and separator tokens, folds them to lower case in NFC, and finds
 * their longest common subsequence with a dynamic-programming table. highlighted walks the final
 * tokens against that sequence and marks the ones outside it; struckOriginal walks the raw tokens
 * and marks the ones outside it as removed. Both return the text unstyled when the table would
 * exceed the cell limit, and both build their output through append.
 */
#include "kit/WordDiff.h"

#include "platform/core/Text.h"

#include <algorithm>
#include <cstdint>

namespace kit::WordDiff {

namespace Text = platform::core::Text;

namespace {

// A grapheme counts as a separator by its first scalar alone, so a letter carrying combining marks
// is judged by the letter; an empty grapheme stays part of a word.
bool isSeparator(std::string_view character) {
    const auto scalars = Text::codePoints(character);
    if (scalars.empty()) return false;
    const char32_t c = scalars.front();
    return Text::isWhitespace(c) || Text::isPunctuation(c) || Text::isSymbol(c);
}

// Lower-cased, in NFC, so that plain string equality is canonical equivalence.
std::vector<std::string> folded(const std::vector<std::string>& tokens) {
    std::vector<std::string> out;
    out.reserve(tokens.size());
    for (const auto& t : tokens) out.push_back(Text::nfc(Text::lowercased(t)));
    return out;
}

// Empty text adds nothing, so no piece holds an empty string; text of the same style extends the
// last piece, which keeps neighbouring pieces of one style merged.
void append(Styled& out, std::string_view text, Style style) {
    if (text.empty()) return;
    if (!out.empty() && out.back().style == style) {
        out.back().text += text;
        return;
    }
    out.push_back({std::string(text), style});
}

bool isWhitespaceOnly(const std::string& token) {
    const auto scalars = Text::codePoints(token);
    return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(), [](char32_t c) { return Text::isWhitespace(c); });
}

// Reached only for tokens that fold equal but differ as written. When the grapheme counts differ,
// the whole token is highlighted; otherwise only the span from the first to the last grapheme that
// differs under NFC is highlighted. For example, raw "paris" against final "Paris" gives
// highlighted "P" and base "aris".
void caseDiff(Styled& out, const std::string& raw, const std::string& formatted) {
    const auto r = Text::graphemes(raw);
    const auto f = Text::graphemes(formatted);
    if (r.size() != f.size()) {
        append(out, formatted, Style::highlight);
        return;
    }
    std::optional<std::size_t> first, last;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (Text::nfc(r[i]) == Text::nfc(f[i])) continue;
        if (!first) first = i;
        last = i;
    }
    if (!first) {
        append(out, formatted, Style::base);
        return;
    }
    auto join = [&](std::size_t from, std::size_t to) {
        std::string s;
        for (std::size_t i = from; i < to; ++i) s += f[i];
        return s;
    };
    append(out, join(0, *first), Style::base);
    append(out, join(*first, *last + 1), Style::highlight);
    append(out, join(*last + 1, f.size()), Style::base);
}

}  // namespace

// A separator ends the current word and becomes a token of its own; for example, "Hi, you" gives
// "Hi", ",", " ", "you".
std::vector<std::string> tokenize(std::string_view text) {
    std::vector<std::string> tokens;
    std::string word;
    for (auto& character : Text::graphemes(text)) {
        if (!isSeparator(character)) {
            word += character;
            continue;
        }
        if (!word.empty()) tokens.push_back(std::move(word));
        word.clear();
        tokens.push_back(std::move(character));
    }
    if (!word.empty()) tokens.push_back(std::move(word));
    return tokens;
}

std::optional<std::vector<std::string>> longestCommonSubsequence(const std::vector<std::string>& a,
                                                                 const std::vector<std::string>& b,
                                                                 std::size_t cellLimit) {
    const std::size_t n = a.size(), m = b.size();
    // With an empty side nothing is shared; returning here also keeps the limit check below from
    // dividing by zero.
    if (n == 0 || m == 0) return std::vector<std::string>{};
    // n × m pairs of tokens without overflow (the table's border row and column come free).
    if (n > cellLimit / m) return std::nullopt;
    const std::size_t width = m + 1;
    std::vector<std::uint32_t> cell((n + 1) * width, 0);
    // cell[i * width + j] holds the common length of the first i tokens of a and the first j
    // tokens of b; row 0 and column 0 stay 0.
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            cell[i * width + j] = a[i - 1] == b[j - 1] ? cell[(i - 1) * width + j - 1] + 1
                                                       : std::max(cell[(i - 1) * width + j], cell[i * width + j - 1]);
    std::vector<std::string> common;
    std::size_t i = n, j = m;
    while (i > 0 && j > 0) {
        if (a[i - 1] == b[j - 1]) {
            common.push_back(a[i - 1]);
            --i;
            --j;
        } else if (cell[(i - 1) * width + j] > cell[i * width + j - 1]) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(common.begin(), common.end());
    return common;
}

Styled highlighted(std::string_view raw, std::string_view formatted, std::size_t cellLimit) {
    const auto rawTokens = tokenize(raw);
    const auto finalTokens = tokenize(formatted);
    const auto rawLower = folded(rawTokens);
    const auto finalLower = folded(finalTokens);
    const auto common = longestCommonSubsequence(rawLower, finalLower, cellLimit);
    Styled out;
    if (!common) {
        append(out, formatted, Style::base);
        return out;
    }
    // f walks the final tokens, r the raw tokens and c the common sequence. A final token that is
    // not the next common token was added and is highlighted. A raw token that is not the next
    // common token was dropped and is skipped.
    std::size_t f = 0, r = 0, c = 0;
    while (f < finalTokens.size()) {
        if (c >= common->size() || finalLower[f] != (*common)[c] || r >= rawTokens.size()) {
            append(out, finalTokens[f], Style::highlight);
            ++f;
        } else if (rawLower[r] == (*common)[c]) {
            // Tokens that fold equal but differ in case or normalization go to caseDiff for a
            // narrower highlight.
            if (rawTokens[r] == finalTokens[f])
                append(out, finalTokens[f], Style::base);
            else
                caseDiff(out, rawTokens[r], finalTokens[f]);
            ++f;
            ++r;
            ++c;
        } else {
            ++r;
        }
    }
    return out;
}

Styled struckOriginal(std::string_view raw, std::string_view formatted, std::size_t cellLimit) {
    const auto rawTokens = tokenize(raw);
    const auto finalTokens = tokenize(formatted);
    const auto rawLower = folded(rawTokens);
    const auto finalLower = folded(finalTokens);
    const auto common = longestCommonSubsequence(rawLower, finalLower, cellLimit);
    Styled out;
    if (!common) {
        append(out, raw, Style::base);
        return out;
    }
    std::vector<bool> removed;
    removed.reserve(rawTokens.size());
    std::size_t r = 0, f = 0, c = 0;
    while (r < rawTokens.size()) {
        if (c < common->size() && rawLower[r] == (*common)[c]) {
            // The raw token is the next common token but the final token is not, so the final
            // token was added and is passed over.
            if (f < finalTokens.size() && finalLower[f] == (*common)[c]) {
                removed.push_back(false);
                ++r;
                ++f;
                ++c;
            } else if (f < finalTokens.size()) {
                ++f;
            } else {
                removed.push_back(true);
                ++r;
            }
        } else {
            removed.push_back(true);
            ++r;
        }
    }
    // A kept space between two dropped tokens joins the strike (judged on the walk's flags).
    std::vector<bool> merged = removed;
    // The rule needs a flag on each side, hence the bounds. For example, raw "x y" against final
    // "z w" shares only the space; the space joins the strike, so "x y" comes back as one removed
    // piece.
    for (std::size_t i = 1; i + 1 < removed.size(); ++i)
        if (!removed[i] && removed[i - 1] && removed[i + 1] && isWhitespaceOnly(rawTokens[i])) merged[i] = true;
    for (std::size_t i = 0; i < rawTokens.size(); ++i)
        append(out, rawTokens[i], merged[i] ? Style::removed : Style::base);
    return out;
}

}  // namespace kit::WordDiff
