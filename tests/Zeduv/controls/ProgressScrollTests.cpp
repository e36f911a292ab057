// The progress bar's fill, flash and sweep, the radio dot's looks and the nested scroller's
// sharing of swipes and notches with the scroll area around it.
#include "ControlsTestSupport.h"

#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLProgressBar.h"
#include "Zeduv/Interface/VLRadioDot.h"
#include "Zeduv/Interface/VLScrollView.h"
#include "support/AnimationDriver.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

using namespace zeduv;
using controlstest::ControlsTest;
using controlstest::MotionScope;

namespace {

class ProgressTest : public ControlsTest {};

TEST_F(ProgressTest, ClampsAndIgnoresNonFiniteValues) {
    VLProgressBar bar;
    bar.resize(200, 6);
    // Values outside 0 to 1 clamp to the nearest end.
    bar.setProgress(-0.3, false);
    EXPECT_DOUBLE_EQ(bar.progress(), 0);
    bar.setProgress(1.7, false);
    EXPECT_DOUBLE_EQ(bar.progress(), 1);
    bar.setProgress(0.4, false);
    // A NaN is dropped and 0.4 stays, so the fill is 0.4 × 200 = 80 pixels.
    bar.setProgress(std::numeric_limits<double>::quiet_NaN(), false);
    EXPECT_DOUBLE_EQ(bar.progress(), 0.4);
    EXPECT_DOUBLE_EQ(bar.fillWidth(), 80);
}

TEST_F(ProgressTest, FillAnimatesAndFlashesOncePerCompletion) {
    VLProgressBar bar;
    bar.resize(200, 6);
    bar.show();
    {
        // Inside this block the driver owns the animation clock, so time moves only through
        // advance(). A total of 250 ms brings the fill to 0.5 × 200 = 100.
        testsupport::AnimationDriver driver;
        bar.setProgress(0.5, true);
        EXPECT_TRUE(bar.animations().isAnimating(VLProgressBar::fillKey));
        driver.advance(125);
        EXPECT_GT(bar.fillWidth(), 50);  // ease-out: past half way at half time
        EXPECT_LT(bar.fillWidth(), 100);
        driver.advance(125);
        EXPECT_DOUBLE_EQ(bar.fillWidth(), 100);
    }
    // Each step under a fresh clock: does it flash, and how bright is it half way?
    const auto flashes = [&](double value) {
        testsupport::AnimationDriver driver;
        bar.setProgress(value, false);
        const bool started = bar.animations().isAnimating(VLProgressBar::flashKey);
        driver.advance(120);
        if (started) {
            // At 120 ms into a flash the opacity reads 0.9. By 320 ms it is back to 0, whether or
            // not a flash ran.
            EXPECT_NEAR(bar.flashOpacity(), 0.9, 1e-6);
        }
        driver.advance(200);
        EXPECT_DOUBLE_EQ(bar.flashOpacity(), 0);
        return started;
    };
    // 0.95 is short of full, so there is no flash. The first 1 flashes. A repeated 1 does not,
    // since the bar is already complete. Dropping to 0.5 re-arms it, so the next 1 flashes again.
    EXPECT_FALSE(flashes(0.95));
    EXPECT_TRUE(flashes(1));
    EXPECT_FALSE(flashes(1));
    EXPECT_FALSE(flashes(0.5));
    EXPECT_TRUE(flashes(1));
}

TEST_F(ProgressTest, ReduceMotionJumpsAndRests) {
    MotionScope reduce(true);
    VLProgressBar bar;
    bar.resize(200, 6);
    // With reduced motion, an animated request still starts no animation and sets the fill at
    // once: 0.95 × 200 = 190.
    bar.setProgress(0.95, true);
    EXPECT_TRUE(bar.animations().keys().isEmpty());
    EXPECT_DOUBLE_EQ(bar.fillWidth(), 190);
    // In reduced motion, reaching 1 gives no flash and indeterminate mode gives no sweep. The
    // segment rests at the left edge, 0.38 × 200 = 76 wide and the full 6 high.
    bar.setProgress(1, true);
    EXPECT_FALSE(bar.animations().isAnimating(VLProgressBar::flashKey));
    bar.setIndeterminate(true);
    EXPECT_FALSE(bar.animations().isAnimating(VLProgressBar::sweepKey));
    EXPECT_EQ(bar.segmentRect(), QRectF(0, 0, 0.38 * 200, 6));
}

TEST_F(ProgressTest, SweepRunsAcrossAndRestartsOnlyWithANewWidth) {
    // The driver exists before the bar, so the sweep the bar starts later runs on its clock.
    testsupport::AnimationDriver driver;
    VLProgressBar bar;
    bar.resize(0, 6);
    bar.show();
    bar.setIndeterminate(true);
    EXPECT_FALSE(bar.animations().isAnimating(VLProgressBar::sweepKey));  // no width yet
    // Gaining a width starts the sweep. It runs from −0.21 × 200 = −42 to 1.19 × 200 = 238 over
    // 1400 ms, so the segment starts beyond the left edge and ends beyond the right.
    bar.resize(200, 6);
    QVariantAnimation* sweep = bar.animations().animation(VLProgressBar::sweepKey);
    ASSERT_NE(sweep, nullptr);
    EXPECT_DOUBLE_EQ(sweep->startValue().toDouble(), -0.21 * 200);
    EXPECT_DOUBLE_EQ(sweep->endValue().toDouble(), 1.19 * 200);
    EXPECT_EQ(sweep->duration(), 1400);
    // At 700 ms, half the duration, the segment centre is expected at the midpoint: (−42 + 238) /
    // 2 = 98.
    driver.advance(700);
    EXPECT_NEAR(bar.segmentRect().center().x(), (-0.21 + 1.19) / 2 * 200, 1e-6);

    bar.resize(200, 8);  // a layout pass at the same width keeps the sweep
    EXPECT_EQ(bar.animations().animation(VLProgressBar::sweepKey), sweep);
    // A new width replaces the animation, and its end becomes 1.19 × 300 = 357.
    bar.resize(300, 8);
    QVariantAnimation* wider = bar.animations().animation(VLProgressBar::sweepKey);
    ASSERT_NE(wider, nullptr);
    EXPECT_DOUBLE_EQ(wider->endValue().toDouble(), 1.19 * 300);

    // A determinate value ends indeterminate mode and stops the sweep; at the current 300 width
    // the fill is 0.3 × 300 = 90.
    bar.setProgress(0.3, false);  // leaves the mode at once
    EXPECT_FALSE(bar.isIndeterminate());
    EXPECT_FALSE(bar.animations().isAnimating(VLProgressBar::sweepKey));
    EXPECT_DOUBLE_EQ(bar.fillWidth(), 90);
}

class RadioDotTest : public ControlsTest {};

TEST_F(RadioDotTest, ChosenLooks) {
    VLRadioDot dot;
    dot.resize(15, 15);
    Appearance::setChoice(&dot, Appearance::Choice::dark);
    // At 15 by 15 the dot is a circle of radius 7.5. Unselected, its fill is transparent and its
    // border brightens on hover.
    EXPECT_DOUBLE_EQ(dot.cornerRadius(), 7.5);
    EXPECT_EQ(dot.fillColor().alpha(), 0);
    EXPECT_EQ(dot.borderColor().name(), QStringLiteral("#4a4380"));
    dot.hovering = true;
    EXPECT_EQ(dot.borderColor().name(), QStringLiteral("#7d76a8"));
    // Selection fills the dot with the accent colour.
    dot.selected = true;
    EXPECT_EQ(dot.fillColor(), VLColor::accent().dark());
    EXPECT_TRUE(dot.badgeText().isEmpty());
    // A badge number turns into badge text, and the corner radius drops to 4.
    dot.badgeNumber = 3;
    EXPECT_EQ(dot.badgeText(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(dot.cornerRadius(), 4);
}

// An outer scroll area holding a tall column with an inner scroller in it.
struct NestedScrollers {
    // The outer area scrolls a column 1000 high; the inner view is placed inside that column.
    QScrollArea outer;
    VLScrollView* inner = nullptr;

    // The column is 1000 high in a 300-high outer area, and the outer area starts at 100, so it
    // has room in both directions. The inner view is 200 by 100 with no bars or frame, so its
    // vertical room is the content height minus 100.
    explicit NestedScrollers(QSize innerContent) {
        auto* column = new QWidget;
        column->setFixedSize(300, 1000);
        inner = new VLScrollView(column);
        inner->setGeometry(10, 10, 200, 100);
        inner->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        inner->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        inner->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget;
        content->setFixedSize(innerContent);
        inner->setWidget(content);
        outer.setWidget(column);
        outer.setFrameShape(QFrame::NoFrame);
        outer.resize(320, 300);
        outer.show();
        // Starting at 100 rather than 0 lets a test see the outer area move toward the start as
        // well.
        outer.verticalScrollBar()->setValue(100);
    }

    void wheel(QPoint pixel, QPoint angle) {
        const QPointF pos(50, 50);
        // One wheel event at (50, 50) in the inner viewport. A pixel delta is sent as a scroll
        // update, as from a trackpad. With no pixel delta there is no phase, and only angle
        // notches are carried.
        QWheelEvent event(pos, inner->viewport()->mapToGlobal(pos), pixel, angle, Qt::NoButton, Qt::NoModifier,
                          pixel.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
        QApplication::sendEvent(inner->viewport(), &event);
    }
    int innerY() const { return inner->verticalScrollBar()->value(); }
    int innerX() const { return inner->horizontalScrollBar()->value(); }
    int outerY() const { return outer.verticalScrollBar()->value(); }
};

class ScrollViewTest : public ControlsTest {};

TEST_F(ScrollViewTest, SwipeTakesTheRoomAndHandsOnTheRest) {
    // Content 300 high in a 100-high viewport gives 200 pixels of vertical room.
    NestedScrollers s(QSize(200, 300));
    EXPECT_EQ(s.inner->enclosingScrollArea(), &s.outer);
    s.inner->verticalScrollBar()->setValue(4);
    s.wheel(QPoint(0, 10), QPoint(0, 0));  // 10 toward the start, 4 of room
    EXPECT_EQ(s.innerY(), 0);
    // The inner view uses its 4 pixels of room, and the other 6 move the outer area from 100 to
    // 94.
    EXPECT_EQ(s.outerY(), 94);
    s.wheel(QPoint(0, 10), QPoint(0, 0));  // at the top: all to the pane
    EXPECT_EQ(s.outerY(), 84);
    s.wheel(QPoint(0, -30), QPoint(0, 0));  // toward the end with room: all inner
    EXPECT_EQ(s.innerY(), 30);
    EXPECT_EQ(s.outerY(), 84);
}

TEST_F(ScrollViewTest, SidewaysSwipesNeverMoveThePane) {
    // Content 600 wide in a 200-wide viewport gives 400 of horizontal room and none vertically.
    NestedScrollers s(QSize(600, 100));
    // −20 sideways moves the inner view 20 right. The vertical parts, 20 and then 5, do not reach
    // the outer area even though the inner view has no vertical room.
    s.wheel(QPoint(-20, 20), QPoint(0, 0));
    EXPECT_EQ(s.innerX(), 20);
    EXPECT_EQ(s.outerY(), 100);
    s.wheel(QPoint(-20, 5), QPoint(0, 0));
    EXPECT_EQ(s.innerX(), 40);
    EXPECT_EQ(s.outerY(), 100);
}

TEST_F(ScrollViewTest, NotchesWithoutRoomScrollThePane) {
    NestedScrollers s(QSize(600, 100));  // a sideways strip: no vertical room
    // One notch down, −120 in angle units, on a view with no vertical room goes to the outer area.
    s.wheel(QPoint(), QPoint(0, -120));
    EXPECT_GT(s.outerY(), 100);


    // Content 400 high gives 300 of vertical room, so the notch is used inside and the outer area
    // stays at 100.
    NestedScrollers tall(QSize(200, 400));
    tall.wheel(QPoint(), QPoint(0, -120));  // room: the inner view takes it
    EXPECT_GT(tall.innerY(), 0);
    EXPECT_EQ(tall.outerY(), 100);
}

}  // namespace
