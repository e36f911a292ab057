#pragma once
// The history strip's pure rules: where the strip goes, the hue a card takes from its
// folder, the width of a folder chip, where a dragged chip lands, the hue of a new folder,
// the folder-name limit, the trash badge text and the selection steps of the card row.
// Geometry is in window-system coordinates (origin top left, y down).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kit::HistoryStripRules {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Screen {
    Rect frame;      // the whole screen
    Rect available;  // without panels and docks
};

inline constexpr double stripInset = 24;
inline constexpr double stripHeight = 326;

// The screen whose frame holds the pointer, else `primary`, else the first; the strip sits
// 24 in from the left and bottom of its available area, 48 narrower, 326 high. None without
// screens.
std::optional<Rect> placement(const std::vector<Screen>& screens, double mouseX, double mouseY,
                              std::optional<std::size_t> primary = std::nullopt);

// A card's hue: -1 without a folder; the folder's hue, except the rainbow (-2): the sum of
// the entry id's first three bytes modulo 12, times 30. An id whose first six characters
// are not hexadecimal counts those bytes as 0.
double cardHue(const std::string& entryID, std::optional<double> folderHue);

inline constexpr double chipMaxWidth = 140;
// ceil(text width) + 32, at most 140.
double chipWidth(double textWidth);
// Only a chip cut by the limit shows its name as a tooltip.
bool chipNeedsTooltip(double textWidth);

// Where a chip dragged from `source` lands when proposed at `proposed` among `count` chips
// (proposed is clamped to 0 … count, count meaning after the last chip).
std::size_t reorderTarget(std::size_t source, std::ptrdiff_t proposed, std::size_t count);
std::size_t clampProposed(std::ptrdiff_t proposed, std::size_t count);

// The new-folder palette, in order.
const std::vector<double>& newFolderPalette();
// The first palette hue no folder uses (hues compared rounded); when all are used,
// palette[folderCount mod 8].
double nextHueForNewFolder(const std::vector<double>& folderHues);

inline constexpr std::size_t folderNameLimit = 40;
// Trimmed of white space and line breaks at both ends, then cut to 40 user-perceived
// characters.
std::string limitFolderName(const std::string& name);

// "" below 1 (no badge), the count up to 99, "99+" from 100.
std::string trashBadgeText(long long count);

// The card an arrow step selects: none with no cards or when it stays put; from no selection
// (-1) either step selects card 0; the row does not wrap.
std::optional<std::size_t> moveTarget(std::optional<std::size_t> current, int delta, std::size_t count);
// The card selected after the card at `index` went: the one now in its place, or the new
// last; none when no card is left.
std::optional<std::size_t> selectionAfterRemoval(std::size_t index, std::size_t remaining);

}  // namespace kit::HistoryStripRules
