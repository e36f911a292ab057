// One capsule button: clicks, holds and right clicks, its fill, its face and its label.
#include "CapsuleFixture.h"

#include "Zeduv/Overlay/CapsuleIconButton.h"

using namespace zeduv;
using namespace capsuletest;

namespace {

class ButtonTest : public CapsuleTest {
protected:
    ButtonTest() {
        button = std::make_unique<CapsuleIconButton>(QuickAccessFanAction::addWord, VLIcon::Name::capsuleAdd, "Add word",
                                                     [this] { ++primary; });
        button->secondaryAction = [this] { ++secondary; };
        button->show();
    }
    std::unique_ptr<CapsuleIconButton> button;
    int primary = 0;
    int secondary = 0;
};

// The hold fires at exactly 400 ms: after 399 ms the secondary count is still 0, and the next
// millisecond runs it once. The release that ends a hold runs nothing. A later press held only 100
// ms counts as a click and runs the primary.
TEST_F(ButtonTest, AHoldRunsTheSecondaryOnceAndItsReleaseNothingTheNextClickThePrimary) {
    press(button.get());
    driver.advance(399);
    EXPECT_EQ(secondary, 0);
    driver.advance(1);
    EXPECT_EQ(secondary, 1);
    release(button.get());
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(secondary, 1);

    press(button.get());
    driver.advance(100);
    release(button.get());
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 1);
}

TEST_F(ButtonTest, LeavingBeforeTheHoldCancelsItAndOnlyAReleaseInsideClicks) {
    enter(button.get());
    press(button.get());
    driver.advance(200);
    // Moving to (40, 15) counts as leaving. Hover and the pending hold both clear, so the 500 ms
    // that follow run no secondary, and the release outside runs no primary.
    moveTo(button.get(), {40, 15});  // out, the button still held
    EXPECT_FALSE(button->isHovered());
    EXPECT_FALSE(button->holdPending());
    driver.advance(500);
    release(button.get(), {40, 15});
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(secondary, 0);

    press(button.get());
    driver.advance(200);
    moveTo(button.get(), {40, 15});
    // Coming back inside before the release makes it a click again. The hold cancelled on the way
    // out does not return, so the secondary stays at 0.
    moveTo(button.get(), {15, 15});  // and back in
    release(button.get());
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 0);
}

TEST_F(ButtonTest, ARightClickRunsTheSecondaryWhenReleasedInside) {
    press(button.get(), {15, 15}, Qt::RightButton);
    release(button.get(), {15, 15}, Qt::RightButton);
    EXPECT_EQ(secondary, 1);
    press(button.get(), {15, 15}, Qt::RightButton);
    // A right release at (45, 15), outside the button, runs nothing, so the secondary stays at 1.
    release(button.get(), {45, 15}, Qt::RightButton);
    EXPECT_EQ(secondary, 1);
    EXPECT_EQ(primary, 0);

    // Without a secondary action a press schedules nothing and a right click does nothing.
    button->secondaryAction = nullptr;
    // With no secondary action, the press schedules no hold, so 500 ms of holding still ends in a
    // plain click (primary becomes 1). The right click that follows leaves the secondary at 1.
    press(button.get());
    EXPECT_FALSE(button->holdPending());
    driver.advance(500);
    release(button.get());
    press(button.get(), {15, 15}, Qt::RightButton);
    release(button.get(), {15, 15}, Qt::RightButton);
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 1);
}

// A two-letter code is drawn at 12.5 px and a three-letter code at 10.5 px. Switching the content
// to a glyph turns showsCode off.
TEST_F(ButtonTest, CodesOfTwoLettersAreLargerThanLongerOnes) {
    const struct {
        std::string code;
        double size;
    } cases[] = {{"EN", 12.5}, {"DE", 12.5}, {"ABC", 10.5}, {"HAW", 10.5}};
    for (const auto& c : cases) {
        button->setContent(CapsuleIconButton::Content::code(c.code));
        EXPECT_DOUBLE_EQ(VLFont::pixelSize(button->codeFont()), c.size) << c.code;
        EXPECT_TRUE(button->showsCode());
    }
    button->setContent(CapsuleIconButton::Content::glyphOf(VLIcon::Name::capsuleLanguage));
    EXPECT_FALSE(button->showsCode());
}

