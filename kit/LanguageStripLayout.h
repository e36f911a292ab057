#pragma once
// The geometry and ordering rules of the language cycle strip, free of any widget: where
// chips, arrows and the invitation chip go, how many rows the chips need, where a dragged
// chip drops, what a click on a chip hits and which chip carries the highlight.
//
// Coordinates are points in the chip host, y growing downwards: the first row lies at
// y = 0, the second at y = 32. With three rows or more the chips stay on one row that
// scrolls sideways behind an edge fade.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class LanguageStripLayout {
public:
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    struct Size {
        double width = 0;
        double height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        Point center() const { return {x + width / 2, y + height / 2}; }
        bool contains(Point p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
        Rect insetBy(double d) const { return {x + d, y + d, width - 2 * d, height - 2 * d}; }
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    // One chip in layout order: its fitting width and its arrow's fitting size.
    struct Item {
        double chipWidth = 0;
        Size separator;
    };

    struct Placement {
        std::vector<Rect> chips;       // in the items' order
        std::vector<Rect> separators;  // one per chip
        std::optional<Rect> invitation;
        int rows = 1;                  // rows needed at the wrap width
        bool scrolls = false;          // three rows or more: one sideways-scrolling row
        double hostHeight = chipHeight;  // the viewport's height: min(y + 26, 58)
        Rect host;                     // the chip host's frame
    };

    enum class Border { clear, on, notice };

    static constexpr double chipHeight = 26;
    static constexpr double rowPitch = 32;
    static constexpr double gap = 6;
    static constexpr double maxHostHeight = 58;
    static constexpr double removeSlop = 4;     // the "✕" answers this far outside its frame
    static constexpr double sameRowBand = 13;   // centres this close in y share a row
    static constexpr const char* nextArrow = "→";
    static constexpr const char* wrapArrow = "↩";
    static constexpr unsigned noticeBorderRgb = 0x5ea8ff;
    static constexpr double noticeBorderAlpha = 0.35;

    // 1 for a wrap width ≤ 0 or no chips; otherwise the rows a greedy wrap needs.
    static int rowsNeeded(const std::vector<Item>& items, double wrapWidth, double gap = LanguageStripLayout::gap);
    // Frames for the chips (in order), their arrows and the invitation chip of the given width.
    static Placement place(const std::vector<Item>& items, std::optional<double> invitationWidth, double wrapWidth);
    // The drop position of a dragged chip among the others: those on an earlier row, and
    // those on its row to its left, come before it.
    static std::size_t insertionIndex(Point draggedCenter, const std::vector<Point>& otherCenters);
    // The order after dropping `dragged` at its centre among the others (whose centres are
    // given in `order` without `dragged`); nothing when the order stays the same.
    static std::optional<std::vector<std::string>> reordered(const std::vector<std::string>& order,
                                                             const std::string& dragged, Point draggedCenter,
                                                             const std::vector<Point>& otherCenters);
    // "↩" after the last chip, "→" between chips.
    static std::string separator(std::size_t position, std::size_t count);
    // Whether a click in chip coordinates removes the language (within 4 pt of the "✕").
    static bool hitsRemove(Point click, Rect removeLabel);
    // Which chips carry the highlight: the active code's, or the first without an active
    // code. An active code that is no chip highlights none.
    static std::vector<bool> highlights(const std::vector<std::string>& order, const std::optional<std::string>& activeCode);
    // The picked entry the caption names: the active code's, else the first; nothing when empty.
    static std::optional<std::size_t> captionIndex(const std::vector<std::string>& picked,
                                                   const std::optional<std::string>& activeCode);
    static Border border(bool pickedEmpty, bool noticeShown);
};

}  // namespace kit
