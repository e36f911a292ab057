// The kit's button and its two spinners: sizes from the measured title, the hover, press and
// click rules, the looks that depend on state, and the spinners' keyed animations.
#include "ControlsTestSupport.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLCometSpinner.h"
#include "Zeduv/Interface/VLSpinnerRing.h"
#include "support/AnimationDriver.h"

#include <QAccessible>
#include <QEnterEvent>

using namespace zeduv;
using controlstest::ControlsTest;
using controlstest::MotionScope;

namespace {

// Sends the enter event directly at local point (5, 5) with its matching global point, so hovering
// does not depend on where the real cursor is.
void hover(QWidget* w) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &enter);
}

// A bare Leave event is all the button needs in order to drop its hover state.
void unhover(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

class ButtonTest : public ControlsTest {};

TEST_F(ButtonTest, SizeFollowsTheMeasuredTitleAndWorkingAddsTheSpinner) {
    for (auto size : {VLButton::Size::hero, VLButton::Size::regular, VLButton::Size::medium, VLButton::Size::compact}) {
        VLButton button("Continue", VLButton::Style::primary, size);
        const QSizeF title = button.titleSize();
        const auto expected = kit::buttonIntrinsicSize(size, title.width(), title.height(), false);
        EXPECT_EQ(button.sizeHint(), QSize(int(expected.width), int(expected.height)));
        button.setWorking(true);
        // Working adds 19 to the width, the room for the 11 px spinner and the space beside it.
        EXPECT_EQ(button.sizeHint().width(), int(expected.width) + 19);
    }
    VLButton link("Back", VLButton::Style::link, VLButton::Size::regular);
    link.setArrow(VLButton::Arrow::leading);
    // A plain link with the same title gives the bare width; the link with an arrow measures wider
    // because the arrow counts as part of the title.
    const double bare = VLButton("Back", VLButton::Style::link, VLButton::Size::regular).titleSize().width();
    EXPECT_GT(link.titleSize().width(), bare);  // the arrow is measured too
}

// The radius is half the height, capped at 99: 32 high gives 16, 300 high gives 150, capped to 99;
// an override wins at any size.
TEST_F(ButtonTest, CornerRadiusIsHalfTheHeightUpTo99UnlessOverridden) {
    VLButton button("Go", VLButton::Style::secondary, VLButton::Size::regular);
    button.resize(80, 32);
    EXPECT_DOUBLE_EQ(button.cornerRadius(), 16);
    button.resize(400, 300);
    EXPECT_DOUBLE_EQ(button.cornerRadius(), 99);
    button.setCornerRadiusOverride(7.0);
    EXPECT_DOUBLE_EQ(button.cornerRadius(), 7);
    button.resize(80, 32);
    EXPECT_DOUBLE_EQ(button.cornerRadius(), 7);
}

// Dragging out clears pressed and dragging back in restores it; only a release inside fires, and
// it fires both onClick and the clicked signal once.
TEST_F(ButtonTest, PressDragOutAndBackIn) {
    auto* button = place(new VLButton("Save", VLButton::Style::primary, VLButton::Size::regular));
    int clicks = 0;
    int emitted = 0;
    button->onClick = [&] { ++clicks; };
    QObject::connect(button, &VLButton::clicked, [&] { ++emitted; });
    const QPoint inside = button->rect().center();
    const QPoint outside = inside + QPoint(button->width(), 0);

    // Press, drag out, release outside: no click.
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(button->isPressed());
    QTest::mouseMove(button, outside);
    EXPECT_FALSE(button->isPressed());
    QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
    EXPECT_EQ(clicks, 0);

    // Press, drag out and back in: pressed again; release inside clicks once.
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    QTest::mouseMove(button, outside);
    QTest::mouseMove(button, inside);
    EXPECT_TRUE(button->isPressed());
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(emitted, 1);
}

TEST_F(ButtonTest, DisabledOrWorkingButtonsIgnoreHoverPressAndClick) {
    auto* button = place(new VLButton("Save", VLButton::Style::primary, VLButton::Size::regular));
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    const QPoint inside = button->rect().center();
    // Variant 0 is disabled and not working, variant 1 is enabled but working; neither may hover,
    // press or click.
    for (int variant = 0; variant < 2; ++variant) {
        button->setEnabled(variant != 0);
        button->setWorking(variant != 0);
        hover(button);
        EXPECT_FALSE(button->isHovering());
        QTest::mousePress(button, Qt::LeftButton, {}, inside);
        EXPECT_FALSE(button->isPressed());
        QTest::mouseRelease(button, Qt::LeftButton, {}, inside);
        EXPECT_EQ(clicks, 0);
    }
    // Leaving clears both flags whatever the state.
    button->setEnabled(true);
    button->setWorking(false);
    hover(button);
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    ASSERT_TRUE(button->isHovering() && button->isPressed());
    // A Leave clears both hover and pressed, so a press dragged off in this way ends without a
    // click.
    unhover(button);
    EXPECT_FALSE(button->isHovering());
    EXPECT_FALSE(button->isPressed());
}

TEST_F(ButtonTest, OverridesAndTheAccentGlow) {
    VLButton button("Save", VLButton::Style::primary, VLButton::Size::regular);
    // In dark appearance the primary glow goes from radius 7 at opacity 0.35 at rest to 9 at
    // opacity 0.5 on hover.
    Appearance::setChoice(&button, Appearance::Choice::dark);
    EXPECT_EQ(button.glow().radius, 7);
    EXPECT_DOUBLE_EQ(button.glow().opacity, 0.35);
    hover(&button);
    EXPECT_EQ(button.glow().radius, 9);
    EXPECT_DOUBLE_EQ(button.glow().opacity, 0.5);
    EXPECT_EQ(*button.fillColor(), hexColor("#b98aff"));
    unhover(&button);

    // A fill override replaces the fill and drops the glow …
    button.setFillOverride(vlDynamic(hexColor("#123456"), hexColor("#654321")));
    EXPECT_EQ(*button.fillColor(), hexColor("#123456"));
    EXPECT_EQ(button.glow().opacity, 0);
    // … but a disabled button shows the standard disabled fill and title.
    button.setTitleColorOverride(VLColor::textSecondary());
    EXPECT_EQ(button.titleColor(), VLColor::textSecondary().dark());
    // Being disabled overrides both the fill and the title overrides with the standard disabled
    // colours, and no glow shows.
    button.setEnabled(false);
    EXPECT_EQ(*button.fillColor(), hexColor("#241f4a"));
    EXPECT_EQ(button.titleColor(), hexColor("#5a538c"));
    EXPECT_EQ(button.glow().opacity, 0);

    // The comet style has no solid fill because it paints a gradient, and disabling it halves its
    // opacity from 1.0 to 0.5.
    VLButton comet("Download", VLButton::Style::comet, VLButton::Size::regular);
    EXPECT_FALSE(comet.fillColor());  // the gradient
    EXPECT_DOUBLE_EQ(comet.cometOpacity(), 1.0);
    comet.setEnabled(false);
    EXPECT_DOUBLE_EQ(comet.cometOpacity(), 0.5);
    VLButton link("Cancel", VLButton::Style::link, VLButton::Size::regular);
    Appearance::setChoice(&link, Appearance::Choice::light);
    // A disabled link in light appearance uses the tertiary text colour over a fully transparent
    // fill.
    link.setEnabled(false);
    EXPECT_EQ(link.titleColor(), VLColor::textTertiary().light());
    EXPECT_EQ(link.fillColor()->alpha(), 0);
}

// The upgrade style puts a star before the title and the arrow after it, while the accessible name
// stays the bare title.
TEST_F(ButtonTest, UpgradeTitleAndAccessibleName) {
    VLButton button("Title", VLButton::Style::upgrade, VLButton::Size::medium);
    button.setArrow(VLButton::Arrow::trailing);
    EXPECT_EQ(button.displayedTitle(), QStringLiteral("✦ Title →"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Title"));
}

TEST_F(ButtonTest, ATitleTooLongForTheButtonEndsInAnEllipsis) {
    const QString title = QStringLiteral("Download the large multilingual model now");
    for (VLButton::Arrow arrow : {VLButton::Arrow::none, VLButton::Arrow::trailing}) {
        // At 120 wide the title is elided: the start stays, an ellipsis (U+2026) follows, and a
        // trailing arrow (U+2192) is kept after it.
        auto* button = place(new VLButton(title, VLButton::Style::primary, VLButton::Size::regular), QSize(120, 32));
        button->setArrow(arrow);
        const QString painted = button->paintedTitle();
        EXPECT_TRUE(painted.startsWith(QStringLiteral("Download"))) << painted.toStdString();
        EXPECT_TRUE(painted.contains(QChar(0x2026))) << painted.toStdString();
        if (arrow == VLButton::Arrow::trailing) {
            EXPECT_TRUE(painted.endsWith(QChar(0x2192))) << painted.toStdString();
        }
    }
    // At 160 wide a short title is painted unchanged.
    auto* roomy = place(new VLButton(QStringLiteral("Save"), VLButton::Style::primary, VLButton::Size::regular), QSize(160, 32));
    EXPECT_EQ(roomy->paintedTitle(), QStringLiteral("Save"));
}

// The 11 by 11 spinner and the title form one group, title width + 19, centred to within 1 px; for
// example, a title 45 wide gives a group of 64 and a spinner x of (160 - 64) / 2 = 48.
TEST_F(ButtonTest, WorkingCentresSpinnerAndTitle) {
    auto* button = place(new VLButton("Saving", VLButton::Style::secondary, VLButton::Size::regular), QSize(160, 32));
    button->setWorking(true);
    ASSERT_TRUE(button->spinner()->isVisible());
    EXPECT_TRUE(button->spinner()->isSpinning());
    const QRect spinner = button->spinner()->geometry();
    EXPECT_EQ(spinner.size(), QSize(11, 11));
    const double group = button->titleSize().width() + 19;
    EXPECT_NEAR(spinner.x(), (160 - group) / 2, 1);
    button->setWorking(false);
    EXPECT_FALSE(button->spinner()->isVisible());
    EXPECT_FALSE(button->spinner()->isSpinning());
}

// onClick deletes the button during the release; the test expects the callback to run exactly
// once, with nothing touching the button afterwards.
TEST_F(ButtonTest, ClickThatDeletesTheButtonIsSafe) {
    auto* button = place(new VLButton("Rebuild", VLButton::Style::primary, VLButton::Size::regular));
    int calls = 0;
    button->onClick = [&] {
        ++calls;
        delete button;
    };
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(calls, 1);
}

class SpinnerTest : public ControlsTest {};

TEST_F(SpinnerTest, RingTurnsUnlessMotionIsReduced) {
    // The driver moves the animation clock by hand: 250 ms turning the ring 90 degrees means one
    // full turn per second.
    testsupport::AnimationDriver driver;
    VLSpinnerRing ring;
    ring.resize(20, 20);
    ring.startSpinning();
    ASSERT_TRUE(ring.animations().isAnimating(VLSpinnerRing::spinKey));
    driver.advance(250);
    EXPECT_NEAR(ring.angle(), 90, 1);
    ring.stopSpinning();
    EXPECT_FALSE(ring.animations().isAnimating(VLSpinnerRing::spinKey));

    // Under reduced motion no spin animation is registered, yet the ring still reports that it is
    // spinning.
    MotionScope reduce(true);
    VLSpinnerRing still;
    still.resize(20, 20);
    still.startSpinning();
    still.show();
    EXPECT_FALSE(still.animations().isAnimating(VLSpinnerRing::spinKey));
    EXPECT_TRUE(still.isSpinning());
}

// Started while hidden under reduced motion, the ring gets no animation, and showing it after the
// scope ends starts the turn.
TEST_F(SpinnerTest, RingStartedOffScreenTurnsWhenShown) {
    VLSpinnerRing ring;
    {
        MotionScope reduce(true);
        ring.startSpinning();
    }
    EXPECT_FALSE(ring.animations().isAnimating(VLSpinnerRing::spinKey));
    ring.resize(16, 16);
    ring.show();  // re-armed on entering a window
    EXPECT_TRUE(ring.animations().isAnimating(VLSpinnerRing::spinKey));
}

TEST_F(SpinnerTest, CometTurnsOnceOrPulsesUnderReduceMotion) {
    testsupport::AnimationDriver driver;
    VLCometSpinner comet;
    comet.resize(16, 16);
    comet.start();
    // A second start keeps the same animation object under the single spin key instead of stacking
    // another one.
    QVariantAnimation* first = comet.animations().animation(VLCometSpinner::spinKey);
    ASSERT_NE(first, nullptr);
    comet.start();
    EXPECT_EQ(comet.animations().animation(VLCometSpinner::spinKey), first);
    EXPECT_EQ(comet.animations().keys(), QStringList{VLCometSpinner::spinKey});
    driver.advance(550);
    // 550 ms gives half a turn, 180 degrees; stopping removes every key.
    EXPECT_NEAR(comet.angle(), 180, 1);
    comet.stop();
    EXPECT_TRUE(comet.animations().keys().isEmpty());

    // Under reduced motion the pulse key replaces the spin, and the ring opacity goes 0.5, then
    // 0.75 at 400 ms, then 1.0 at 800 ms, and is back to 0.5 at 1600 ms.
    MotionScope reduce(true);
    comet.start();
    EXPECT_EQ(comet.animations().keys(), QStringList{VLCometSpinner::pulseKey});
    EXPECT_NEAR(comet.ringOpacity(), 0.5, 1e-6);
    driver.advance(400);
    EXPECT_NEAR(comet.ringOpacity(), 0.75, 1e-6);
    driver.advance(400);
    EXPECT_NEAR(comet.ringOpacity(), 1.0, 1e-6);
    driver.advance(800);
    EXPECT_NEAR(comet.ringOpacity(), 0.5, 1e-6);
}

}  // namespace
