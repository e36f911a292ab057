/*
 * Implements the comparison form of a text, a membership test by start time only, and path
 * resolution passed to the core utility.
 */
#include "Murova/RecognizerExtensions.h"

#include "OstrelCore/CollectionUtilities.h"
#include "platform/core/Text.h"

namespace murova {

namespace Text = platform::core::Text;

std::string normalized(const std::string& text) {
    std::string lowered = Text::lowercased(text);
    std::string kept;
    for (char32_t c : Text::codePoints(lowered)) {
        // The hyphen becomes a space before the punctuation check, so "well-known" yields "well
        // known", not "wellknown".
        if (c == U'-') c = U' ';
        if (Text::isPunctuation(c)) continue;
        kept += Text::fromCodePoint(c);
    }
    std::string collapsed;
    for (char c : kept) {
        // Collapsing works byte by byte. A space is ASCII, so no multibyte character is split.
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    return Text::trimmed(collapsed);
}

bool contains(const std::vector<TranscriptionSegment>& segments, const TranscriptionSegment& segment) {
    for (const auto& s : segments)
        if (s.start == segment.start) return true;
    return false;
}

std::string resolveAbsolutePath(const std::string& path) { return ostrelcore::resolveAbsolutePath(path); }

}  // namespace murova