// Title "A" with detail "B" gives "A, B". A missing detail and an empty detail both give only the
// title. The widget's accessible name always matches accessibilityText.
TEST_F(ButtonTest, TheAccessibilityTextJoinsTitleAndDetail) {
    const struct {
        std::optional<std::string> detail;
        std::string text;
    } cases[] = {{"B", "A, B"}, {std::nullopt, "A"}, {"", "A"}};
    for (const auto& c : cases) {
        button->setTooltip("A");
        button->setTooltipDetail(c.detail);
        EXPECT_EQ(button->accessibilityText(), c.text);
        EXPECT_EQ(button->accessibleName().toStdString(), c.text);
    }
}

// Hovering fills the button to opacity 1 within 200 ms and uses the hover glyph colour. Pinning
// keeps both after the pointer leaves. Unpinning switches the glyph colour at once, while the fill
// fades: partway at 60 ms and gone by 140 ms.
TEST_F(ButtonTest, APinnedButtonStaysFilledAndUnpinningFadesTheFillOut) {
    enter(button.get());
    driver.advance(200);
    EXPECT_DOUBLE_EQ(button->fillOpacity(), 1);
    EXPECT_EQ(button->glyphColor(), CapsuleIconButton::glyphHover());
    button->setPinned(true);
    leave(button.get());
    driver.advance(200);
    EXPECT_DOUBLE_EQ(button->fillOpacity(), 1);
    EXPECT_EQ(button->glyphColor(), CapsuleIconButton::glyphHover());

    button->setPinned(false);
    EXPECT_EQ(button->glyphColor(), CapsuleIconButton::glyphDefault());
    driver.advance(60);
    EXPECT_GT(button->fillOpacity(), 0);
    EXPECT_LT(button->fillOpacity(), 1);
    driver.advance(80);
    EXPECT_DOUBLE_EQ(button->fillOpacity(), 0);

    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    // With ZEDUV_REDUCE_MOTION set to 1, entering fills the button with no time advanced. The
    // fixture's destructor sets the variable back to 0 for the next test.
    enter(button.get());
    EXPECT_DOUBLE_EQ(button->fillOpacity(), 1);  // at once
}

TEST_F(ButtonTest, ANewCodeRisesFadesInAndFlashesUnlessMotionIsReduced) {
    // An animated code starts 2 raised and fully transparent, then settles by 90 ms. The flash
    // layer exists at first and is removed by 140 ms.
    button->setContent(CapsuleIconButton::Content::code("EN"), true);
    EXPECT_DOUBLE_EQ(button->codeRise(), 2);
    EXPECT_DOUBLE_EQ(button->codeOpacity(), 0);
    ASSERT_TRUE(button->flashOpacity());
    driver.advance(90);
    EXPECT_DOUBLE_EQ(button->codeRise(), 0);
    EXPECT_DOUBLE_EQ(button->codeOpacity(), 1);
    driver.advance(50);
    EXPECT_FALSE(button->flashOpacity());  // taken away after 0.14 s

    // The same code again still plays; a glyph plays nothing.
    button->setContent(CapsuleIconButton::Content::code("EN"), true);
    EXPECT_TRUE(button->flashOpacity());
    driver.advance(200);
    button->setContent(CapsuleIconButton::Content::glyphOf(VLIcon::Name::capsuleLanguage), true);
    EXPECT_FALSE(button->flashOpacity());
    EXPECT_FALSE(button->animations().isAnimating("codeRise"));

    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    // With reduced motion, an animated setContent puts the code straight at rest, with no flash.
    button->setContent(CapsuleIconButton::Content::code("DE"), true);
    EXPECT_FALSE(button->flashOpacity());
    EXPECT_DOUBLE_EQ(button->codeRise(), 0);
    EXPECT_DOUBLE_EQ(button->codeOpacity(), 1);
}

}  // namespace
