#pragma once
// Which variant of an entry's text a history card shows: the original transcript (with the
// dropped words struck through), the fallback text of a failed rewrite, the final text with
// the changed words highlighted, or the plain final text. Also the card's text-area numbers.
#include "kit/TranscriptionEntry.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace kit {

struct HistoryCardText {
    enum class Kind { original, fallback, diff, styled };

    Kind kind = Kind::styled;
    std::string original;  // original and diff: the original transcript
    std::string styled;    // the final text (every kind)

    // original = `originalText` when given, else the entry's raw text (or its text) with
    // dashes normalised; the original variant only when asked for and the entry has a raw
    // text; then a failed rewrite; then a diff when the raw text differs; else plain.
    static HistoryCardText choose(const TranscriptionEntry& entry, const std::optional<std::string>& originalText,
                                  bool showingOriginal);

    // What the count, copy and paste use: the original transcript for `original`, else the
    // final text.
    const std::string& shownText() const { return kind == Kind::original ? original : styled; }
    // Characters as a person counts them (grapheme clusters).
    static std::size_t characterCount(std::string_view text);

    // The fade mask's stops for a text area `height` points high: 0, f, 1 − f, 1 with
    // f = min(fadeHeight / height, 0.45); nullopt when the height is not positive.
    static std::optional<std::array<float, 4>> fadeLocations(double height, double fadeHeight = 15);

    friend bool operator==(const HistoryCardText&, const HistoryCardText&) = default;
};

}  // namespace kit
