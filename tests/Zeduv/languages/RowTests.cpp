// The order row of the Language pane and the picker row of the quick-access popover.
#include "LanguagesTestSupport.h"

#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Languages/BorderlessTextButton.h"
#include "Zeduv/Languages/LanguageCheckBox.h"
#include "Zeduv/Languages/LanguageOrderRowView.h"
#include "Zeduv/Languages/LanguagePickerRowView.h"
#include "Zeduv/Languages/LanguageRowMetrics.h"
#include "kit/LanguageOrdinal.h"
#include "support/Contrast.h"
#include "support/RenderPng.h"

#include <algorithm>
#include <cmath>

using namespace zeduv;
using namespace langtest;
using Position = LanguageOrderRowView::Position;

namespace {

// Drives the Language pane's order row and the popover's picker row with the ViewTest helpers
// (enter, leave, click, accessible press and a driver that advances animation time) and checks
// colours, labels, visibility and callbacks. OrderRow builds a 420 by 40 row, sets its position,
// next stop, stop count and only-language flag, then calls apply and show, and counts onToggle and
// onActivate calls so a test can tell which action a click reached. The row's fields are always
// set before apply, and a later change to them is followed by another apply, as in the light-pane
// test. The picker tests build LanguagePickerRowView directly with a click callback, and Renders
// writes PNG sheets of both kinds of row.
class Rows : public ViewTest {};

// One order row for code de, name Deutsch; the counters sit beside it so the lambdas capturing
// this can bump them.
struct OrderRow {
    LanguageOrderRowView row{"de", "Deutsch"};
    int toggles = 0;
    int activations = 0;
    // nextStop is the ordinal an outside row would be added as and stopCount the number of stops;
    // only marks the sole picked language, which the only-language test expects to halve the box
    // opacity and suppress the actions.
    OrderRow(Position position, int nextStop, int stopCount, bool only = false) {
        row.resize(420, 40);
        row.onToggle = [this] { ++toggles; };
        row.onActivate = [this] { ++activations; };
        row.position = position;
        row.nextStop = nextStop;
        row.stopCount = stopCount;
        row.isOnlyLanguage = only;
        // apply comes after every field is set, so the first checks read colours and visibility
        // computed from all of them.
        row.apply();
        row.show();
    }
    // Returns an empty string while the trailing label is hidden, so a hidden ordinal and a hidden
    // hint both compare equal to QString(); isVisibleTo checks visibility relative to the row, not
    // the screen.
    QString trailing() const { return row.trailingLabel()->isVisibleTo(&row) ? row.trailingLabel()->text() : QString(); }
    // True only when both buttons are visible, so a single hidden button makes it false.
    bool buttons() const {
        return row.activateButton()->isVisibleTo(&row) && row.removeButton()->isVisibleTo(&row);
    }
};

}  // namespace

// Stop 2 of 3 with next stop 4: a checked box, a visible edge and a semibold name; hovering swaps
// the ordinal for the two buttons and the hover fill, and leaving swaps them back.
TEST_F(Rows, AStopShowsItsOrdinalUntilHoveredThenItsTwoActions) {
    OrderRow r(Position::stop(2), 4, 3);
    EXPECT_EQ(r.trailing(), qs(kit::LanguageOrdinal::string(2)));
    EXPECT_TRUE(r.row.box()->checked);
    EXPECT_TRUE(r.row.isEdgeVisible());
    EXPECT_EQ(r.row.nameColor(), LanguageRowMetrics::nameOn().resolve(&r.row));
    EXPECT_TRUE(r.row.nameIsSemibold());
    EXPECT_EQ(r.row.fillColor(), LanguageRowMetrics::fillChecked().resolve(&r.row));
    EXPECT_FALSE(r.row.badge()->isVisibleTo(&r.row));
    enter(&r.row);
    EXPECT_EQ(r.trailing(), QString());
    EXPECT_TRUE(r.buttons());
    EXPECT_EQ(r.row.fillColor(), LanguageRowMetrics::fillHover().resolve(&r.row));
    // One click on each button: the counts of 1 below show that activate reaches only onActivate
    // and remove only onToggle.
    r.row.activateButton()->click();
    r.row.removeButton()->click();
    EXPECT_EQ(r.activations, 1);
    EXPECT_EQ(r.toggles, 1);
    leave(&r.row);
    EXPECT_EQ(r.trailing(), qs(kit::LanguageOrdinal::string(2)));
    EXPECT_FALSE(r.buttons());
    // The accessible checkbox: the stop-of text, ticked, pressed like a click.
    QAccessibleInterface* a = accessible(&r.row);
    // ASSERT rather than EXPECT, so a missing interface ends the test before it is dereferenced.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::CheckBox);
    // The name joins the language name with the localised stop-of text filled with this row's stop
    // and the stop count, 2 and 3 here.
    EXPECT_EQ(a->text(QAccessible::Name), "Deutsch, " + Lq("onboarding.language.a11y.stopOf", {"2", "3"}));
    // A ticked box reports Value 1; the outside test shows an unticked one reporting 0.
    EXPECT_EQ(a->text(QAccessible::Value), "1");
    // The accessible press toggles like the remove button, bringing toggles to 2.
    accessiblePress(&r.row);
    EXPECT_EQ(r.toggles, 2);
    // A plain click at x 60, y 20 inside the 420 by 40 row also toggles, with the buttons hidden
    // after leave, making 3.
    click(&r.row, QPointF(60, 20));
    EXPECT_EQ(r.toggles, 3);
}

