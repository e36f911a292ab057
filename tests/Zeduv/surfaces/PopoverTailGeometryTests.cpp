/*
 * Checks the pure geometry that places a popover panel next to an anchor rectangle inside a screen
 * frame and draws its tail. place takes the anchor, panel size, frame, gap, padding, screen inset
 * and a limit on the tail's offset from the panel centre, and returns the origin, the tail
 * direction and that offset. paths returns the fill and stroke triangles for a tail size,
 * direction and stroke width. The helpers anchoredGap and arrowCenterLimit give the gap and limit
 * values.
 */
#include "kit/PopoverTailGeometry.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

const PopoverRect screen{0, 0, 1440, 900};
const PopoverSize panel{268, 149};

// The orb popovers' numbers: gap -10, padding 8, screen inset 20, limit W/2 - 40.
PopoverPlacement placeOrb(PopoverRect anchor, PopoverSize size = panel) {
    // For the 268-wide panel, the limit is 268 / 2 - 40 = 94.
    return PopoverTailGeometry::place(anchor, size, screen, -10, 8, 20, std::max(0.0, size.width / 2 - 40));
}

}  // namespace

// The anchor spans 300 to 340 with its centre at 720. The panel starts at 340 - 10 = 330, centred
// at 720 - 134 = 586 with the tail centred. Near 840, 870 + 149 passes 900, so it flips: 840 + 10
// - 149 = 701.
TEST(PopoverPlace, AboveWhenItFitsElseBelowWithTheTailUp) {
    const PopoverRect anchor{700, 300, 40, 40};
    PopoverPlacement above = placeOrb(anchor);
    EXPECT_EQ(above.direction, PopoverTailDirection::down);
    EXPECT_DOUBLE_EQ(above.origin.y, 340 - 10);
    EXPECT_DOUBLE_EQ(above.origin.x, 720 - 134);
    EXPECT_DOUBLE_EQ(above.arrowCenterOffset, 0);

    PopoverPlacement nearTop = placeOrb({700, 840, 40, 40});
    EXPECT_EQ(nearTop.direction, PopoverTailDirection::up);
    EXPECT_DOUBLE_EQ(nearTop.origin.y, 840 + 10 - 149);
}

TEST(PopoverPlace, EdgesHoldTheCardInsideAndTheTailWithinItsLimit) {
    // e = 8 - 20 = -12: the transparent margin may pass the edge by 12.
    struct Case {
        PopoverRect anchor;
        double x;
        double offset;
    } cases[] = {
        {{0, 300, 40, 40}, -12, -(134 - 40)},           // left edge: clamped, tail at its limit
        {{1420, 300, 20, 40}, 1440 - 268 + 12, 94},    // right edge
        {{100, 300, 40, 40}, -12, 120 - (-12) - 134},  // near the left, tail inside the limit
    };
    for (const Case& c : cases) {
        PopoverPlacement p = placeOrb(c.anchor);
        EXPECT_DOUBLE_EQ(p.origin.x, c.x);
        EXPECT_DOUBLE_EQ(p.arrowCenterOffset, c.offset);
        EXPECT_GE(p.arrowCenterOffset, -std::max(0.0, panel.width / 2 - 40));
        EXPECT_LE(p.arrowCenterOffset, std::max(0.0, panel.width / 2 - 40));
    }
}

TEST(PopoverPlace, TallPanelIsHeldAtTheBottomAndNegativeLimitPinsTheTail) {
    // A 2000-high panel fits nowhere; the origin is clamped toward the top first, then the bottom
    // bound of -12 wins.
    PopoverPlacement p = placeOrb({700, 400, 40, 40}, {268, 2000});
    EXPECT_DOUBLE_EQ(p.origin.y, -12);  // at most top, then at least bottom
    // A negative limit leaves the tail no room at all, so its offset is 0 even at the screen edge.
    PopoverPlacement pinned = PopoverTailGeometry::place({0, 300, 40, 40}, panel, screen, 8, 8, 0, -5);
    EXPECT_DOUBLE_EQ(pinned.arrowCenterOffset, 0);
}

// A 16 by 10 tail with stroke width 1: the fill is the full triangle, and the open stroke stops 1
// short of the base. It narrows in proportion: 8 × (10 - 1) / 10 = 7.2.
TEST(PopoverTailPaths, UpAndDownTrianglesWithTheStrokeShortOfTheBase) {
    TailPaths up = PopoverTailGeometry::paths({16, 10}, PopoverTailDirection::up, 1);
    EXPECT_TRUE(up.fill.closed);
    EXPECT_FALSE(up.stroke.closed);
    EXPECT_EQ(up.fill.points, (std::vector<PopoverPoint>{{0, 10}, {-8, 0}, {8, 0}}));
    const double d = 8 * 9 / 10.0;
    EXPECT_EQ(up.stroke.points, (std::vector<PopoverPoint>{{-d, 1}, {0, 10}, {d, 1}}));
    TailPaths down = PopoverTailGeometry::paths({16, 10}, PopoverTailDirection::down, 1);
    EXPECT_EQ(down.fill.points, (std::vector<PopoverPoint>{{0, 0}, {-8, 10}, {8, 10}}));
    EXPECT_EQ(down.stroke.points, (std::vector<PopoverPoint>{{-d, 9}, {0, 0}, {d, 9}}));
}

// With zero or negative height the stroke's end points fall to x 0.
TEST(PopoverTailPaths, FlatTailHasNoStrokeWidth) {
    for (double h : {0.0, -3.0}) {
        TailPaths flat = PopoverTailGeometry::paths({16, h}, PopoverTailDirection::up, 1);
        EXPECT_DOUBLE_EQ(flat.stroke.points[0].x, 0);
        EXPECT_DOUBLE_EQ(flat.stroke.points[2].x, 0);
    }
}

TEST(PopoverPlace, WiderPanelsAndTheHelpersForGapAndLimit) {
    const PopoverSize wide{380, 200};
    auto place = [&](PopoverRect anchor, PopoverSize size) {
        return PopoverTailGeometry::place(anchor, size, screen, -10, 8, 20, 150);
    };
    // Limit 150. Anchor centre 115 gives x -12 and offset 115 + 12 - 190 = -63, with y 530 - 10 =
    // 520. Above 850, 200 does not fit, so it flips to 850 + 10 - 200 = 660 at x 715 - 190 = 525.
    EXPECT_EQ(place({100, 500, 30, 30}, wide), (PopoverPlacement{{-12, 520}, PopoverTailDirection::down, -63}));
    EXPECT_EQ(place({700, 850, 30, 30}, wide), (PopoverPlacement{{525, 660}, PopoverTailDirection::up, 0}));
    EXPECT_DOUBLE_EQ(place({1300, 400, 30, 30}, {1600, 200}).origin.x, -12);  // wider than the frame: the left edge wins

    // anchorGap - (shadowMargin - 2 × overlap); max(0, W/2 - margin - radius - arrow/2).
    EXPECT_DOUBLE_EQ(PopoverTailGeometry::anchoredGap(6, 20, 1), -12);
    // With those formulas: 6 - (20 - 2 × 1) = -12, and 380 / 2 - 20 - 12 - 16 / 2 = 150. The
    // 70-wide case gives 35 - 40 = -5, floored to 0.
    EXPECT_DOUBLE_EQ(PopoverTailGeometry::arrowCenterLimit(380, 20, 12, 16), 150);
    EXPECT_DOUBLE_EQ(PopoverTailGeometry::arrowCenterLimit(70, 20, 12, 16), 0);
}
