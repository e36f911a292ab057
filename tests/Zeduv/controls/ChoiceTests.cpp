// Switches and choices: the toggle's knob and input rules, the segmented control's pill and
// the drop-down's size, index rules and menu.
#include "ControlsTestSupport.h"

#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLSegmented.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Interface/VLToggle.h"
#include "support/AnimationDriver.h"
#include "support/Contrast.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMenu>

#include <memory>

using namespace zeduv;
using controlstest::ControlsTest;
using controlstest::MotionScope;

namespace {

class ToggleTest : public ControlsTest {};

// The driver moves animation time by hand; the knob travels from 2.5 when off to 19.5 when on, and
// the slide finishes within the two 80 ms steps taken here.
TEST_F(ToggleTest, KnobSlidesOrJumps) {
    testsupport::AnimationDriver driver;
    VLToggle toggle(true);
    // The on position is the width minus 22.5: 42 - 22.5 = 19.5, the same offset the resize test
    // checks at 60 wide.
    EXPECT_EQ(toggle.sizeHint(), QSize(42, 25));
    EXPECT_DOUBLE_EQ(toggle.knobX(), 19.5);  // placed without animation
    EXPECT_TRUE(toggle.animations().keys().isEmpty());

    int calls = 0;
    toggle.onChange = [&](bool) { ++calls; };
    // A change made from code starts the knob animation but never calls onChange, which is why
    // calls is still 0 at the end of the slide.
    toggle.setOn(false);
    EXPECT_TRUE(toggle.animations().isAnimating(VLToggle::knobKey));
    driver.advance(80);
    const double mid = toggle.knobX();
    EXPECT_LT(mid, 19.5);
    EXPECT_GT(mid, 2.5);
    // Ease-out: more than half the way after half the time.
    EXPECT_LT(mid, (19.5 + 2.5) / 2);
    driver.advance(80);
    EXPECT_DOUBLE_EQ(toggle.knobX(), 2.5);
    EXPECT_EQ(calls, 0);  // set from code

    toggle.setOn(false);  // the same value: nothing
    EXPECT_FALSE(toggle.animations().isAnimating(VLToggle::knobKey));

    // From here to the end of the test, ZEDUV_REDUCE_MOTION is 1, so the toggle jumps straight to
    // 19.5 without registering an animation under knobKey.
    MotionScope reduce(true);
    toggle.setOn(true);
    EXPECT_FALSE(toggle.animations().isAnimating(VLToggle::knobKey));
    EXPECT_DOUBLE_EQ(toggle.knobX(), 19.5);
}

// While on, a resize moves the knob at once to the new right edge: 60 - 22.5 = 37.5, with no
// animation left running.
TEST_F(ToggleTest, ResizedWhileOnKeepsTheKnobAtTheRightEdge) {
    VLToggle toggle(true);
    toggle.resize(60, 25);
    EXPECT_DOUBLE_EQ(toggle.knobX(), 60 - 22.5);
    EXPECT_TRUE(toggle.animations().keys().isEmpty());
}

// place shows the toggle in a window where another widget holds the focus, so setFocus is needed
// before keys reach the toggle.
TEST_F(ToggleTest, SpaceToggles_ReturnPassesOn_PressOutsideDoesNothing) {
    auto* toggle = place(new VLToggle(false));
    QList<bool> changes;
    int emitted = 0;
    toggle->onChange = [&](bool on) { changes << on; };
    QObject::connect(toggle, &VLToggle::toggled, [&] { ++emitted; });
    toggle->setFocus();
    // Space counts as user input, so both the onChange callback and the toggled signal fire
    // exactly once.
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(changes, QList<bool>{true});
    EXPECT_EQ(emitted, 1);

    // Return goes on to the parent.
    bool parentSawReturn = false;
    // The filter only records that a Return press reached the window; returning false lets the
    // event carry on to its normal target.
    struct Filter : QObject {
        bool* seen;
        explicit Filter(bool* s) : seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) *seen = true;
            return false;
        }
    } filter(&parentSawReturn);
    window()->installEventFilter(&filter);
    // Return must reach the parent window without toggling, so changes keeps its single entry.
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_TRUE(parentSawReturn);
    EXPECT_EQ(changes.size(), 1);
    window()->removeEventFilter(&filter);

    // A press inside that is released outside the toggle changes nothing; a full click inside
    // toggles it back to off.
    QTest::mousePress(toggle, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(toggle, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(changes.size(), 1);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}

// Once disabled, the toggle draws at opacity 0.45, ignores clicks and takes no keyboard focus.
TEST_F(ToggleTest, DisabledIgnoresClicksAndDims) {
    auto* toggle = place(new VLToggle(false));
    int calls = 0;
    toggle->onChange = [&](bool) { ++calls; };
    toggle->setEnabled(false);
    EXPECT_DOUBLE_EQ(toggle->drawOpacity(), 0.45);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(toggle->focusPolicy(), Qt::NoFocus);
}

// onChange deletes the toggle while its own key press is still being handled, so the test passes
// only if the toggle touches nothing of itself after calling back.
TEST_F(ToggleTest, ACallbackThatDeletesTheToggleIsSafe) {
    auto* toggle = place(new VLToggle(false));
    int calls = 0;
    toggle->onChange = [&](bool) {
        ++calls;
        delete toggle;
    };
    toggle->setFocus();
    QTest::keyPress(toggle, Qt::Key_Space);  // the press alone: the toggle is gone after it
    EXPECT_EQ(calls, 1);
}

// Accessibility tools see a check box whose value follows setOn: 1 while on, 0 after it is
// switched off.
TEST_F(ToggleTest, AccessibleAsACheckBoxValuedOneOrZero) {
    VLToggle toggle(true);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 1);
    toggle.setOn(false);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 0);
}