// The active row, position 1 of 2, keeps its badge through hover and shows neither ordinal nor
// buttons; its accessible name adds the localised active text after the stop-of part.
TEST_F(Rows, TheActiveLanguageShowsItsBadgeAndNeverTheActions) {
    OrderRow r(Position::active(1), 3, 2);
    EXPECT_TRUE(r.row.badge()->isVisibleTo(&r.row));
    EXPECT_EQ(r.trailing(), QString());
    enter(&r.row);
    EXPECT_TRUE(r.row.badge()->isVisibleTo(&r.row));
    EXPECT_FALSE(r.buttons());
    EXPECT_EQ(r.trailing(), QString());
    EXPECT_EQ(accessible(&r.row)->text(QAccessible::Name), "Deutsch, " + Lq("onboarding.language.a11y.stopOf", {"1", "2"}) +
                                                              ", " + Lq("settings.language.a11y.active"));
}

// An outside row is unchecked, edgeless and idle-coloured until hover, which shows the localised
// hint built from the ordinal of nextStop, 4 here, and highlights the box without offering
// buttons.
TEST_F(Rows, AnOutsideRowTellsWhereItWouldGoOnlyWhileHovered) {
    OrderRow r(Position::outside(), 4, 3);
    EXPECT_EQ(r.trailing(), QString());
    EXPECT_FALSE(r.row.box()->checked);
    EXPECT_FALSE(r.row.isEdgeVisible());
    EXPECT_EQ(r.row.fillColor(), LanguageRowMetrics::fillIdle().resolve(&r.row));
    EXPECT_EQ(r.row.nameColor(), LanguageRowMetrics::nameIdle().resolve(&r.row));
    enter(&r.row);
    EXPECT_EQ(r.trailing(), Lq("settings.language.addsAs", {kit::LanguageOrdinal::string(4)}));
    EXPECT_TRUE(r.row.box()->highlighted);
    EXPECT_EQ(r.row.fillColor(), LanguageRowMetrics::fillHover().resolve(&r.row));
    EXPECT_EQ(r.row.nameColor(), LanguageRowMetrics::nameOn().resolve(&r.row));
    EXPECT_FALSE(r.buttons());
    // An outside row has no stop-of text, so its accessible name is the language name alone.
    EXPECT_EQ(accessible(&r.row)->text(QAccessible::Name), "Deutsch");
    EXPECT_EQ(accessible(&r.row)->text(QAccessible::Value), "0");
}

TEST_F(Rows, OnALightPaneEveryRowIsLightWithDarkText) {
    for (Appearance::Choice choice : {Appearance::Choice::light, Appearance::Choice::dark}) {
        for (Position p : {Position::outside(), Position::stop(2), Position::active(1)}) {
            for (bool hovered : {false, true}) {
                OrderRow r(p, 3, 2);
                // The appearance and hover state are set after construction, so apply must run
                // again before the colours are read.
                Appearance::setChoice(&r.row, choice);
                r.row.isHovering = hovered;
                r.row.apply();
                const bool light = choice == Appearance::Choice::light;
                EXPECT_EQ(testsupport::relativeLuminance(r.row.fillColor()) > 0.5, light) << "the fill follows the pane";
                EXPECT_GE(testsupport::contrastRatio(r.row.nameColor(), r.row.fillColor()), 7.0) << "the name stays readable";
                EXPECT_GE(testsupport::contrastRatio(r.row.trailingLabel()->color().resolve(&r.row), r.row.fillColor()), 2.5);
                // Only one of the twelve combinations, the light, idle stop, is written out as a
                // reference image.
                if (light && !hovered && p.kind == Position::Kind::stop)
                    testsupport::renderPng(r.row, "languages", "order-row-light");
            }
        }
    }
}

