#pragma once
// The word-level comparison of an entry's raw transcript with its final text: the final text
// with every part the transcript lacks highlighted (added words and punctuation, letters whose
// case changed), and the transcript with every part the final text dropped struck through.
// Tokens are runs of word characters or single separators (white space, punctuation,
// symbols); tokens match ignoring case, by canonical equivalence. The comparison table costs
// one 32-bit cell per pair of tokens; above `maxCells` pairs the text comes back plain
// (2,000 tokens a side is still compared).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::WordDiff {

enum class Style { base, highlight, removed };

struct Piece {
    std::string text;
    Style style = Style::base;
    friend bool operator==(const Piece&, const Piece&) = default;
};

// The pieces concatenate to the text they render; neighbours of one style are merged.
using Styled = std::vector<Piece>;

inline constexpr std::size_t maxCells = 4'000'000;

// The final text, highlighted.
Styled highlighted(std::string_view raw, std::string_view formatted, std::size_t cellLimit = maxCells);
// The raw transcript, with what the final text dropped marked removed.
Styled struckOriginal(std::string_view raw, std::string_view formatted, std::size_t cellLimit = maxCells);

std::vector<std::string> tokenize(std::string_view text);
// The common sequence of two lower-cased token lists (raw first), with the backtrack's
// tie-break (on a tie a final-text token is skipped); nullopt when the pairs of tokens
// (a.size() × b.size()) exceed the cell limit.
std::optional<std::vector<std::string>> longestCommonSubsequence(const std::vector<std::string>& a,
                                                                 const std::vector<std::string>& b,
                                                                 std::size_t cellLimit = maxCells);

}  // namespace kit::WordDiff
