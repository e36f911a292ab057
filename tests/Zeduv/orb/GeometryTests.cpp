// The overlay's geometry: capsule layout, orientation, hover zone, fan and screen keeping.
#include "kit/QuickAccessFanLayout.h"
#include "kit/ScreenGeometry.h"

#include <gtest/gtest.h>

using namespace kit;
namespace F = kit::QuickAccessFanLayout;
using Orientation = F::CapsuleOrientation;

// The expected widths fit 68 + 30 + 34 × (n − 1) for n ≥ 1, and a negative count measures as none.
// The disk centre sits 24 in from whichever end holds the disk, so with 5 buttons it lands at 234
// − 24 = 210 on the right.
TEST(QuickAccessFanLayout, CapsuleWidthAndDiscCentre) {
    const std::pair<int, double> widths[] = {{0, 68}, {1, 98}, {5, 234}, {-3, 68}};
    for (auto [n, w] : widths) EXPECT_DOUBLE_EQ(F::capsuleWidth(n), w) << n;
    EXPECT_DOUBLE_EQ(F::diskCenterX(Orientation::diskRight, 5), 210);
    EXPECT_DOUBLE_EQ(F::diskCenterX(Orientation::diskLeft, 5), 24);
    EXPECT_NEAR(F::orbDiameter * F::iconArtworkScale, 48.3636, 1e-4);
}

// Both orientations keep button 0 next to the disk. diskRight mirrors each diskLeft frame across
// the 234-wide capsule, so x becomes 234 − x − width: disk 234 − 5 − 38 = 191, divider 234 − 50 −
// 1 = 183, first button 234 − 58 − 30 = 146. Buttons step by 34, a 30-wide button plus 4.
TEST(QuickAccessFanLayout, ElementFramesMirrorForDiskRight) {
    const auto left = F::capsuleElementFrames(Orientation::diskLeft, 5);
    EXPECT_EQ(left.disk, (ScreenRect{5, 5, 38, 38}));
    EXPECT_EQ(left.divider, (ScreenRect{50, 13, 1, 22}));
    ASSERT_EQ(left.buttons.size(), 5u);
    EXPECT_EQ(left.buttons[0], (ScreenRect{58, 9, 30, 30}));
    EXPECT_EQ(left.buttons[4], (ScreenRect{194, 9, 30, 30}));

    const auto right = F::capsuleElementFrames(Orientation::diskRight, 5);
    EXPECT_EQ(right.disk, (ScreenRect{191, 5, 38, 38}));
    EXPECT_EQ(right.divider, (ScreenRect{183, 13, 1, 22}));
    const double xs[] = {146, 112, 78, 44, 10};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(right.buttons[i], (ScreenRect{xs[i], 9, 30, 30})) << i;
    // A negative count yields an empty button list rather than failing.
    EXPECT_TRUE(F::capsuleElementFrames(Orientation::diskLeft, -2).buttons.empty());
}

// By these values a diskLeft capsule around x reaches x + 210. With no orientation yet it flips at
// 1231, where that passes 1440. Once it is diskRight, it turns back only at 1206, where 1206 + 210
// = 1416 leaves 24 to spare. So a point wavering near the edge does not flip on each move.
TEST(QuickAccessFanLayout, OrientationFlipsAtTheEdgeWithHysteresis) {
    const ScreenRect screen{0, 0, 1440, 900};
    struct Case {
        std::optional<Orientation> current;
        double x;
        Orientation expected;
    } cases[] = {
        {std::nullopt, 1230, Orientation::diskLeft},        {std::nullopt, 1231, Orientation::diskRight},
        {Orientation::diskLeft, 1231, Orientation::diskRight}, {Orientation::diskRight, 1206, Orientation::diskLeft},
        {Orientation::diskRight, 1207, Orientation::diskRight},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F::capsuleOrientation(c.current, {c.x, 123}, screen, 5, 24), c.expected) << c.x;
}

// The bridge fills the 24-point gap between the orb's bottom at 76 and the fan's top at 100,
// whichever frame is given first. Frames that share no columns, that touch, or that overlap get an
// empty bridge.
TEST(QuickAccessFanLayout, HoverBridgeJoinsOnlyStackedFrames) {
    const ScreenRect orb{0, 0, 76, 76};
    EXPECT_EQ(F::hoverBridgeRect(orb, {0, 100, 76, 50}), (ScreenRect{0, 76, 76, 24}));
    EXPECT_TRUE(F::isPointInHoverZone({38, 90}, orb, {0, 100, 76, 50}));
    EXPECT_EQ(F::hoverBridgeRect(orb, {200, 100, 76, 50}), ScreenRect{});
    EXPECT_FALSE(F::isPointInHoverZone({38, 90}, orb, {200, 100, 76, 50}));
    EXPECT_EQ(F::hoverBridgeRect({0, 100, 76, 50}, orb), (ScreenRect{0, 76, 76, 24}));  // fan below
    EXPECT_EQ(F::hoverBridgeRect(orb, {0, 76, 76, 50}), ScreenRect{});                  // touching
    EXPECT_EQ(F::hoverBridgeRect(orb, {40, 40, 266, 114}), ScreenRect{});              // overlapping: the union only
    EXPECT_TRUE(F::isPointInHoverZone({300, 100}, orb, {40, 40, 266, 114}));
    // Rects are half-open, so x 76 lies past an orb spanning 0 to 76.
    EXPECT_FALSE(F::isPointInHoverZone({76, 10}, orb, {0, 100, 76, 50}));              // max edges are outside
}

