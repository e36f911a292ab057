/*
 * Checks the pure rules behind the history strip with fixed inputs and exact expected values, with
 * no widgets: placement on the pointer's screen, card and new-folder hues, chip width and tooltip
 * cutoff, reorder targets, folder-name limits, the trash badge text and selection steps.
 */
#include "kit/HistoryStripRules.h"

#include <gtest/gtest.h>

using namespace kit::HistoryStripRules;

// Each Screen is a frame rect then an available rect. On the 1280×800 screen the strip is 1232×326
// at (24, 450): 24 + 1232 + 24 = 1280, and 800 − 24 − 326 = 450. On the 1024×768 screen: width
// 1024 − 48 = 976, x 1280 + 24 = 1304, y 768 − 24 − 326 = 418.
TEST(StripRules, PlacementFollowsThePointersScreen) {
    const std::vector<Screen> screens{{{0, 0, 1280, 800}, {0, 0, 1280, 800}},
                                      {{1280, 0, 1024, 768}, {1280, 0, 1024, 768}}};
    EXPECT_EQ(placement(screens, 1500, 300), (Rect{1304, 418, 976, 326}));
    EXPECT_EQ(placement(screens, 10, 10), (Rect{24, 450, 1232, 326}));
    // Pointer on no screen: the primary one, else the first.
    EXPECT_EQ(placement(screens, -50, -50, 1), (Rect{1304, 418, 976, 326}));
    EXPECT_EQ(placement(screens, -50, -50), (Rect{24, 450, 1232, 326}));
    // With no screens the result is empty.
    EXPECT_FALSE(placement({}, 0, 0));
    // A bottom panel: the strip sits above it (available area, not the frame).
    const std::vector<Screen> panel{{{0, 0, 1280, 800}, {0, 0, 1280, 760}}};
    // The available height 760 sets the bottom: 760 − 24 − 326 = 410.
    EXPECT_EQ(placement(panel, 5, 790), (Rect{24, 410, 1232, 326}));
}

TEST(StripRules, CardHues) {
    // A hue of −2 makes the result come from the id: these ids give 180 and 270, and upper and
    // lower case ids give the same 270. A given hue such as 152 passes through, no hue gives −1,
    // and an empty id gives 0.
    EXPECT_EQ(cardHue("010203AA-0000-4000-8000-000000000000", -2.0), 180);
    EXPECT_EQ(cardHue("FFFFFFAA-0000-4000-8000-000000000000", -2.0), 270);
    EXPECT_EQ(cardHue("ffffffaa-0000-4000-8000-000000000000", -2.0), 270);
    EXPECT_EQ(cardHue("010203AA-0000-4000-8000-000000000000", 152.0), 152);
    EXPECT_EQ(cardHue("010203AA-0000-4000-8000-000000000000", std::nullopt), -1);
    EXPECT_EQ(cardHue("", -2.0), 0);
}

TEST(StripRules, ChipWidthAndTooltip) {
    struct Case {
        double text, width;
        bool tooltip;
    } cases[] = {{10, 42, false}, {107.2, 140, false}, {108, 140, false}, {108.01, 140, true}, {300, 140, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(chipWidth(c.text), c.width) << c.text;
        EXPECT_EQ(chipNeedsTooltip(c.text), c.tooltip) << c.text;
    }
}

TEST(StripRules, ReorderTargets) {
    // Chips A–D; dragging A (0) or D (3).
    struct Case {
        std::size_t source;
        std::ptrdiff_t proposed;
        std::size_t target;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 4, 3}, {0, 9, 3}, {0, -3, 0},
                 {3, 0, 0}, {3, 3, 3}, {3, 4, 3}, {1, 3, 2}};
    for (const auto& c : cases) EXPECT_EQ(reorderTarget(c.source, c.proposed, 4), c.target) << c.source << " " << c.proposed;
    EXPECT_EQ(clampProposed(9, 4), 4u);
}

TEST(StripRules, NewFolderHues) {
    // The leading −1 is present in every call and takes no palette slot: the first hue given is
    // 263.
    std::vector<double> hues{-1};
    const std::vector<double> expected{263, 217, 152, 350, 38, 239, 327, 189};
    for (double e : expected) {
        const double h = nextHueForNewFolder(hues);
        EXPECT_EQ(h, e);
        hues.push_back(h);
    }
    // Nine folders, all used: palette[9 mod 8].
    EXPECT_EQ(nextHueForNewFolder(hues), 217);
    // 263 recoloured to 0 comes free again; rounding counts 262.6 as 263.
    std::vector<double> recoloured{-1, 0, 217};
    EXPECT_EQ(nextHueForNewFolder(recoloured), 263);
    EXPECT_EQ(nextHueForNewFolder({-1, 262.6}), 217);
}

// Leading and trailing whitespace is trimmed, an all-blank name becomes empty, and longer names
// are cut to 40.
TEST(StripRules, FolderNameLimit) {
    EXPECT_EQ(limitFolderName("  Work \n"), "Work");
    EXPECT_EQ(limitFolderName(" \t\n "), "");
    EXPECT_EQ(limitFolderName(std::string(45, 'x')), std::string(40, 'x'));
    // Grapheme clusters count as one; a blank after the cut stays.
    std::string flags;
    for (int i = 0; i < 41; ++i) flags += "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // DE flag
    // Each flag is 8 bytes but one cluster, so 41 flags are cut to 40 flags, 320 bytes.
    EXPECT_EQ(limitFolderName(flags).size(), 40u * 8);
    // 39 letters plus " b" is 41 characters; the cut keeps the first 40, ending in the blank, and
    // that blank is not trimmed.
    EXPECT_EQ(limitFolderName(std::string(39, 'a') + " b"), std::string(39, 'a') + " ");
}

TEST(StripRules, TrashBadgeAndSelectionSteps) {
    EXPECT_EQ(trashBadgeText(0), "");
    EXPECT_EQ(trashBadgeText(1), "1");
    EXPECT_EQ(trashBadgeText(99), "99");
    EXPECT_EQ(trashBadgeText(100), "99+");
    EXPECT_EQ(trashBadgeText(1000), "99+");
    // Moving with no selection starts at 0 in either direction; stepping past either end gives no
    // target, never a wrap; an empty list gives none.
    EXPECT_EQ(moveTarget(std::nullopt, 1, 3), 0u);
    EXPECT_EQ(moveTarget(std::nullopt, -1, 3), 0u);
    EXPECT_EQ(moveTarget(2, 1, 3), std::nullopt);
    EXPECT_EQ(moveTarget(0, -1, 3), std::nullopt);
    EXPECT_EQ(moveTarget(1, 1, 3), 2u);
    EXPECT_EQ(moveTarget(std::nullopt, 1, 0), std::nullopt);
    // A selection past the end after a removal moves to the last index (2 with 2 left gives 1);
    // with nothing left there is no selection.
    EXPECT_EQ(selectionAfterRemoval(0, 2), 0u);
    EXPECT_EQ(selectionAfterRemoval(2, 2), 1u);
    EXPECT_EQ(selectionAfterRemoval(0, 0), std::nullopt);
}
