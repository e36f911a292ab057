// The slider and the stepper pill: snapping, stop dots, arrows, drags, typed text and the
// callbacks each user action makes.
#include "ControlsTestSupport.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLSlider.h"
#include "Zeduv/Interface/VLStepperPill.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

#include <cmath>
#include <limits>

using namespace zeduv;
using controlstest::ControlsTest;

namespace {

class SliderTest : public ControlsTest {};

TEST_F(SliderTest, SnapsToStopsAndDrawsTheInnerDots) {
    // Five stops over 0 to 1 are 0, 0.25, 0.5, 0.75 and 1. 0.37 is 0.12 from 0.25 and 0.13 from
    // 0.5, so it snaps to 0.25.
    VLSlider slider(0.37, 0, 1, 5);
    slider.resize(160, 18);
    EXPECT_DOUBLE_EQ(slider.value(), 0.25);
    const auto dots = slider.stopDots();
    ASSERT_EQ(dots.size(), 2u);  // 0.25 lies under the thumb, the ends get none
    const QRectF track = slider.trackRect();
    EXPECT_DOUBLE_EQ(dots[0].centerX, track.x() + track.width() * 0.5);
    EXPECT_DOUBLE_EQ(dots[1].centerX, track.x() + track.width() * 0.75);
    EXPECT_FALSE(dots[0].onFill);
    // The thumb's left edge is 9 + 142 × 0.25 − 9 = 35.5, so it is centred on the value.
    EXPECT_EQ(slider.thumbRect(), QRectF(track.x() + track.width() * 0.25 - 9, 0, 18, 18));
    // The track is inset by half the 18-pixel thumb at each end, giving 160 − 18 = 142 wide. It is
    // 6 high at y 6, centred in the 18-pixel height.
    EXPECT_EQ(track, QRectF(9, 6, 142, 6));

    // When the minimum equals the maximum, the value stays 3, the fill is empty and the thumb
    // centre sits at the track start, x = 9. A later NaN is ignored.
    VLSlider flat(3, 3, 3, 5);  // no range: no NaN anywhere
    flat.resize(160, 18);
    EXPECT_DOUBLE_EQ(flat.value(), 3);
    EXPECT_DOUBLE_EQ(flat.fillRect().width(), 0);
    EXPECT_DOUBLE_EQ(flat.thumbRect().center().x(), 9);
    flat.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(flat.value(), 3);
}

TEST_F(SliderTest, ArrowKeysStepAndAlwaysReport) {
    auto* slider = place(new VLSlider(0.5, 0, 1));
    QList<double> changes;
    int moved = 0;
    slider->onChange = [&](double v) { changes << v; };
    QObject::connect(slider, &VLSlider::moved, [&] { ++moved; });
    slider->setFocus();
    // On a continuous 0 to 1 slider, Right adds 0.05 and Down takes 0.05 away.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_NEAR(slider->value(), 0.55, 1e-12);
    QTest::keyClick(slider, Qt::Key_Down);
    EXPECT_NEAR(slider->value(), 0.5, 1e-12);
    // setValue from code is not reported: three reports come from the three keys only. The last
    // key, at the maximum, changes nothing but still reports, to both onChange and moved.
    slider->setValue(1);
    QTest::keyClick(slider, Qt::Key_Right);  // at the end: unchanged, but reported
    EXPECT_DOUBLE_EQ(slider->value(), 1);
    ASSERT_EQ(changes.size(), 3);
    EXPECT_DOUBLE_EQ(changes.last(), 1);
    EXPECT_EQ(moved, 3);

    // With two stops, 0 and 1, one arrow step spans the whole range.
    VLSlider two(0, 0, 1, 2);
    EXPECT_DOUBLE_EQ(two.scale().arrowStep(), 1);
}

TEST_F(SliderTest, DragsJumpAndReportOnlyChanges) {
    auto* slider = place(new VLSlider(0.5, 0, 1, 5), QSize(160, 18));
    QList<double> changes;
    slider->onChange = [&](double v) { changes << v; };
    // A press on the snapped value's own spot reports nothing.
    const int atHalf = int(9 + 142 * 0.5);
    // The 0.5 stop lies at x = 9 + 71 = 80. A press two pixels to its right still snaps to 0.5,
    // the current value, so nothing is reported.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(atHalf + 2, 9));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(atHalf + 2, 9));
    EXPECT_TRUE(changes.isEmpty());
    // A drag that leaves to the left ends at the minimum.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(atHalf, 9));
    // Dragging past the left edge clamps to 0 and reports once, with the final value.
    QTest::mouseMove(slider, QPoint(-40, 9));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(-40, 9));
    EXPECT_DOUBLE_EQ(slider->value(), 0);
    EXPECT_EQ(changes, QList<double>{0});
}

TEST_F(SliderTest, DisabledIgnoresPressesAndDims) {
    auto* slider = place(new VLSlider(0.5, 0, 1));
    int calls = 0;
    slider->onChange = [&](double) { ++calls; };
    slider->setEnabled(false);
    // A disabled slider draws at half opacity, and a click at x = 12 changes neither the value nor
    // the callback count.
    EXPECT_DOUBLE_EQ(slider->drawOpacity(), 0.5);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(12, 9));
    EXPECT_EQ(calls, 0);
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
}