class SegmentedTest : public ControlsTest {};

// The size hint is the sum of the segments' preferred widths plus 6, rounded up; for example,
// widths summing to 150.2 give ceil(156.2) = 157.
TEST_F(SegmentedTest, AClickSelectsSlidesThePillAndCallsBack) {
    testsupport::AnimationDriver driver;
    auto* control = place(new VLSegmented({"Day", "Week", "Month"}, 0));
    double preferred = 0;
    for (int i = 0; i < 3; ++i) preferred += control->preferredWidth(i);
    EXPECT_EQ(control->sizeHint().width(), int(std::ceil(preferred + 6)));
    QList<int> changes;
    control->onChange = [&](int i) { changes << i; };
    // pillRect is optional, and with index 0 selected it starts on segment 0's rect.
    ASSERT_TRUE(control->pillRect());
    EXPECT_EQ(*control->pillRect(), control->segmentRect(0));

    // A click at segment 2's centre selects it and calls back at once, while the pill only reaches
    // segment 2 after the 180 ms slide.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(2).center().toPoint());
    EXPECT_EQ(control->selectedIndex(), 2);
    EXPECT_EQ(changes, QList<int>{2});
    EXPECT_TRUE(control->animations().isAnimating(VLSegmented::pillKey));
    driver.advance(180);
    EXPECT_EQ(*control->pillRect(), control->segmentRect(2));
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(2).center().toPoint());
    EXPECT_EQ(changes.size(), 1);  // already selected
}

// A pill exists only while the selected index names a segment: an empty control (only the 6 of
// padding wide) and indices 5 and -1 of two segments give none.
TEST_F(SegmentedTest, NoPillOutsideTheSegments) {
    VLSegmented empty({}, 0);
    EXPECT_EQ(empty.sizeHint().width(), 6);
    EXPECT_FALSE(empty.pillRect());
    VLSegmented control({"A", "B"}, 5);
    control.resize(120, 28);
    EXPECT_FALSE(control.pillRect());
    control.setSelectedIndex(1);
    EXPECT_TRUE(control.pillRect());
    control.setSelectedIndex(-1);
    EXPECT_FALSE(control.pillRect());
}

class SelectTest : public ControlsTest {};

