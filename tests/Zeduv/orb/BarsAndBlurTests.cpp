// The audio bars' motion and the blur background's corners and tint.
#include "OrbFixture.h"

#include "Zeduv/Overlay/AudioBarsView.h"
#include "Zeduv/Interface/BlurBackgroundView.h"

#include <cmath>
#include <limits>

using namespace zeduv;

namespace {
class Bars : public orbtest::OrbTest {};
}  // namespace

// Each tick advances animationTime by 1/60, so 601 ticks give 601/60 ≈ 10.02 s. In a 40 by 30
// view, bar 0 is centred 7 left of the middle, at (13, 15), and bar 2 is 4 wide.
TEST_F(Bars, SilenceSettlesAtTheMinimum) {
    AudioBarsView bars;
    bars.resize(40, 30);
    bars.tick();
    for (double h : bars.barHeights()) EXPECT_DOUBLE_EQ(h, 5);  // idle wave stays under 5 pt
    for (int i = 0; i < 600; ++i) bars.tick();
    for (double h : bars.barHeights()) EXPECT_DOUBLE_EQ(h, 5);
    EXPECT_NEAR(bars.animationTime(), 601.0 / 60, 1e-9);
    EXPECT_EQ(bars.barRect(0).center(), QPointF(20 - 7, 15));
    EXPECT_EQ(bars.barRect(2).width(), 4);
}

// The levels include values above 1, NaN and a negative. The middle bar stays within 24, the outer
// two within 16, and every bar at 5 or more.
TEST_F(Bars, NoBarLeavesItsRange) {
    AudioBarsView bars;
    const float levels[] = {1, 10, 0.5f, std::numeric_limits<float>::quiet_NaN(), -3, 1};
    for (float level : levels) {
        bars.targetLevel = level;
        for (int i = 0; i < 240; ++i) {
            bars.tick();
            EXPECT_LE(bars.barHeights()[1], 24);
            EXPECT_LE(bars.barHeights()[0], 16);
            EXPECT_LE(bars.barHeights()[2], 16);
            for (double h : bars.barHeights()) EXPECT_GE(h, 5);
        }
    }
    // A held full level: the middle bar works near its cap.
    EXPECT_GT(bars.barHeights()[1], 15);
    EXPECT_TRUE(std::isfinite(bars.currentLevel()));
}

// Ticking follows visibility, and it resumes on a second show.
TEST_F(Bars, TicksOnlyWhileShownInAWindow) {
    AudioBarsView bars;
    EXPECT_FALSE(bars.isTicking());
    bars.show();
    EXPECT_TRUE(bars.isTicking());
    bars.hide();
    EXPECT_FALSE(bars.isTicking());
    bars.show();
    EXPECT_TRUE(bars.isTicking());
}

// The default radius is 28. At radius 0 the corner pixel is nearly opaque; at 28 it is fully
// transparent. tintAlpha is 0.94 when both flags are set, higher when only the second is, and 1
// when neither is.
TEST_F(Bars, BlurBackgroundCornersAndTint) {
    BlurBackgroundView blur;
    EXPECT_DOUBLE_EQ(blur.cornerRadius(), 28);
    blur.resize(200, 120);
    blur.setCornerRadius(0);
    const QImage square = blur.grab().toImage();
    EXPECT_GT(qAlpha(square.pixel(0, 0)), 200);  // a square corner is painted
    blur.setCornerRadius(28);
    const QImage rounded = blur.grab().toImage();
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
    EXPECT_DOUBLE_EQ(BlurBackgroundView::tintAlpha(true, true), 0.94);
    EXPECT_GT(BlurBackgroundView::tintAlpha(false, true), 0.94);
    EXPECT_DOUBLE_EQ(BlurBackgroundView::tintAlpha(false, false), 1.0);
    EXPECT_FALSE(BlurBackgroundView::blurBehindAvailable());  // offscreen
}
