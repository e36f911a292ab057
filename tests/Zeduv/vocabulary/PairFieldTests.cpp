/*
 * Tests ReplacementPairField, the two-sided heard/write editor, in its pill, inline and orb
 * styles. Each test builds a field inside a vocabtest::Window, which also offers a focus target
 * named elsewhere, and types through the local type helper so the field reacts as it would to a
 * user. The tests cover the grapheme counters, the 120-grapheme cap, Return, Tab and Escape
 * routing, when focus counts as lost, the arrow and outline colors, and a PNG per style.
 */
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLOrbPopover.h"
#include "Zeduv/Text/ReplacementPairField.h"
#include "support/RenderPng.h"
#include "VocabularyTestSupport.h"

#include <QKeyEvent>

using namespace zeduv;
using Style = ReplacementPairField::Style;

namespace {

// Every test needs the shared QApplication from vocabtest::setUpApp before it creates any widget.
class PairField : public ::testing::Test {
protected:
    void SetUp() override { vocabtest::setUpApp(); }
};

// Types text into a side as the user does (textEdited follows).
void type(QLineEdit* field, const QString& text) {
    // The side gets focus before the insert so that focus-driven looks, such as the orb outline,
    // match what typing would show.
    field->setFocus();
    field->insert(text);
}

// The tests compare only the dark variant of a label's color, so one expected QColor is enough per
// check.
QColor counterColor(const KitLabel* counter) { return counter->color().dark(); }

// Records the key presses that reach a widget.
struct KeyRecorder : QObject {
    std::vector<int> keys;
    // It returns false so each key press still reaches its target; the recorder only watches,
    // which lets the Escape test see whether a key was passed on.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
        return false;
    }
};

}  // namespace

TEST_F(PairField, CountersCountGraphemesAndCapAtOneHundredTwenty) {
    // Each case types into the heard side only, in one style, and gives the counter text and
    // grapheme count the field should end up with.
    struct Case {
        Style style;
        QString typed;
        bool counterShown;
        QString counterText;
        int keptGraphemes;
    };
    // Written as one user-visible character made of several code points, so it checks that
    // counting and cutting work in graphemes and not in QChars.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    const Case cases[] = {
        {Style::pill, QString(99, 'a'), false, {}, 99},
        {Style::pill, QString(100, 'a'), true, "100/120", 100},
        {Style::orb, QString(100, 'a'), true, "100", 100},
        {Style::inline_, QString(100, ' '), true, "100/120", 100},  // counted as typed
        {Style::pill, QString(150, 'b'), true, "120/120", 120},
        {Style::orb, family.repeated(121), true, "120", 120},
    };
    // A fresh field and window per case keeps counters and caps from carrying over between cases.
    for (const Case& c : cases) {
        auto* field = new ReplacementPairField(c.style);
        vocabtest::Window w(field);
        type(field->heardField, c.typed);
        SCOPED_TRACE(c.typed.left(8).toStdString());
        // The first case, at 99 characters, hides the counter; the second, at 100, shows it, so
        // 100 is where the counter appears.
        EXPECT_EQ(field->heardCounter->isVisible(), c.counterShown);
        if (c.counterShown) {
            // Pill and inline read "n/120", while orb shows only "n". For example, 150 typed 'b's
            // are cut to 120 and read "120/120".
            EXPECT_EQ(field->heardCounter->text(), c.counterText);
        }
        // The sides count apart: typing only into the heard side leaves the write counter hidden.
        EXPECT_FALSE(field->writeCounter->isVisible());
        // A capped side turns its counter to "#ff8fa2", leaves the cursor at the end, and keeps
        // the start of what was typed, so text is cut from the end.
        if (c.keptGraphemes == 120) {
            EXPECT_EQ(counterColor(field->heardCounter), QColor("#ff8fa2"));
            EXPECT_EQ(field->heardField->cursorPosition(), field->heardField->text().size());
            EXPECT_TRUE(field->heardField->text().startsWith(c.typed.left(4)));
        } else if (c.counterShown) {
            EXPECT_EQ(counterColor(field->heardCounter), VLColor::textTertiary().dark());
        }
    }
    // The family emoji is one character: 120 of them stay whole.
    auto* field = new ReplacementPairField(Style::pill);
    vocabtest::Window w(field);
    // 121 family emoji are one over the cap; the check below shows that exactly 120 whole emoji
    // remain and none is split.
    type(field->writeField, family.repeated(121));
    EXPECT_EQ(field->writeField->text(), family.repeated(120));
    // Deleting back below 100 hides the counter again.
    field->writeField->setText(QString(100, 'x'));
    // setText does not emit textEdited, so the counter is refreshed by hand here, unlike backspace
    // below, which counts as an edit.
    field->refreshCounter();
    EXPECT_TRUE(field->writeCounter->isVisible());
    field->writeField->setFocus();
    field->writeField->end(false);
    // One backspace takes the text from 100 to 99 characters, under the point where the counter
    // shows.
    field->writeField->backspace();
    EXPECT_FALSE(field->writeCounter->isVisible());
}

