#pragma once
// Where a popover with a tail goes next to its anchor, and the outline of the tail itself.
// Screen coordinates here are points with y growing upward (origin bottom-left of the
// primary screen); windows convert them once when they are placed.
#include <vector>

namespace kit {

struct PopoverPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const PopoverPoint&, const PopoverPoint&) = default;
};

struct PopoverSize {
    double width = 0;
    double height = 0;
};

struct PopoverRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
};

// Where the tail points: down (the popover sits above its anchor) or up (below it).
enum class PopoverTailDirection { down, up };

struct PopoverPlacement {
    PopoverPoint origin;  // the panel's frame origin (bottom-left), screen points
    PopoverTailDirection direction = PopoverTailDirection::down;
    double arrowCenterOffset = 0;  // the tail's centre relative to the panel's centre
    friend bool operator==(const PopoverPlacement&, const PopoverPlacement&) = default;
};

// A polyline; `closed` joins the last point to the first.
struct TailPath {
    std::vector<PopoverPoint> points;
    bool closed = false;
};

struct TailPaths {
    TailPath fill;    // closed triangle
    TailPath stroke;  // the two slanted sides, stopping joinInset short of the base
};

namespace PopoverTailGeometry {

// Above the anchor when it fits under the visible frame's top (less edgePadding minus
// screenEdgeInset), else below; then held inside the visible frame by the same amount.
PopoverPlacement place(const PopoverRect& anchor, const PopoverSize& panelSize, const PopoverRect& screenVisibleFrame,
                       double gap, double edgePadding, double screenEdgeInset, double arrowCenterLimit);

// A tail of width w and height h, tip at x = 0 (y up: tip at h for up, at 0 for down).
TailPaths paths(const PopoverSize& size, PopoverTailDirection direction, double joinInset);

// The gap to pass to place() for a card `anchorGap` from its anchor, when the panel carries a
// transparent shadow margin and the tail overlaps the card by `tailCardOverlap`.
double anchoredGap(double anchorGap, double shadowMargin, double tailCardOverlap);

// How far the tail may move from the panel's centre before it reaches the curve of the card's
// corner; 0 for a panel too narrow for any move.
double arrowCenterLimit(double panelWidth, double shadowMargin, double cornerRadius, double arrowWidth);

}  // namespace PopoverTailGeometry

}  // namespace kit