// Stop 1 of 1 flagged as the only language, both as a stop and as the active one: box at half
// opacity and no buttons on hover; a row without the flag stays fully opaque.
TEST_F(Rows, TheOnlyLanguageIsHalfOpaqueAndOffersNoActions) {
    for (Position p : {Position::stop(1), Position::active(1)}) {
        OrderRow r(p, 2, 1, true);
        EXPECT_DOUBLE_EQ(r.row.box()->opacity, 0.5);
        enter(&r.row);
        EXPECT_FALSE(r.buttons());
    }
    OrderRow other(Position::stop(1), 3, 2);
    EXPECT_DOUBLE_EQ(other.row.box()->opacity, 1.0);
}

// The only language refusing removal: the box sits one point left at 40 ms, one right at 80 ms and
// home at 140 ms; with ZEDUV_REDUCE_MOTION set to 1 the same call starts no animation at all.
TEST_F(Rows, TheRefusalShakeMovesTheBoxAPointEachWayUnlessMotionIsReduced) {
    OrderRow r(Position::stop(1), 2, 1, true);
    // The resting x is read before the shake so each step compares against it.
    const int x = r.row.box()->x();
    r.row.shakeCheckbox();
    ASSERT_TRUE(r.row.animations().isAnimating("refusal"));
    // The driver advances test time, so the offsets are sampled at exact moments rather than
    // wall-clock ones.
    driver->advance(40);
    EXPECT_EQ(r.row.box()->x(), x - 1);
    driver->advance(40);
    EXPECT_EQ(r.row.box()->x(), x + 1);
    driver->advance(60);
    EXPECT_EQ(r.row.box()->x(), x);
    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    r.row.shakeCheckbox();
    EXPECT_FALSE(r.row.animations().isAnimating("refusal"));
}

// Three picker rows share one click counter: the current language, a plain one and an
// all-languages row with a count of 99.
TEST_F(Rows, PickerRowsFillHoverAndClickOnlyOnAReleaseInside) {
    int clicks = 0;
    LanguagePickerRowView current("English", true, LanguagePickerRowView::Kind::language(), [&] { ++clicks; });
    LanguagePickerRowView plain("Deutsch", false, LanguagePickerRowView::Kind::language(), [&] { ++clicks; });
    LanguagePickerRowView all("All languages", false, LanguagePickerRowView::Kind::allLanguages(99), [&] { ++clicks; });
    for (auto* row : {&current, &plain, &all}) {
        row->resize(220, 25);
        row->show();
    }
    // The current row's idle fill is the colour at 16 percent alpha; hover replaces it with an
    // opaque colour and leave restores it.
    QColor currentFill = hexColor("#a76cff");
    currentFill.setAlphaF(0.16);
    EXPECT_EQ(current.height(), 25);
    EXPECT_EQ(current.backgroundColor(), currentFill);
    EXPECT_TRUE(current.showsGlyph());
    EXPECT_EQ(current.glyphColor(), hexColor("#ffd257"));
    // A plain row's idle background is fully transparent, and only the current and all-languages
    // rows show the glyph.
    EXPECT_EQ(plain.backgroundColor().alpha(), 0);
    EXPECT_FALSE(plain.showsGlyph());
    EXPECT_EQ(plain.nameColor(), hexColor("#f2eeff"));
    enter(&current);
    EXPECT_EQ(current.backgroundColor(), hexColor("#332c66"));
    leave(&current);
    EXPECT_EQ(current.backgroundColor(), currentFill);
    EXPECT_TRUE(all.showsGlyph());
    EXPECT_EQ(all.nameColor(), hexColor("#c9a6ff"));
    // Only the all-languages kind carries count text; the language kind gives an empty string.
    EXPECT_EQ(all.countText(), "99");
    EXPECT_EQ(plain.countText(), "");

    // Pressed inside, released outside: no click.
    sendMouse(&plain, QEvent::MouseButtonPress, {20, 12});
    // The release at y 60 lies below the 25-high row, so the pair counts as no click; click then
    // presses and releases inside, giving 1.
    sendMouse(&plain, QEvent::MouseButtonRelease, {20, 60}, Qt::NoButton);
    EXPECT_EQ(clicks, 0);
    click(&plain);
    EXPECT_EQ(clicks, 1);

    // Language rows expose radio buttons whose Value reports selection, 1 or 0; the all-languages
    // row is a plain button, and its accessible press calls the callback, making 2.
    EXPECT_EQ(accessible(&current)->role(), QAccessible::RadioButton);
    EXPECT_EQ(accessible(&current)->text(QAccessible::Value), "1");
    EXPECT_EQ(accessible(&plain)->text(QAccessible::Value), "0");
    EXPECT_EQ(accessible(&all)->role(), QAccessible::Button);
    EXPECT_EQ(accessible(&all)->text(QAccessible::Name), "All languages");
    accessiblePress(&all);
    EXPECT_EQ(clicks, 2);
}