TEST_F(SliderTest, AccessibleValue) {
    VLSlider slider(0.37, 0, 1, 5);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    // The accessible value is the snapped 0.25, not the 0.37 given to the constructor.
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->currentValue().toDouble(), 0.25);
}

TEST_F(SliderTest, ACallbackThatDeletesTheSliderIsSafe) {
    auto* slider = place(new VLSlider(0.5, 0, 1));
    int calls = 0;
    // The callback deletes the slider during the key press. Only one call is expected, so nothing
    // may touch the slider after onChange returns.
    slider->onChange = [&](double) {
        ++calls;
        delete slider;
    };
    slider->setFocus();
    QTest::keyPress(slider, Qt::Key_Right);  // the press alone: the slider is gone after it
    EXPECT_EQ(calls, 1);
}

class StepperTest : public ControlsTest {};

TEST_F(StepperTest, ArrowsStepOntoTheGridAndStopAtTheEnds) {
    auto* pill = place(new VLStepperPill(1.95, "s"));
    QList<double> changes;
    pill->onChange = [&](double v) { changes << v; };
    // From 1.95 the up arrow lands on 2 rather than 1.95 plus a step. A second click reports
    // nothing, because 2 is the top, as the clamp of 9 to 2 below also shows.
    QTest::mouseClick(pill->upButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(pill->value(), 2);
    EXPECT_EQ(pill->field()->text(), QStringLiteral("2"));
    QTest::mouseClick(pill->upButton(), Qt::LeftButton);
    EXPECT_EQ(changes, QList<double>{2});

    // Off the grid, 0.33 goes up to 0.4 and down to 0.2, and the field shows the new value.
    pill->setValue(0.33);
    QTest::mouseClick(pill->upButton(), Qt::LeftButton);
    EXPECT_NEAR(pill->value(), 0.4, 1e-12);
    pill->setValue(0.33);
    QTest::mouseClick(pill->downButton(), Qt::LeftButton);
    EXPECT_NEAR(pill->value(), 0.2, 1e-12);
    EXPECT_EQ(pill->field()->text(), QStringLiteral("0.2"));
}

TEST_F(StepperTest, NoIncrementNoStep) {
    auto* pill = place(new VLStepperPill(1, "s"));
    int calls = 0;
    pill->onChange = [&](double v) {
        ++calls;
        EXPECT_TRUE(std::isfinite(v));
    };
    // With an increment of 0 or NaN, both arrows do nothing and never hand on a value.
    for (double increment : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
        pill->increment = increment;
        QTest::mouseClick(pill->upButton(), Qt::LeftButton);
        QTest::mouseClick(pill->downButton(), Qt::LeftButton);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_DOUBLE_EQ(pill->value(), 1);
}

TEST_F(StepperTest, TypedText) {
    auto* pill = place(new VLStepperPill(0.3, "s"));
    QList<double> changes;
    pill->onChange = [&](double v) { changes << v; };
    const auto commit = [&](const QString& text) {
        // The text is set, the field is focused and Return is pressed; Return is what commits
        // typed text.
        pill->field()->setText(text);
        pill->field()->setFocus();
        QTest::keyClick(pill->field(), Qt::Key_Return);
    };
    // Surrounding spaces are trimmed, and the field is re-shown as the formatted "1.5".
    commit(" 1.5 ");
    EXPECT_DOUBLE_EQ(pill->value(), 1.5);
    EXPECT_EQ(pill->field()->text(), QStringLiteral("1.5"));
    // A comma decimal, empty text, non-finite spellings, a hex float and a trailing unit are all
    // refused. Each time the text is restored to the last value, 1.5.
    for (const char* refused : {"1,5", "", "nan", "inf", "0x1p1", "-infinity", "1.5s"}) {
        commit(refused);
        EXPECT_EQ(pill->field()->text(), QStringLiteral("1.5")) << refused;
    }
    // 7 is above the maximum, clamps to 2 and reports 2.
    commit("7");
    EXPECT_DOUBLE_EQ(pill->value(), 2);
    EXPECT_EQ(pill->field()->text(), QStringLiteral("2"));
    commit("2.0");  // the same value: shown again, no callback
    EXPECT_EQ(pill->field()->text(), QStringLiteral("2"));
    // onChange saw exactly two values: 2.0 matched the current value and the refused texts changed
    // nothing.
    EXPECT_EQ(changes, (QList<double>{1.5, 2}));
}

TEST_F(StepperTest, DefaultFormatAndWidth) {
    VLStepperPill pill(0, "sec");
    EXPECT_EQ(pill.field()->text(), QStringLiteral("0"));
    // 0.1 × 3 is 0.30000000000000004 as a double but shows as "0.3", so the format drops binary
    // noise.
    pill.setValue(0.1 * 3);
    EXPECT_EQ(pill.field()->text(), QStringLiteral("0.3"));
    pill.setValue(2);
    EXPECT_EQ(pill.field()->text(), QStringLiteral("2"));
    pill.setValue(9);  // clamped from code, without a callback
    EXPECT_EQ(pill.field()->text(), QStringLiteral("2"));
    // The size hint is 68 plus the unit label's text width rounded up, by 30 high.
    const int unit = int(std::ceil(QFontMetricsF(pill.unitLabel()->font()).horizontalAdvance("sec")));
    EXPECT_EQ(pill.sizeHint(), QSize(68 + unit, 30));
}

}  // namespace
