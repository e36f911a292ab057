// The pill text field: radius, borders by focus and warning, the callbacks' triggers, the
// placeholder font, focus refresh and a click on the margin.
#include "ControlsTestSupport.h"

#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLPillField.h"

using namespace zeduv;
using controlstest::ControlsTest;

namespace {

class PillFieldTest : public ControlsTest {};

// A 32-pixel height gives a radius of 16, half the height. After the override of 12, the radius
// stays 12 even when the height grows to 40, so the override wins over the half-height rule.
TEST_F(PillFieldTest, RadiusIsHalfTheHeightUnlessOverridden) {
    VLPillField pill("Search", QStringLiteral("magnifyingglass"));
    EXPECT_EQ(pill.sizeHint().height(), 32);
    pill.resize(200, 32);
    EXPECT_DOUBLE_EQ(pill.cornerRadius(), 16);
    pill.setCornerRadiusOverride(12.0);
    pill.resize(200, 40);
    EXPECT_DOUBLE_EQ(pill.cornerRadius(), 12);
    // An icon name was passed to the constructor, so the field is expected to have built an icon
    // view.
    ASSERT_NE(pill.iconView(), nullptr);
}

TEST_F(PillFieldTest, WarningTintBeatsFocus) {
    auto* pill = place(new VLPillField("Word", std::nullopt), QSize(200, 32));
    // Dark is chosen, so every colour below is compared with the dark side of its dynamic colour.
    Appearance::setChoice(pill, Appearance::Choice::dark);
    EXPECT_EQ(pill->border().width, 0);  // no resting border
    // The resting border is opt-in; turning it on gives a 1-pixel hairline.
    pill->setShowsRestingBorder(true);
    EXPECT_EQ(pill->border().width, 1);
    EXPECT_EQ(pill->border().color, VLColor::hairline().dark());

    pill->textField->setFocus();
    ASSERT_TRUE(pill->isFocused());
    // The warning is set while the field holds focus, and the border takes the warning's width of
    // 1.5 and its colour rather than the focus look.
    pill->setWarningTint(VLColor::destructive());
    EXPECT_EQ(pill->border().width, 1.5);
    EXPECT_EQ(pill->border().color, VLColor::destructive().dark());
    // With the warning cleared and focus kept, the border falls back to the focus style: still 1.5
    // wide, but accent at 0.6 alpha.
    pill->setWarningTint(std::nullopt);
    EXPECT_EQ(pill->border().width, 1.5);
    EXPECT_EQ(pill->border().color, ControlPaint::withAlpha(VLColor::accent().dark(), 0.6));

    // While focused, the fill is surface3. Once a focused background is given, the black/white
    // pair yields black in the dark appearance.
    EXPECT_EQ(pill->fillColor(), VLColor::surface3().dark());
    pill->setFocusedBackground(vlDynamic(hexColor("#000000"), hexColor("#ffffff")));
    EXPECT_EQ(pill->fillColor(), hexColor("#000000"));
}

TEST_F(PillFieldTest, CallbacksFollowTheUser) {
    auto* pill = place(new VLPillField("Word", std::nullopt), QSize(200, 32));
    QStringList changes;
    int submits = 0;
    QList<bool> focus;
    pill->onChange = [&](const QString& t) { changes << t; };
    pill->onSubmit = [&] { ++submits; };
    pill->onFocusChange = [&](bool f) { focus << f; };

    pill->textField->setText("from code");  // not an edit by the user
    EXPECT_TRUE(changes.isEmpty());
    // The text set from code is cleared here, so the typed "h" makes up the whole reported text.
    pill->textField->clear();
    // Gaining focus reports true once; one typed key reports the full text, not just the key.
    pill->textField->setFocus();
    QTest::keyClicks(pill->textField, "h");
    EXPECT_EQ(changes, QStringList{"h"});
    EXPECT_EQ(focus, QList<bool>{true});
    // Return is the key that fires onSubmit, once per press.
    QTest::keyClick(pill->textField, Qt::Key_Return);
    EXPECT_EQ(submits, 1);

    // Moving focus to another line edit in the same window must report false, so focus is reported
    // both ways.
    auto* other = new QLineEdit(window());
    other->show();
    other->setFocus();
    EXPECT_EQ(focus, (QList<bool>{true, false}));
}

TEST_F(PillFieldTest, PlaceholderKeepsRegularWeight) {
    VLPillField pill("Search your words…", QStringLiteral("magnifyingglass"));
    pill.setFontSize(12.5);
    pill.setFontWeight(QFont::Medium);
    EXPECT_DOUBLE_EQ(pill.textField->font().pointSizeF(), pill.placeholderFont().pointSizeF());
    EXPECT_EQ(pill.textField->font().weight(), QFont::Medium);
    EXPECT_EQ(pill.placeholderFont().weight(), QFont::Normal);
}

TEST_F(PillFieldTest, RefreshFocusReportsAChangeOnce) {
    auto* pill = place(new VLPillField("Word", std::nullopt), QSize(200, 32));
    QList<bool> focus;
    // Focus moved before the callback was installed: the owner refreshes.
    pill->textField->setFocus();
    pill->onFocusChange = [&](bool f) { focus << f; };
    // Both calls see the field already focused, matching the state it last knew.
    pill->refreshFocus(window());
    pill->refreshFocus(window());
    EXPECT_TRUE(focus.isEmpty());  // already focused: nothing to report

    // A null focus widget means the field lost focus. The second null call finds no change, so the
    // loss is reported once. Passing the window again reports the gain.
    pill->refreshFocus(nullptr);
    pill->refreshFocus(nullptr);
    EXPECT_EQ(focus, QList<bool>{false});
    pill->refreshFocus(window());
    EXPECT_EQ(focus, (QList<bool>{false, true}));
}

TEST_F(PillFieldTest, AClickOnTheMarginFocusesTheField) {
    auto* pill = place(new VLPillField("Word", std::nullopt), QSize(200, 32));
    ASSERT_FALSE(pill->textField->hasFocus());
    // The point is 4 pixels in from the left at mid-height of the 32-high pill, on the margin. The
    // click must still hand focus to the inner text field.
    QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(4, 16));
    EXPECT_TRUE(pill->textField->hasFocus());
    EXPECT_TRUE(pill->isFocused());
}

}  // namespace
