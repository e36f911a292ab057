// The widget-free rules behind the kit's controls: sizes from measured text, slider and
// stepper values, progress clamping, segment indices and the nested-scroll split.
#include "kit/ControlMetrics.h"
#include "kit/NestedScroll.h"
#include "kit/ProgressFraction.h"
#include "kit/SliderScale.h"
#include "kit/StepperValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// These values feed the cases that must either fall back to a finite result or give no value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A regular title 40.3 wide gives 79, and working adds 19 for the spinner and its gap. A title
// height of 10 gives 30, the regular minimum, while 15.2 gives 32.
TEST(ControlMetrics, ButtonSizesFollowTheTitle) {
    struct Case {
        kit::ButtonSize size;
        double tw, th;
        bool working;
        kit::ControlSize expected;
    };
    const Case cases[] = {
        {kit::ButtonSize::regular, 40.3, 15.2, false, {79, 32}},
        {kit::ButtonSize::regular, 40.3, 15.2, true, {98, 32}},   // spinner and gap: 19 wider
        {kit::ButtonSize::regular, 40.3, 10.0, false, {79, 30}},  // minimum height
        {kit::ButtonSize::hero, 80.0, 16.0, false, {130, 36}},
        {kit::ButtonSize::compact, 20.1, 12.9, false, {45, 21}},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::buttonIntrinsicSize(c.size, c.tw, c.th, c.working), c.expected);
}

// With no radius given, the radius is half the height capped at 99, so 32 gives 16 and 300 gives
// 99 rather than 150; a given radius is used as is.
TEST(ControlMetrics, ButtonCornerRadius) {
    EXPECT_DOUBLE_EQ(kit::buttonCornerRadius(32, std::nullopt), 16);
    EXPECT_DOUBLE_EQ(kit::buttonCornerRadius(300, std::nullopt), 99);
    EXPECT_DOUBLE_EQ(kit::buttonCornerRadius(300, 7.0), 7);
    EXPECT_DOUBLE_EQ(kit::buttonCornerRadius(20, 7.0), 7);
}

// The spinner and title form a group 19 + 40 = 59 wide, centred in 100: x = 20.5, leaving 100 -
// (20.5 + 19 + 40) = 20.5 on the right. The spinner's y is (32 - 11) / 2 = 10.5.
TEST(ControlMetrics, WorkingButtonCentresSpinnerAndTitleTogether) {
    const auto layout = kit::buttonContentLayout(kit::ButtonSize::regular, 100, 32, 40, 15, true);
    ASSERT_TRUE(layout.spinner);
    EXPECT_EQ(*layout.spinner, (kit::ControlRect{(100 - 59) / 2.0, 10.5, 11, 11}));
    EXPECT_DOUBLE_EQ(layout.title.x, layout.spinner->x + 19);
    EXPECT_DOUBLE_EQ(layout.title.width, 44);
    // The group's left and right margins are equal.
    EXPECT_DOUBLE_EQ(layout.spinner->x, 100 - (layout.title.x + 40));

    // Idle, the title has an inset of 9 on each side, so its width is 100 - 18 = 82, and its y is
    // (32 - 15) / 2 = 8.5.
    const auto idle = kit::buttonContentLayout(kit::ButtonSize::regular, 100, 32, 40, 15, false);
    EXPECT_FALSE(idle.spinner);
    EXPECT_EQ(idle.title, (kit::ControlRect{9, 8.5, 82, 15}));
}

// A tag fits 60.2 × 11.4 text into 81 × 18, and 10 × 4 text gives 30 × 10 because there is no
// minimum. The label's y is (18 - 11.4) / 2 = 3.3.
TEST(ControlMetrics, BadgeSizesAndLabelPlacement) {
    EXPECT_EQ(kit::badgeIntrinsicSize(kit::BadgeSize::tag, 60.2, 11.4), (kit::ControlSize{81, 18}));
    EXPECT_EQ(kit::badgeIntrinsicSize(kit::BadgeSize::tag, 10, 4), (kit::ControlSize{30, 10}));  // no minimum
    EXPECT_EQ(kit::badgeIntrinsicSize(kit::BadgeSize::control, 30, 12), (kit::ControlSize{68, 30}));
    // Narrower than the text: the label keeps the least inset from the leading edge.
    EXPECT_DOUBLE_EQ(kit::badgeLabelFrame(kit::BadgeSize::tag, 40, 18, 60.2, 11.4).x, 9);
    EXPECT_DOUBLE_EQ(kit::badgeLabelFrame(kit::BadgeSize::control, 40, 30, 60.2, 15).x, 18);
    EXPECT_EQ(kit::badgeLabelFrame(kit::BadgeSize::tag, 81, 18, 60.2, 11.4), (kit::ControlRect{9, 3.3, 64, 11.4}));
}

