/*
 * Pure rules for the history strip's geometry, chip layout, folder hues and card selection. No
 * function holds state, so each maps its arguments straight to a result.
 */
#include "kit/HistoryStripRules.h"

#include "kit/Characters.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kit::HistoryStripRules {

std::optional<Rect> placement(const std::vector<Screen>& screens, double mouseX, double mouseY,
                              std::optional<std::size_t> primary) {
    if (screens.empty()) return std::nullopt;
    const Screen* chosen = nullptr;
    for (const Screen& s : screens) {
        if (s.frame.contains(mouseX, mouseY)) {
            chosen = &s;
            break;
        }
    }
    // A primary index past the end falls back to the first screen, like a missing one.
    if (!chosen) chosen = primary && *primary < screens.size() ? &screens[*primary] : &screens.front();
    const Rect& a = chosen->available;
    // The strip sits against the bottom of the available area: x 0, y 25, 1440 wide and 875 high
    // gives x 24, y 550, width 1392, height 326.
    return Rect{a.x + stripInset, a.y + a.height - stripInset - stripHeight, a.width - 2 * stripInset, stripHeight};
}

namespace {
// -1 marks a character that is not hexadecimal; it ends the byte sum in cardHue.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

double cardHue(const std::string& entryID, std::optional<double> folderHue) {
    if (!folderHue) return -1;
    // -2 is the rainbow value; any other folder hue is returned unchanged.
    if (*folderHue != -2) return *folderHue;
    int sum = 0;
    for (std::size_t b = 0; b < 3; ++b) {
        // Bytes are summed until the id ends or a non-hex character appears, and later bytes are
        // then not read. "0a1b2c…" sums 10 + 27 + 44 = 81, 81 mod 12 is 9, and the hue is 270.
        if (entryID.size() < 2 * b + 2) break;
        const int hi = hexValue(entryID[2 * b]);
        const int lo = hexValue(entryID[2 * b + 1]);
        if (hi < 0 || lo < 0) break;
        sum += hi * 16 + lo;
    }
    return double(sum % 12) * 30;
}

// A text width of 100.2 gives 133; 120 gives 152, cut to 140, which is exactly when
// chipNeedsTooltip turns true.
double chipWidth(double textWidth) { return std::min(chipMaxWidth, std::ceil(textWidth) + 32); }

bool chipNeedsTooltip(double textWidth) { return std::ceil(textWidth) + 32 > chipMaxWidth; }

std::size_t clampProposed(std::ptrdiff_t proposed, std::size_t count) {
    if (proposed < 0) return 0;
    return std::min(std::size_t(proposed), count);
}

std::size_t reorderTarget(std::size_t source, std::ptrdiff_t proposed, std::size_t count) {
    if (count == 0) return 0;
    const std::size_t p = clampProposed(proposed, count);
    // When the chip moves forward, its own removal shifts later slots down by one: source 1
    // proposed at 4 among 5 lands at 3, while source 3 proposed at 0 lands at 0.
    std::ptrdiff_t t = source < p ? std::ptrdiff_t(p) - 1 : std::ptrdiff_t(p);
    t = std::min(t, std::ptrdiff_t(count) - 1);
    return std::size_t(std::max<std::ptrdiff_t>(t, 0));
}

const std::vector<double>& newFolderPalette() {
    static const std::vector<double> palette{263, 217, 152, 350, 38, 239, 327, 189};
    return palette;
}

double nextHueForNewFolder(const std::vector<double>& folderHues) {
    std::set<double> used;
    for (double h : folderHues)
        if (std::isfinite(h)) used.insert(std::round(h));
    const auto& palette = newFolderPalette();
    for (double h : palette)
        if (!used.count(std::round(h))) return h;
    // The count used here includes non-finite hues as well.
    return palette[folderHues.size() % palette.size()];
}

std::string limitFolderName(const std::string& name) {
    std::vector<std::string> chars = Characters::of(name);
    std::size_t from = 0, to = chars.size();
    // Only white space and line breaks at either end are trimmed; the cut to the limit then counts
    // whole user-perceived characters.
    auto blank = [](const std::string& c) { return Characters::isWhitespace(c) || Characters::isNewline(c); };
    while (from < to && blank(chars[from])) ++from;
    while (to > from && blank(chars[to - 1])) --to;
    to = std::min(to, from + folderNameLimit);
    return Characters::joined(chars, from, to);
}

std::string trashBadgeText(long long count) {
    if (count < 1) return {};
    if (count >= 100) return "99+";
    return std::to_string(count);
}

std::optional<std::size_t> moveTarget(std::optional<std::size_t> current, int delta, std::size_t count) {
    if (count == 0) return std::nullopt;
    const long long cur = current ? (long long)*current : -1;
    // From no selection the current index is -1, so +1 gives 0 and -1 clamps up to 0; at the last
    // card +1 clamps back to it and yields nullopt.
    const long long target = std::clamp(cur + delta, 0LL, (long long)count - 1);
    if (target == cur) return std::nullopt;
    return std::size_t(target);
}

std::optional<std::size_t> selectionAfterRemoval(std::size_t index, std::size_t remaining) {
    if (remaining == 0) return std::nullopt;
    // Removing the card at index 4 and leaving 4 cards selects index 3.
    return std::min(remaining - 1, index);
}

}  // namespace kit::HistoryStripRules
