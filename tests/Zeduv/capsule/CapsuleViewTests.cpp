// The capsule view: its size and frames, the open and close morphs, the orientation slide.
#include "CapsuleFixture.h"

#include "Zeduv/Overlay/CapsuleView.h"

#include <QImage>

using namespace zeduv;
using namespace capsuletest;
using Orientation = CapsuleView::Orientation;

namespace {

std::vector<CapsuleView::Item> fiveItems() {
    std::vector<CapsuleView::Item> items;
    const QuickAccessFanAction actions[] = {QuickAccessFanAction::style, QuickAccessFanAction::settings,
                                            QuickAccessFanAction::addWord, QuickAccessFanAction::changeModel,
                                            QuickAccessFanAction::language};
    for (auto a : actions) items.push_back({a, VLIcon::Name::capsuleSettings, "Title", [] {}, std::nullopt, std::nullopt, nullptr});
    return items;
}

class CapsuleViewTest : public CapsuleTest {
protected:
    CapsuleView view{fiveItems()};
    // Returns each button's x in the order view.buttons() gives them, so a mirrored layout shows
    // up as a descending list.
    std::vector<int> buttonXs() const {
        std::vector<int> xs;
        for (auto* b : view.buttons()) xs.push_back(b->x());
        return xs;
    }
};

TEST_F(CapsuleViewTest, FiveItemsMakeA234By48PillAndTheDiscOnTheRightMirrorsEveryFrame) {
    // With five 30-wide buttons on a 34-point step from x 58, the last button ends at 194 + 30 =
    // 224. A 10-point end margin gives the width 234. The disc sits 5 in from the left and the
    // divider at 50.
    EXPECT_EQ(view.size(), QSize(234, 48));
    EXPECT_EQ(view.diskFrame(), QRect(5, 5, 38, 38));
    EXPECT_EQ(view.dividerFrame(), QRect(50, 13, 1, 22));
    EXPECT_EQ(buttonXs(), (std::vector<int>{58, 92, 126, 160, 194}));
    EXPECT_EQ(view.buttons()[0]->geometry(), QRect(58, 9, 30, 30));

    // Mirroring measures every frame from the right edge: disc 234 − 5 − 38 = 191, divider 234 −
    // 50 − 1 = 183, first button 234 − 58 − 30 = 146, last button 234 − 194 − 30 = 10.
    view.layoutElements(Orientation::diskRight);
    EXPECT_EQ(view.diskFrame(), QRect(191, 5, 38, 38));
    EXPECT_EQ(view.dividerFrame(), QRect(183, 13, 1, 22));
    EXPECT_EQ(buttonXs(), (std::vector<int>{146, 112, 78, 44, 10}));
    // The collapsed circle is concentric with the disc at 234 − 24.
    EXPECT_EQ(view.collapsedCircle(0).rect, QRectF(191, 5, 38, 38));
    // Circle 1 is circle 0 inset by one point on each side.
    EXPECT_EQ(view.collapsedCircle(1).rect, QRectF(192, 6, 36, 36));

    // A wider capsule keeps everything at its distance from the right edge.
    view.show();
    view.resize(254, 48);
    // Twenty extra points shift every right-measured frame by 20: the disc moves from 191 to 211
    // and the last button from 10 to 30.
    EXPECT_EQ(view.diskFrame(), QRect(211, 5, 38, 38));
    EXPECT_EQ(buttonXs().back(), 30);
}

TEST_F(CapsuleViewTest, OpeningGrowsTheCircleIntoThePillAndFadesButtonsInOneAfterAnother) {
    // Starting collapsed, the mask is the disc's own 38-point circle and the shadow is off.
    view.enterCollapsedState();
    EXPECT_EQ(view.maskOutline().rect, QRectF(5, 5, 38, 38));
    EXPECT_DOUBLE_EQ(view.shadowOpacity(), 0);
    view.animateMorphOpen();
    // At 99 ms the first button is still fully transparent; the next 21 ms cross its start.
    driver.advance(99);
    EXPECT_DOUBLE_EQ(view.buttons()[0]->alpha(), 0);
    driver.advance(21);  // 0.12 s: the first button fades, the second waits for 0.14 s
    EXPECT_GT(view.buttons()[0]->alpha(), 0);
    EXPECT_DOUBLE_EQ(view.buttons()[1]->alpha(), 0);
    // At 520 ms in total, every part of the open sits at its open value: mask, border, shadow,
    // buttons and divider.
    driver.advance(400);
    EXPECT_EQ(view.maskOutline(), view.pillOutline());
    EXPECT_EQ(view.borderShape(), view.borderOutline());
    EXPECT_DOUBLE_EQ(view.shadowOpacity(), CapsuleView::openShadowOpacity);
    for (auto* b : view.buttons()) EXPECT_DOUBLE_EQ(b->alpha(), 1);
    EXPECT_DOUBLE_EQ(view.dividerAlpha(), 1);
}

TEST_F(CapsuleViewTest, ADismissDuringTheOpeningStartsFromTheOutlineOnScreen) {
    view.enterCollapsedState();
    view.animateMorphOpen();
    // At 40 ms into the open, the mask is partway, strictly between the 38-point circle and the
    // 234-point pill.
    driver.advance(40);
    const QRectF midway = view.maskOutline().rect;
    ASSERT_GT(midway.width(), 38);
    ASSERT_LT(midway.width(), 234);
    int completions = 0;
    view.animateMorphDismiss(0.65, [&] { ++completions; });
    driver.advance(1);
    // One millisecond after the dismiss, the width is within 2 points of where the open left it.
    // The close starts from the outline on screen instead of jumping to the pill.
    EXPECT_NEAR(view.maskOutline().rect.width(), midway.width(), 2);
    EXPECT_LT(view.shadowOpacity(), CapsuleView::openShadowOpacity);
    driver.advance(100);
    // The buttons still waiting to fade in stay out.
    for (auto* b : view.buttons()) EXPECT_DOUBLE_EQ(b->alpha(), 0);
    // The close is still running at 101 ms and has ended by 201 ms. It calls the completion
    // exactly once, puts the mask back on circle 0 and leaves the view at the requested alpha of
    // 0.65.
    EXPECT_EQ(completions, 0);
    driver.advance(100);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(view.maskOutline(), view.collapsedCircle(0));
    EXPECT_DOUBLE_EQ(view.viewAlpha(), 0.65);
}

TEST_F(CapsuleViewTest, UnderReduceMotionOpeningIsImmediateAndClosingCompletesAtOnce) {
    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    // With ZEDUV_REDUCE_MOTION set, the open lands on its final state with no time advanced.
    view.enterCollapsedState();
    view.animateMorphOpen();
    EXPECT_EQ(view.maskOutline(), view.pillOutline());
    EXPECT_DOUBLE_EQ(view.shadowOpacity(), CapsuleView::openShadowOpacity);
    for (auto* b : view.buttons()) EXPECT_DOUBLE_EQ(b->alpha(), 1);
    bool completed = false;
    // The completion runs synchronously, and the final alpha of 1 leaves viewAlpha at 1.
    view.animateMorphDismiss(1, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_DOUBLE_EQ(view.viewAlpha(), 1);  // no fade
}

TEST_F(CapsuleViewTest, TheSameOrientationChangesNothingAndAFlipSlidesTheButtons) {
    const auto before = buttonXs();
    // The view starts diskLeft, so asking for diskLeft again starts no "slide" animation and
    // leaves the buttons where they are.
    view.setOrientation(Orientation::diskLeft, true);
    EXPECT_FALSE(view.animations().isAnimating("slide"));
    EXPECT_EQ(buttonXs(), before);

    view.setOrientation(Orientation::diskRight, true);
    EXPECT_EQ(view.diskFrame(), QRect(191, 5, 38, 38));  // at once
    // The disc has jumped to its mirrored frame while the buttons slide. At 100 ms the first
    // button lies between its old 58 and its new 146, and by 220 ms every button and the divider
    // have reached the mirrored layout.
    driver.advance(100);
    const int midway = view.buttons()[0]->x();
    EXPECT_GT(midway, 58);
    EXPECT_LT(midway, 146);
    driver.advance(120);
    EXPECT_EQ(buttonXs(), (std::vector<int>{146, 112, 78, 44, 10}));
    EXPECT_EQ(view.dividerFrame(), QRect(183, 13, 1, 22));
}

TEST_F(CapsuleViewTest, TheBackgroundsBrightCentreLiesAtATenthOfTheWidth) {
    // The image is rendered at twice the point size: 468 × 96 for 234 × 48.
    const QImage image = CapsuleView::makeGradientImage({234, 48});
    ASSERT_EQ(image.size(), QSize(468, 96));
    // Column 47 of 468 is about a tenth of the width, taken on the middle row 48. It must be
    // brighter than the far-right column 467.
    const QColor centre = image.pixelColor(47, 48);
    const QColor end = image.pixelColor(467, 48);
    EXPECT_NEAR(centre.red(), 0x3a, 2);
    EXPECT_GT(centre.lightness(), end.lightness());
    // A zero width yields a null image rather than an empty gradient.
    EXPECT_TRUE(CapsuleView::makeGradientImage({0, 48}).isNull());
}

}  // namespace
