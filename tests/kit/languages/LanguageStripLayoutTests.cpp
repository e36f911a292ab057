// The cycle strip's geometry and ordering rules without widgets.
#include <gtest/gtest.h>

#include "kit/LanguageStripLayout.h"

using namespace kit;
using L = LanguageStripLayout;
using Strings = std::vector<std::string>;

namespace {

// Chips 80 wide with 12 × 14 arrows: each takes 80 + 6 + 12 + 6 = 104 of a row.
std::vector<L::Item> chips(std::size_t n) { return std::vector<L::Item>(n, L::Item{80, {12, 14}}); }

}  // namespace

TEST(LanguageStripLayoutTest, EmptyStripHasNoCaptionAndAClearBorder) {
    EXPECT_EQ(L::captionIndex({}, std::nullopt), std::nullopt);
    EXPECT_EQ(L::border(true, false), L::Border::clear);
    EXPECT_EQ(L::border(false, false), L::Border::on);
    EXPECT_EQ(L::border(true, true), L::Border::notice);
    EXPECT_EQ(L::noticeBorderRgb, 0x5ea8ffu);
    EXPECT_DOUBLE_EQ(L::noticeBorderAlpha, 0.35);
    EXPECT_EQ(L::rowsNeeded({}, 300), 1);
    EXPECT_EQ(L::rowsNeeded(chips(5), 0), 1);
}

TEST(LanguageStripLayoutTest, OneChipWithTheInvitationAfterItsReturnArrow) {
    const auto p = L::place(chips(1), 120.0, 400);
    EXPECT_EQ(L::separator(0, 1), "↩");
    ASSERT_EQ(p.chips.size(), 1u);
    EXPECT_EQ(p.chips[0], (L::Rect{0, 0, 80, 26}));
    EXPECT_EQ(p.separators[0], (L::Rect{86, 6, 12, 14}));
    ASSERT_TRUE(p.invitation);
    EXPECT_EQ(*p.invitation, (L::Rect{104, 0, 120, 26}));
    EXPECT_DOUBLE_EQ(p.hostHeight, 26);
    EXPECT_EQ(p.host, (L::Rect{0, 0, 400, 26}));
}

TEST(LanguageStripLayoutTest, ArrowsBetweenChipsAndTheReturnAfterTheLast) {
    EXPECT_EQ((Strings{L::separator(0, 3), L::separator(1, 3), L::separator(2, 3)}), (Strings{"→", "→", "↩"}));
}

TEST(LanguageStripLayoutTest, RowsWrapUpToTwoThenOneScrollingRow) {
    // 300 wide: three chips per row.
    const auto one = L::place(chips(3), std::nullopt, 300);
    EXPECT_EQ(one.rows, 1);
    EXPECT_DOUBLE_EQ(one.hostHeight, 26);

    const auto two = L::place(chips(5), std::nullopt, 300);
    EXPECT_EQ(two.rows, 2);
    EXPECT_FALSE(two.scrolls);
    EXPECT_EQ(two.chips[3], (L::Rect{0, 32, 80, 26}));
    EXPECT_EQ(two.chips[4], (L::Rect{104, 32, 80, 26}));
    EXPECT_DOUBLE_EQ(two.hostHeight, 58);
    EXPECT_EQ(two.host, (L::Rect{0, 0, 300, 58}));

    const auto many = L::place(chips(8), std::nullopt, 300);
    EXPECT_EQ(many.rows, 3);
    EXPECT_TRUE(many.scrolls);
    for (const auto& r : many.chips) EXPECT_DOUBLE_EQ(r.y, 0);
    EXPECT_EQ(many.chips[7].x, 7 * 104);
    EXPECT_DOUBLE_EQ(many.hostHeight, 26);
    EXPECT_EQ(many.host, (L::Rect{0, 0, 8 * 104, 26}));
}

TEST(LanguageStripLayoutTest, RowsNeededCountsArrowsAndGapsButWrapsOnTheChipWidth) {
    // A row sum of 104 per chip; the third chip starts at 208 and needs 80 more.
    EXPECT_EQ(L::rowsNeeded(chips(3), 288), 1);
    EXPECT_EQ(L::rowsNeeded(chips(3), 287), 2);
    // A chip wider than the wrap width still takes a row of its own.
    EXPECT_EQ(L::rowsNeeded({{500, {12, 14}}, {500, {12, 14}}}, 300), 2);
}

TEST(LanguageStripLayoutTest, HighlightFollowsTheActiveCodeOrTheFirstChip) {
    EXPECT_EQ(L::highlights({"en", "de"}, "de"), (std::vector<bool>{false, true}));
    EXPECT_EQ(L::highlights({"en", "de"}, std::nullopt), (std::vector<bool>{true, false}));
    EXPECT_EQ(L::highlights({"en", "de"}, "fr"), (std::vector<bool>{false, false}));
    EXPECT_EQ(L::captionIndex({"en", "de"}, "de"), 1u);
    EXPECT_EQ(L::captionIndex({"en", "de"}, "fr"), 0u);
}

TEST(LanguageStripLayoutTest, ClicksWithinFourPointsOfTheCrossRemove) {
    const L::Rect cross{60, 6, 10, 14};
    EXPECT_TRUE(L::hitsRemove({65, 13}, cross));
    EXPECT_TRUE(L::hitsRemove({56, 2}, cross));
    EXPECT_TRUE(L::hitsRemove({74, 24}, cross));
    EXPECT_FALSE(L::hitsRemove({55.5, 13}, cross));
    EXPECT_FALSE(L::hitsRemove({20, 13}, cross));
}

TEST(LanguageStripLayoutTest, DropPositionAndTheNewOrder) {
    // Chips a, b, c on one row at x centres 40, 144, 248; c dragged left of a.
    const std::vector<L::Point> ab = {{40, 13}, {144, 13}};
    EXPECT_EQ(L::insertionIndex({10, 20}, ab), 0u);
    EXPECT_EQ(L::reordered({"a", "b", "c"}, "c", {10, 20}, ab), (Strings{"c", "a", "b"}));
    // Dropped where it was: no new order.
    EXPECT_EQ(L::reordered({"a", "b", "c"}, "c", {248, 13}, ab), std::nullopt);
    // A chip on an earlier row comes first even when it lies to the right.
    EXPECT_EQ(L::insertionIndex({10, 45}, {{300, 13}, {40, 45}}), 1u);
    // More than 13 pt below counts as another row.
    EXPECT_EQ(L::insertionIndex({100, 13}, {{40, 27}}), 0u);
    EXPECT_EQ(L::insertionIndex({100, 13}, {{40, 26}}), 1u);
    EXPECT_EQ(L::reordered({"a", "b"}, "zz", {0, 0}, {}), std::nullopt);
}