// The inline size's hint width comes from kit::selectIntrinsicWidth applied to the measured width
// of the first item's title, with a height of 30; the field size is 38 high and expands sideways
// instead.
TEST_F(SelectTest, SizesFromTheTitle) {
    VLSelect inlined({"Default", "USB microphone"}, VLSelect::Size::inlined);
    const double title = QFontMetricsF(inlined.titleFont()).horizontalAdvance("Default");
    EXPECT_EQ(inlined.sizeHint(), QSize(int(*kit::selectIntrinsicWidth(kit::SelectSize::inlined, title)), 30));
    VLSelect field({"English"}, VLSelect::Size::field);
    EXPECT_EQ(field.sizeHint().height(), 38);
    EXPECT_EQ(field.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

// setSelectedIndex calls onChange only when the index changes and never emits activated, so
// repeating index 2 adds nothing.
TEST_F(SelectTest, IndexChangesCallBackOnce) {
    VLSelect select({"A", "B", "C"}, VLSelect::Size::inlined);
    QList<int> changes;
    int activations = 0;
    select.onChange = [&](int i) { changes << i; };
    QObject::connect(&select, &VLSelect::activated, [&] { ++activations; });
    select.setSelectedIndex(2);
    select.setSelectedIndex(2);
    EXPECT_EQ(changes, QList<int>{2});
    EXPECT_EQ(activations, 0);

    // Picking the current item sends only the action.
    std::unique_ptr<QMenu> menu(select.buildMenu());
    menu->actions()[2]->trigger();
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(activations, 1);
    menu->actions()[0]->trigger();
    EXPECT_EQ(changes, (QList<int>{2, 0}));
    EXPECT_EQ(activations, 2);
}

// Item text doubles each ampersand so that Qt shows a literal ampersand instead of a mnemonic, the
// check mark follows the selection, and the menu is at least as wide as the 240-wide select.
TEST_F(SelectTest, MenuChecksTheSelectionAndShowsAmpersands) {
    VLSelect select({"Tom & Jerry", "Plain"}, VLSelect::Size::field);
    select.resize(240, 38);
    select.setSelectedIndex(1);
    std::unique_ptr<QMenu> menu(select.buildMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Tom && Jerry"));
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_GE(menu->minimumWidth(), 240);

    // With an out-of-range index there is no title, no checked item and an empty accessible value;
    // the accessible value later shows the title with its single ampersand.
    select.setSelectedIndex(7);  // out of range
    EXPECT_FALSE(select.selectedTitle());
    std::unique_ptr<QMenu> none(select.buildMenu());
    for (QAction* action : none->actions()) EXPECT_FALSE(action->isChecked());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&select);
    EXPECT_EQ(accessible->role(), QAccessible::ComboBox);
    EXPECT_TRUE(accessible->text(QAccessible::Value).isEmpty());
    select.setSelectedIndex(0);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Tom & Jerry"));
}

// The menu opens while the select is enabled. After disabling, an enter event sets no hover, and a
// click opens nothing even once queued events have run. The disabled colours come from the dark
// appearance: the fill at 0.6 alpha, the tertiary title and the chevron at 0.5 alpha.
TEST_F(SelectTest, DisabledOpensNoMenuAndDims) {
    auto* select = place(new VLSelect({"A", "B"}, VLSelect::Size::inlined));
    Appearance::setChoice(select, Appearance::Choice::dark);
    QTest::mouseClick(select, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(select->openMenu(), nullptr);
    select->openMenu()->close();
    select->setEnabled(false);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), select->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(select, &enter);
    EXPECT_FALSE(select->isHovering());
    QTest::mouseClick(select, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(select->openMenu(), nullptr);
    EXPECT_EQ(select->fillColor(), ControlPaint::withAlpha(VLColor::surfaceRaised().dark(), 0.6));
    EXPECT_EQ(select->titleColor(), VLColor::textTertiary().dark());
    EXPECT_EQ(select->chevronTint(), ControlPaint::withAlpha(VLColor::textTertiary().dark(), 0.5));
}

// The select has no parent, so the delete inside the callback is its only release; the menu is
// held apart by the test and outlives it.
TEST_F(SelectTest, ACallbackThatDeletesTheSelectIsSafe) {
    auto* select = new VLSelect({"A", "B"}, VLSelect::Size::inlined);
    int calls = 0;
    select->onChange = [&](int) {
        ++calls;
        delete select;
    };
    std::unique_ptr<QMenu> menu(select->buildMenu());
    menu->actions()[1]->trigger();
    EXPECT_EQ(calls, 1);
}

}  // namespace

// The select's menu is drawn in the kit's colours of its appearance, as the app's popovers
// are, and a disabled item (Fn/Globe without such a key) reads as disabled: its text stands
// out less from the menu than an enabled item's, which reads well.
TEST_F(SelectTest, TheMenuWearsTheKitColoursAndDimsADisabledItem) {
    VLSelect select({"Right Ctrl", "Fn/Globe"}, VLSelect::Size::inlined);
    // The second item is disabled with a reason, and it is the row whose ink must read weaker.
    select.setItemDisabled(1, "No such key here");
    select.resize(200, 30);
    // Both appearances are checked, and every message names which one failed.
    for (bool dark : {true, false}) {
        Appearance::setChoice(&select, dark ? Appearance::Choice::dark : Appearance::Choice::light);
        std::unique_ptr<QMenu> menu(select.buildMenu());
        // Polishing and sizing give the actions their geometry before the menu is grabbed into an
        // image.
        menu->ensurePolished();
        menu->adjustSize();
        const QImage image = menu->grab().toImage();
        const QColor surface = VLColor::surfaceRaised().resolve(&select);
        const QRect enabled = menu->actionGeometry(menu->actions()[0]), disabled = menu->actionGeometry(menu->actions()[1]);
        // A pixel 2 in from the enabled row's right edge, at mid-height, must show exactly the
        // raised surface colour resolved for the select.
        EXPECT_EQ(image.pixelColor(enabled.right() - 2, enabled.center().y()), surface) << dark;
        // The result is the highest contrast ratio of any pixel in the row against the surface,
        // starting at 1, the ratio of a colour with itself.
        const auto ink = [&](const QRect& row) {
            double most = 1;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    most = std::max(most, testsupport::contrastRatio(image.pixelColor(x, y), surface));
            return most;
        };
        // 4.5 is the WCAG contrast minimum for normal text; the disabled row must fall at least 1
        // below the enabled row.
        EXPECT_GE(ink(enabled), 4.5) << dark;
        EXPECT_LT(ink(disabled), ink(enabled) - 1) << dark;
    }
}
