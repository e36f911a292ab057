/*
 * Places a tailed popover beside its anchor and draws the tail. place picks the side from the
 * vertical room, centres the panel on the anchor, clamps it into the visible frame, and then
 * shifts the tail back toward the anchor within arrowCenterLimit. anchoredGap and arrowCenterLimit
 * compute two of place's inputs, and paths outlines the tail for the chosen direction.
 */
#include "kit/PopoverTailGeometry.h"

#include <algorithm>

namespace kit::PopoverTailGeometry {

PopoverPlacement place(const PopoverRect& anchor, const PopoverSize& panelSize, const PopoverRect& visible, double gap,
                       double edgePadding, double screenEdgeInset, double arrowCenterLimit) {
    // The inset kept from the visible frame on every side: edgePadding less the part that
    // screenEdgeInset already provides.
    const double e = edgePadding - screenEdgeInset;
    const double w = panelSize.width;
    const double h = panelSize.height;
    PopoverPlacement out;
    double y = 0;
    if (anchor.maxY() + gap + h <= visible.maxY() - e) {
        out.direction = PopoverTailDirection::down;
        y = anchor.maxY() + gap;
    } else {
        out.direction = PopoverTailDirection::up;
        y = anchor.minY() - gap - h;
    }
    // Held at most, then at least: a panel wider than the screen ends at the left edge.
    double x = anchor.midX() - w / 2;
    x = std::min(x, visible.maxX() - w - e);
    x = std::max(x, visible.minX() + e);
    y = std::min(y, visible.maxY() - h - e);
    y = std::max(y, visible.minY() + e);
    out.origin = {x, y};
    const double limit = std::max(0.0, arrowCenterLimit);
    // Example: with anchor midX 100, panel width 200 and x pushed to 20, the offset is 100 − 20 −
    // 100 = −20, so the tail sits 20 left of centre unless the limit is smaller.
    out.arrowCenterOffset = std::clamp(anchor.midX() - x - w / 2, -limit, limit);
    return out;
}

double anchoredGap(double anchorGap, double shadowMargin, double tailCardOverlap) {
    return anchorGap - (shadowMargin - 2 * tailCardOverlap);
}

double arrowCenterLimit(double panelWidth, double shadowMargin, double cornerRadius, double arrowWidth) {
    return std::max(0.0, panelWidth / 2 - shadowMargin - cornerRadius - arrowWidth / 2);
}

TailPaths paths(const PopoverSize& size, PopoverTailDirection direction, double j) {
    const double a = size.width / 2;
    const double h = size.height;
    // By similar triangles, d is the fill's half-width at distance j from its base, so the stroke
    // ends on the fill's sides; a zero-height tail gives 0.
    const double d = h > 0 ? a * (h - j) / h : 0;
    TailPaths out;
    out.fill.closed = true;
    if (direction == PopoverTailDirection::up) {
        out.fill.points = {{0, h}, {-a, 0}, {a, 0}};
        out.stroke.points = {{-d, j}, {0, h}, {d, j}};
    } else {
        out.fill.points = {{0, 0}, {-a, h}, {a, h}};
        out.stroke.points = {{-d, h - j}, {0, 0}, {d, h - j}};
    }
    return out;
}

}  // namespace kit::PopoverTailGeometry