// Each listed metric differs between the two layouts, and the card uses medium pill buttons where
// the inline layout uses compact ones.
TEST(ControlMetrics, BannerLayouts) {
    const auto card = kit::bannerMetrics(kit::BannerLayout::card);
    EXPECT_EQ(card.cornerRadius, 14);
    EXPECT_EQ(card.markInset, 15);
    EXPECT_EQ(card.markGap, 11);
    EXPECT_EQ(card.verticalInset, 12);
    EXPECT_EQ(card.pillSize, kit::ButtonSize::medium);
    const auto inlined = kit::bannerMetrics(kit::BannerLayout::inlined);
    EXPECT_EQ(inlined.cornerRadius, 11);
    EXPECT_EQ(inlined.markInset, 12);
    EXPECT_EQ(inlined.markGap, 10);
    EXPECT_EQ(inlined.verticalInset, 7);
    EXPECT_EQ(inlined.pillSize, kit::ButtonSize::compact);
}

// A field select has no intrinsic width, which matches its expanding size policy. segmentPillIndex
// returns the index only when 0 ≤ index < count.
TEST(ControlMetrics, SelectWidthAndSegments) {
    EXPECT_EQ(kit::selectIntrinsicWidth(kit::SelectSize::inlined, 40.3), 89.0);
    EXPECT_FALSE(kit::selectIntrinsicWidth(kit::SelectSize::field, 40.3));
    EXPECT_EQ(kit::selectMetrics(kit::SelectSize::field).height, 38);
    EXPECT_EQ(kit::selectMetrics(kit::SelectSize::inlined).height, 30);

    EXPECT_EQ(kit::segmentPillIndex(1, 3), 1);
    EXPECT_FALSE(kit::segmentPillIndex(3, 3));
    EXPECT_FALSE(kit::segmentPillIndex(-1, 3));
    EXPECT_FALSE(kit::segmentPillIndex(0, 0));
}

// Five stops sit 0.25 apart, so 0.37 snaps to 0.25 and the midpoint 0.375 rounds up to 0.5.
// Results are always finite: NaN and both infinities give the minimum, and min equal to max always
// gives 3.
TEST(SliderScale, ClampAndSnap) {
    const kit::SliderScale five{0, 1, 5};
    const kit::SliderScale continuous{0, 1, std::nullopt};
    const kit::SliderScale one{0, 1, 1};     // below 2: continuous
    const kit::SliderScale empty{3, 3, 5};   // no positive step
    struct Case {
        kit::SliderScale scale;
        double in, out;
    };
    const Case cases[] = {
        {five, 0.37, 0.25},   {five, 0.375, 0.5},  {five, -2, 0},       {five, 7, 1},
        {continuous, 0.37, 0.37}, {continuous, -1, 0}, {one, 0.37, 0.37},
        {empty, 3, 3},        {empty, 9, 3},       {empty, -9, 3},
        {five, nan, 0},       {five, inf, 0},      {continuous, -inf, 0}, {empty, nan, 3},
    };
    for (const auto& c : cases) {
        const double got = c.scale.clampAndSnap(c.in);
        EXPECT_TRUE(std::isfinite(got)) << c.in;
        EXPECT_DOUBLE_EQ(got, c.out) << c.in;
    }
}

