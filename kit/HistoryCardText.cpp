/*
 * Picks the text variant a history card shows, counts characters the way a person does, and
 * computes the card's fade-mask stops; each is a pure function of its inputs.
 */
#include "kit/HistoryCardText.h"

#include "kit/Typography.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cmath>

namespace kit {

HistoryCardText HistoryCardText::choose(const TranscriptionEntry& entry, const std::optional<std::string>& originalText,
                                        bool showingOriginal) {
    // Computed for every kind, though only original and diff keep it; a given originalText is used
    // as is, without dash normalisation.
    const std::string original =
        originalText ? *originalText : Typography::normalizeDashes(entry.rawText ? *entry.rawText : entry.text);
    HistoryCardText out;
    out.styled = entry.text;
    // Without a raw text the original variant is never chosen, even when originalText is given,
    // and the diff branch below is skipped too.
    if (showingOriginal && entry.rawText) {
        out.kind = Kind::original;
        out.original = original;
    } else if (entry.formattingFailed.value_or(false)) {
        out.kind = Kind::fallback;
    } else if (entry.rawText && original != entry.text) {
        out.kind = Kind::diff;
        out.original = original;
    } else {
        out.kind = Kind::styled;
    }
    return out;
}

std::size_t HistoryCardText::characterCount(std::string_view text) { return platform::core::Text::graphemeCount(text); }

std::optional<std::array<float, 4>> HistoryCardText::fadeLocations(double height, double fadeHeight) {
    // The negated comparison also sends a NaN height to nullopt. Example: height 100 gives f =
    // 0.15 and stops 0, 0.15, 0.85, 1; height 20 gives 0.75, capped to 0.45.
    if (!(height > 0)) return std::nullopt;
    const float f = static_cast<float>(std::min(fadeHeight / height, 0.45));
    return std::array<float, 4>{0.0f, f, 1.0f - f, 1.0f};
}

}  // namespace kit