// Here y grows upward. A single 100-wide, 32-high button at radius 80 is centred at (0, 80) going
// up, spanning y 64 to 96, and at (0, −80) going down.
TEST(QuickAccessFanLayout, FanArrangement) {
    EXPECT_EQ(F::buttonFrames({0, 0}, {100}, 80, F::FanDirection::up), (std::vector<ScreenRect>{{-50, 64, 100, 32}}));
    EXPECT_EQ(F::buttonFrames({0, 0}, {100}, 80, F::FanDirection::down), (std::vector<ScreenRect>{{-50, -96, 100, 32}}));
    EXPECT_TRUE(F::buttonFrames({0, 0}, {}, 80, F::FanDirection::up).empty());
    const auto three = F::buttonFrames({0, 0}, {80, 80, 80}, 80, F::FanDirection::up);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NEAR(three[1].midX(), 0, 1e-9);  // 90°: straight above
    EXPECT_NEAR(three[1].midY(), 80, 1e-9);
    EXPECT_LT(three[0].midX(), three[2].midX());  // from upper left to upper right
    // A narrow label still gets the 80-point minimum; a label width of 100 gives a button of 146
    // and an arc radius of 84.
    EXPECT_DOUBLE_EQ(F::buttonWidth(10), 80);
    EXPECT_DOUBLE_EQ(F::buttonWidth(100), 146);
    EXPECT_DOUBLE_EQ(F::arcRadius(100), 84);
    // Only the centre's height differs: 100 below the top of a 900-high screen the fan opens down,
    // and 200 below it the fan opens up.
    EXPECT_EQ(F::fanDirection({500, 800}, {0, 0, 1440, 900}, 84), F::FanDirection::down);
    EXPECT_EQ(F::fanDirection({500, 700}, {0, 0, 1440, 900}, 84), F::FanDirection::up);
    EXPECT_EQ(F::clampOffset({}, {0, 0, 100, 100}, 8), (ScreenPoint{0, 0}));
    // The frame needs +25 to bring its left edge from −20 to the 5 margin, and −15 to bring its
    // top from 110 down to 95. A frame wider than the screen is pinned by its low edge, so −20
    // moves to 0.
    EXPECT_EQ(F::clampOffset({{-20, 90, 30, 20}}, {0, 0, 100, 100}, 5), (ScreenPoint{25, -15}));
    EXPECT_EQ(F::clampOffset({{-20, 0, 200, 10}}, {0, 0, 100, 100}, 0), (ScreenPoint{20, 0}));  // too wide: low edge
}

// A frame whose centre already lies on a screen gets nullopt, as does any frame when there are no
// screens. Otherwise x is clamped to 1440 − 76 = 1364 and y is kept.
TEST(ScreenGeometry, NearestValidOrigin) {
    const std::vector<ScreenRect> one{{0, 0, 1440, 900}};
    EXPECT_EQ(ScreenGeometry::nearestValidOrigin({2000, 500, 76, 76}, one), (ScreenPoint{1364, 500}));
    EXPECT_EQ(ScreenGeometry::nearestValidOrigin({100, 100, 76, 76}, one), std::nullopt);
    EXPECT_EQ(ScreenGeometry::nearestValidOrigin({1400, 500, 76, 76}, one), std::nullopt);  // centre inside
    EXPECT_EQ(ScreenGeometry::nearestValidOrigin({100, 100, 76, 76}, {}), std::nullopt);
    // Centre (1500, 538) lies 60 from both screens: the first wins.
    const std::vector<ScreenRect> two{{0, 0, 1440, 900}, {1560, 0, 1000, 900}};
    EXPECT_EQ(ScreenGeometry::nearestValidOrigin({1462, 500, 76, 76}, two), (ScreenPoint{1364, 500}));
    const std::vector<ScreenRect> swapped{two[1], two[0]};
    // Reversing the list puts the other screen first, so the origin lands on that screen's left
    // edge at 1560.
    EXPECT_EQ(ScreenGeometry::nearestValidOrigin({1462, 500, 76, 76}, swapped), (ScreenPoint{1560, 500}));
    // A window larger than the screen keeps to its bottom-left edge.
    EXPECT_EQ(ScreenGeometry::nearestValidOrigin({-3000, -3000, 2000, 2000}, one), (ScreenPoint{0, 0}));
}

TEST(ScreenGeometry, Clamped) {
    const ScreenRect screen{0, 0, 1440, 900};
    // A size of 360 × 200 pulls (−50, 950) to x 0 and y 900 − 200 = 700. A size wider than the
    // screen returns the origin unchanged, y included.
    EXPECT_EQ(ScreenGeometry::clamped({-50, 950}, {360, 200}, screen), (ScreenPoint{0, 700}));
    EXPECT_EQ(ScreenGeometry::clamped({-50, 950}, {1600, 200}, screen), (ScreenPoint{-50, 950}));
    EXPECT_EQ(ScreenGeometry::clamped({100, 100}, {360, 200}, screen), (ScreenPoint{100, 100}));
}