// A continuous scale steps by 5% of its range; n stops step by range / (n - 1), so 5 stops give
// 0.25 and 2 stops give 1. trackFraction clamps (x - 9) / 142 into [0, 1].
TEST(SliderScale, ArrowStepAndFraction) {
    EXPECT_DOUBLE_EQ((kit::SliderScale{0, 1, std::nullopt}).arrowStep(), 0.05);
    EXPECT_DOUBLE_EQ((kit::SliderScale{0, 1, 2}).arrowStep(), 1);
    EXPECT_DOUBLE_EQ((kit::SliderScale{0, 1, 1}).arrowStep(), 1);  // at least one step
    EXPECT_DOUBLE_EQ((kit::SliderScale{0, 1, 5}).arrowStep(), 0.25);
    EXPECT_DOUBLE_EQ((kit::SliderScale{2, 2, 5}).fraction(2), 0);
    EXPECT_DOUBLE_EQ((kit::SliderScale{0, 4, 5}).fraction(1), 0.25);
    EXPECT_DOUBLE_EQ(kit::trackFraction(-50, 9, 142), 0);
    EXPECT_DOUBLE_EQ(kit::trackFraction(500, 9, 142), 1);
    EXPECT_DOUBLE_EQ(kit::trackFraction(50, 9, 0), 0);  // a track without width
}

// The stops lie at 0, 0.25, 0.5, 0.75 and 1. The ends and the thumb's 0.25 are dropped, leaving 9
// + 0.5·142 = 80 and 9 + 0.75·142 = 115.5, both past the fill.
TEST(SliderScale, StopDotsSkipTheEndsAndTheThumb) {
    const kit::SliderScale five{0, 1, 5};
    const auto dots = kit::stopDots(five, 0.25, 9, 142);
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_DOUBLE_EQ(dots[0].centerX, 9 + 71);
    EXPECT_DOUBLE_EQ(dots[1].centerX, 9 + 106.5);
    EXPECT_FALSE(dots[0].onFill);
    EXPECT_FALSE(dots[1].onFill);

    const auto atEnd = kit::stopDots(five, 1, 9, 142);
    ASSERT_EQ(atEnd.size(), 3u);
    for (const auto& d : atEnd) EXPECT_TRUE(d.onFill);

    EXPECT_TRUE(kit::stopDots({0, 1, 2}, 0.5, 9, 142).empty());
    EXPECT_TRUE(kit::stopDots({0, 1, std::nullopt}, 0.5, 9, 142).empty());
}

// Stepping snaps to the 0.1 grid, so 0.33 goes to 0.4 up and 0.2 down. stepped does not clamp,
// since 0 down gives -0.1, so clamp is a separate call. The tolerance is needed because tenths are
// inexact in binary.
TEST(StepperValue, SteppingLandsOnTheGrid) {
    const kit::StepperLimits limits;  // 0...2 by 0.1
    struct Case {
        double value;
        bool up;
        double expected;
    };
    const Case cases[] = {{1.95, true, 2.0}, {0.33, true, 0.4}, {0.33, false, 0.2}, {0, false, -0.1}, {1.9, true, 2.0}};
    for (const auto& c : cases) {
        const auto next = limits.stepped(c.value, c.up);
        ASSERT_TRUE(next);
        EXPECT_NEAR(*next, c.expected, 1e-12) << c.value;
    }
    EXPECT_DOUBLE_EQ(limits.clamp(2.05), 2);
    EXPECT_DOUBLE_EQ(limits.clamp(-0.1), 0);
    EXPECT_DOUBLE_EQ(limits.clamp(7), 2);
}

// A zero, negative, NaN or infinite increment leaves stepped with no value in either direction.
TEST(StepperValue, NoStepWithoutAPositiveFiniteIncrement) {
    for (double increment : {0.0, -0.1, nan, inf}) {
        kit::StepperLimits limits;
        limits.increment = increment;
        EXPECT_FALSE(limits.stepped(1, true)) << increment;
        EXPECT_FALSE(limits.stepped(1, false)) << increment;
    }
}

// Surrounding spaces and tabs, signs, a leading dot and exponents are accepted. Commas, blanks,
// the words nan and inf, hex floats, trailing text, overflow to 1e999, a lone sign and an inner
// space are all rejected.
TEST(StepperValue, TypedText) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {" 1.5 ", 1.5}, {"\t2\t", 2.0}, {"7", 7.0}, {".5", 0.5}, {"-0.3", -0.3}, {"+1", 1.0}, {"1e-1", 0.1},
        {"1,5", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"-infinity", std::nullopt}, {"0x1p1", std::nullopt}, {"1.5s", std::nullopt},
        {"1e999", std::nullopt}, {"+", std::nullopt}, {"1 5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::parseStepperText(c.text), c.expected) << "'" << c.text << "'";
}