TEST_F(PairField, ReturnTabAndEscape) {
    auto* field = new ReplacementPairField(Style::pill);
    vocabtest::Window w(field);
    int submits = 0;
    // onSubmit counts submits so each Return can be checked on its own.
    field->onSubmit = [&] { ++submits; };

    // Return in the heard side with the pair incomplete moves to the write side.
    type(field->heardField, "teh");
    // With "teh" on the heard side and nothing on the write side, the pair is incomplete, so
    // Return moves focus to the write side.
    vocabtest::key(field->heardField, Qt::Key_Return);
    EXPECT_EQ(submits, 0);
    EXPECT_EQ(w.window.focusWidget(), field->writeField);
    // Return in the write side submits even with the heard side empty.
    field->heardField->clear();
    vocabtest::key(field->writeField, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    // Complete: Return in the heard side submits.
    field->heardField->setText("teh");
    field->writeField->setText("the");
    // Both sides now hold text, so Return on the heard side submits too, which brings the count to
    // 2.
    vocabtest::key(field->heardField, Qt::Key_Return);
    EXPECT_EQ(submits, 2);

    // Tab: heard → write; write → out of the control.
    field->heardField->setFocus();
    vocabtest::key(field->heardField, Qt::Key_Tab);
    EXPECT_EQ(w.window.focusWidget(), field->writeField);
    vocabtest::key(field->writeField, Qt::Key_Tab);
    // Tab from the write side leaves the field for the next widget in the window.
    EXPECT_EQ(w.window.focusWidget(), w.elsewhere);

    // Escape without onCancel reaches the parent; with it, it is consumed.
    KeyRecorder parentKeys;
    // The filter sits on the window, so it only sees an Escape that the field did not consume.
    w.window.installEventFilter(&parentKeys);
    vocabtest::key(field->heardField, Qt::Key_Escape);
    EXPECT_EQ(parentKeys.keys, std::vector<int>{Qt::Key_Escape});
    int cancels = 0;
    field->onCancel = [&] { ++cancels; };
    vocabtest::key(field->heardField, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    // The count is still 1, from the first Escape, so the second one, which has an onCancel, never
    // reached the window.
    EXPECT_EQ(parentKeys.keys.size(), 1u);
}

TEST_F(PairField, InlineFocusLossOnlyWhenLeavingBothSides) {
    auto* field = new ReplacementPairField(Style::inline_);
    vocabtest::Window w(field);
    // Focus starts outside the field so the first focus on the heard side is a real change.
    w.elsewhere->setFocus();
    vocabtest::settle();
    std::vector<bool> changes;
    int losses = 0;
    field->onFocusChanged = [&](bool f) { changes.push_back(f); };
    field->onFocusLost = [&] { ++losses; };

    field->heardField->setFocus();
    vocabtest::settle();
    EXPECT_EQ(changes, std::vector<bool>{true});
    field->writeField->setFocus();
    vocabtest::settle();
    // Moving from heard to write stays inside the control, so it reports no change and no loss.
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(losses, 0);
    // Another application taking the keyboard leaves the window's focus widget in place.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(field->writeField, &away);
    vocabtest::settle();
    EXPECT_EQ(losses, 0);
    EXPECT_TRUE(field->isFocused());

    w.elsewhere->setFocus();
    vocabtest::settle();
    // Only focus moving to a widget outside both sides reports false and calls onFocusLost once.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(losses, 1);

    // A click left of the arrow focuses the heard side, right of it the write side.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(2, field->height() / 2));
    // A click a couple of pixels in from either edge lands beside a side rather than on it, and
    // still focuses the nearer side.
    EXPECT_TRUE(field->heardHasFocus());
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 2, field->height() / 2));
    EXPECT_EQ(w.window.focusWidget(), field->writeField);
}