// At 160 wide beside a count of 99 the long name is cut with U+2026, while the tooltip carries the
// whole name through PlainText::toolTip.
TEST_F(Rows, ALongPickerNameIsCutBeforeTheCountAndWholeInTheTooltip) {
    const QString name = "Bahasa Indonesia / Bahasa Indonesia / Bahasa Indonesia";
    LanguagePickerRowView row(name, false, LanguagePickerRowView::Kind::allLanguages(99), [] {});
    row.resize(160, 25);
    EXPECT_TRUE(row.displayedName().endsWith(QChar(0x2026)));
    EXPECT_EQ(row.toolTip(), zeduv::PlainText::toolTip(name));
    // The divider comes back as a new widget that this test owns and deletes; its height is fixed
    // at 11.
    QWidget* divider = LanguagePickerRowView::dividerView();
    EXPECT_EQ(divider->height(), 11);
    delete divider;
}

TEST_F(Rows, Renders) {
    {
        Backdrop sheet(hexColor("#211c46"));
        // Builds one row, sets every field and applies before adding it to the sheet; hover and
        // only default to false.
        const auto add = [&](const char* code, const char* name, Position p, int next, int count, bool hover = false,
                             bool only = false) {
            auto* row = new LanguageOrderRowView(code, name);
            row->position = p;
            row->nextStop = next;
            row->stopCount = count;
            row->isOnlyLanguage = only;
            row->isHovering = hover;
            row->apply();
            sheet.add(row);
        };
        add("en", "English", Position::stop(1), 4, 3);
        add("de", "Deutsch", Position::active(2), 4, 3);
        add("uk", "Українська", Position::stop(3), 4, 3, true);
        add("fr", "Français", Position::outside(), 4, 3);
        add("es", "Español", Position::outside(), 4, 3, true);
        add("el", "Ελληνικά", Position::active(1), 2, 1, false, true);
        // One 48-high slot for each of the six rows added, plus 24.
        sheet.resize(480, 6 * 48 + 24);
        sheet.show();
        // Events are processed so layout and show settle before the sheet is rendered.
        QApplication::processEvents();
        // Only the dark shot is checked, and only for having been produced.
        EXPECT_FALSE(testsupport::renderPng(sheet, "languages", "order-rows").dark.isNull());
    }
    {
        // Names in other scripts beside a Latin one, in the row's two weights.
        Backdrop sheet(hexColor("#1d1940"), 12);
        const std::pair<const char*, const char*> names[] = {{"en", "English"}, {"hi", "हिन्दी"}, {"ar", "العربية"},
                                                             {"bn", "বাংলা"},     {"th", "ไทย"},     {"zh", "中文"}};
        int stop = 1;
        for (const auto& [code, name] : names) {
            auto* row = new LanguageOrderRowView(code, name);
            // Odd counters give stops and even ones outside rows, so the six scripts alternate
            // between the row's two weights.
            row->position = stop % 2 ? Position::stop(stop) : Position::outside();
            row->nextStop = 1;
            row->stopCount = 3;
            row->apply();
            sheet.add(row);
            ++stop;
        }
        sheet.resize(480, 6 * 48 + 24);
        sheet.show();
        QApplication::processEvents();
        EXPECT_FALSE(testsupport::renderPng(sheet, "languages", "order-rows-scripts").dark.isNull());
    }
    {
        Backdrop sheet(hexColor("#1d1940"), 8);
        sheet.add(new LanguagePickerRowView("Auto-detect", false, LanguagePickerRowView::Kind::language(), [] {}));
        sheet.add(new LanguagePickerRowView("English", true, LanguagePickerRowView::Kind::language(), [] {}));
        auto* hovered = new LanguagePickerRowView("Deutsch", false, LanguagePickerRowView::Kind::language(), [] {});
        sheet.add(hovered);
        sheet.add(LanguagePickerRowView::dividerView());
        sheet.add(new LanguagePickerRowView("All languages", false, LanguagePickerRowView::Kind::allLanguages(99), [] {}));
        // Five widgets at 33 each, four rows and the divider, plus 8.
        sheet.resize(240, 5 * 33 + 8);
        sheet.show();
        QApplication::processEvents();
        // Hover is entered after show and processEvents so the render captures the hover fill.
        enter(hovered);
        EXPECT_FALSE(testsupport::renderPng(sheet, "languages", "picker-rows").dark.isNull());
    }
}