// Negative zero prints as 0, 0.1 * 3 (0.30000000000000004 as a double) prints as 0.3, and whole
// numbers print without decimals.
TEST(StepperValue, DefaultFormat) {
    EXPECT_EQ(kit::defaultStepperFormat(0), "0");
    EXPECT_EQ(kit::defaultStepperFormat(-0.0), "0");
    EXPECT_EQ(kit::defaultStepperFormat(0.1 * 3), "0.3");
    EXPECT_EQ(kit::defaultStepperFormat(2), "2");
    EXPECT_EQ(kit::defaultStepperFormat(1.5), "1.5");
}

// A move to 1 from below counts as completing and staying at 1 does not. The 200-wide sweep runs
// from centre -42 to centre 238 with a 76-wide segment.
TEST(ProgressFraction, ClampsAndIgnoresNonFinite) {
    EXPECT_EQ(kit::clampedProgress(-0.3), 0.0);
    EXPECT_EQ(kit::clampedProgress(1.7), 1.0);
    EXPECT_EQ(kit::clampedProgress(0.42), 0.42);
    EXPECT_FALSE(kit::clampedProgress(nan));
    EXPECT_FALSE(kit::clampedProgress(inf));
    EXPECT_FALSE(kit::clampedProgress(-inf));

    EXPECT_TRUE(kit::completesProgress(0.95, 1));
    EXPECT_FALSE(kit::completesProgress(1, 1));
    EXPECT_TRUE(kit::completesProgress(0.5, 1));
    EXPECT_FALSE(kit::completesProgress(0.2, 0.99));

    const auto sweep = kit::sweepPath(200);
    EXPECT_DOUBLE_EQ(sweep.segmentWidth, 76);
    EXPECT_DOUBLE_EQ(sweep.fromCenterX, -0.21 * 200);
    EXPECT_DOUBLE_EQ(sweep.toCenterX, 1.19 * 200);
}

TEST(NestedScroll, SwipeSplitsBetweenInnerAndOuter) {
    // 10 pt toward the start with 4 pt of room: inner 4, outer 6.
    const auto split = kit::splitSwipe(0, 10, 4);
    EXPECT_TRUE(split.towardStart);
    EXPECT_DOUBLE_EQ(split.inner, 4);
    EXPECT_DOUBLE_EQ(split.outer, 6);
    // At the top already: everything goes to the outer view.
    EXPECT_DOUBLE_EQ(kit::splitSwipe(0, 10, 0).outer, 10);
    // Mostly sideways: the outer view never moves.
    EXPECT_DOUBLE_EQ(kit::splitSwipe(10, 10, 0).outer, 0);
    // |dx| 12 beats |dy| 5 here, and the 10/10 tie above also counts as sideways, whatever the
    // sign of dx.
    EXPECT_DOUBLE_EQ(kit::splitSwipe(-12, 5, 0).outer, 0);
    // Toward the end with plenty of room: all inner.
    const auto down = kit::splitSwipe(0, -10, 50);
    EXPECT_FALSE(down.towardStart);
    EXPECT_DOUBLE_EQ(down.inner, 10);
    EXPECT_DOUBLE_EQ(down.outer, 0);
}

// With content 100 in a view of 60 at offset 4, the room is 4 toward the start and 36 toward the
// end. The scrolled results clamp to 0 and 40, and a sideways scroll of 20 from offset 50 lands at
// 30.
TEST(NestedScroll, RoomAndClampedOffsets) {
    const kit::ScrollAxis axis{100, 60, 4};
    EXPECT_DOUBLE_EQ(axis.maxOffset(), 40);
    EXPECT_DOUBLE_EQ(axis.room(true), 4);
    EXPECT_DOUBLE_EQ(axis.room(false), 36);
    EXPECT_DOUBLE_EQ(axis.scrolled(10, true), 0);
    EXPECT_DOUBLE_EQ(axis.scrolled(100, false), 40);
    EXPECT_DOUBLE_EQ((kit::ScrollAxis{30, 60, 0}).room(false), 0);  // content shorter than the view
    EXPECT_DOUBLE_EQ((kit::ScrollAxis{300, 100, 50}).scrolledSideways(20), 30);
    EXPECT_DOUBLE_EQ((kit::ScrollAxis{100.4, 100, 0}).scrolledSideways(-20), 0);  // barely overflows
}

}  // namespace