TEST_F(PairField, ArrowAccentOnlyWhenCompleteAndUntinted) {
    auto* field = new ReplacementPairField(Style::pill);
    vocabtest::Window w(field);
    // The arrow is accent-colored only while both sides hold text and no warning tint is set; with
    // either side empty it uses the card count color.
    EXPECT_EQ(field->arrow->color().dark(), VLColor::cardCountText().dark());
    type(field->heardField, "teh");
    EXPECT_EQ(field->arrow->color().dark(), VLColor::cardCountText().dark());
    type(field->writeField, "the");
    EXPECT_EQ(field->arrow->color().dark(), VLColor::accent().dark());
    // A warning tint overrides completeness: the arrow goes back to the count color and the border
    // takes the tint's color.
    field->setWarningTint(VLColor::pin());
    EXPECT_EQ(field->arrow->color().dark(), VLColor::cardCountText().dark());
    EXPECT_EQ(field->borderColor(), VLColor::pin().dark());
    field->setWarningTint(std::nullopt);
    EXPECT_EQ(field->arrow->color().dark(), VLColor::accent().dark());
    // Spaces only are not complete.
    field->writeField->setText("   ");
    field->refreshCounter();
    EXPECT_FALSE(field->isComplete());
}

TEST_F(PairField, OrbOutlineThickensWhenFocused) {
    auto* field = new ReplacementPairField(Style::orb);
    vocabtest::Window w(field);
    // Focus is sent elsewhere first so the outline starts at its unfocused width of 1.
    w.elsewhere->setFocus();
    vocabtest::settle();
    EXPECT_EQ(field->lineWidth(), 1);
    field->heardField->setFocus();
    vocabtest::settle();
    EXPECT_TRUE(field->isFocused());
    // Focusing either side thickens the orb outline to 1.5 and switches border and fill to the
    // popover's field colors.
    EXPECT_EQ(field->lineWidth(), 1.5);
    EXPECT_EQ(field->borderColor(), VLOrbPopover::fieldFocusRing());
    EXPECT_EQ(field->fillColor(), VLOrbPopover::fieldBackground());
}

TEST_F(PairField, Renders) {
    struct Case {
        Style style;
        const char* name;
    };
    // One image per style, each holding a filled field above an empty one, so both looks can be
    // compared.
    for (const Case& c : {Case{Style::pill, "pair-pill"}, Case{Style::inline_, "pair-inline"}, Case{Style::orb, "pair-orb"}}) {
        auto* field = new ReplacementPairField(c.style);
        vocabtest::Window w(field, {420, 90});
        type(field->heardField, "kubernetes cluster");
        // "Kubernetes " plus 96 'k's is 107 characters, over 100, so the write counter shows in
        // the image.
        type(field->writeField, QString("Kubernetes ") + QString(96, 'k'));
        // Clears any tint on the pill so the image shows the untinted look.
        if (c.style == Style::pill) field->setWarningTint(std::nullopt);
        auto* sheet = new QWidget;
        sheet->setLayout(new QVBoxLayout);
        auto* empty = new ReplacementPairField(c.style);
        sheet->layout()->addWidget(field);
        sheet->layout()->addWidget(empty);
        sheet->resize(420, 100);
        field->heardField->setFocus();
        // The sheet is never shown, so the focused look is applied by a direct call before
        // rendering.
        field->focusChanged();
        testsupport::renderPng(*sheet, "vocabulary", c.name);
        delete sheet;
    }
}
