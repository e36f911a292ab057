/*
 * Tests ReplacementRowView rows in the replacements section through vocabtest::SectionFixture,
 * which provides the rule store, the section, its scroll area, an elsewhere widget and row
 * helpers. From the asserts, addRules(n) stores rules "heard i" to "Write i". Saving rebuilds the
 * list, so tests fetch rows again with row(i) after any change rather than keeping old pointers.
 * The tests cover opening, cancelling and committing the inline editor, refused and failed saves,
 * deletes, hover under a scrolled pointer, the add flash timing and raw label text.
 */
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Text/BorderlessButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Text/RefusalMessageRow.h"
#include "Zeduv/Foundation/L.h"
#include "support/AnimationDriver.h"
#include "SectionFixture.h"

#include <QCursor>
#include <QScrollBar>

using namespace zeduv;
using vocabtest::settle;

namespace {

class Rows : public vocabtest::SectionFixture {};

// Builds an expected rule from its two sides, to compare with the store's rules.
kit::ReplacementRule rule(const char* h, const char* w) { return {h, w}; }

}  // namespace

TEST_F(Rows, ClickOpensTheEditorWithHeardFocusedAndEscapeSavesNothing) {
    addRules(2);
    show();
    ReplacementRowView* first = row(0);
    // A click on a row opens its editor with the heard side focused and hides the row's static
    // heard label.
    clickRow(first);
    ASSERT_TRUE(first->isEditing());
    ASSERT_NE(first->editor(), nullptr);
    EXPECT_EQ(focus(), first->editor()->heardField);
    EXPECT_TRUE(first->heardLabel->isHidden());
    EXPECT_TRUE(first->showsEditingOutline());

    first->editor()->heardField->setText("changed");
    // Escape throws away the edit: the label shows "heard 0" again and the store is unchanged.
    QTest::keyClick(first->editor()->heardField, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(first->isEditing());
    EXPECT_FALSE(first->heardLabel->isHidden());
    EXPECT_EQ(first->heardLabel->text(), "heard 0");
    EXPECT_EQ(store->rules().at(0), rule("heard 0", "Write 0"));
}

TEST_F(Rows, AnEmptyWriteSideKeepsTheEditorOpen) {
    addRules(1);
    show();
    clickRow(row(0));
    ReplacementPairField* editor = row(0)->editor();
    editor->writeField->setFocus();
    editor->writeField->selectAll();
    // Clears the write side, so the pair is incomplete and Return cannot save it.
    editor->writeField->del();
    QTest::keyClick(editor->writeField, Qt::Key_Return);
    settle();
    ASSERT_TRUE(row(0)->isEditing());
    // The arrow keeps the count color because the pair is incomplete, and the store still has the
    // old rule.
    EXPECT_EQ(editor->arrow->color().dark(), VLColor::cardCountText().dark());
    EXPECT_EQ(store->rules().at(0), rule("heard 0", "Write 0"));
}

TEST_F(Rows, ClickingAnotherRowSavesTheOpenOneAndOpensTheClickedRule) {
    addRules(3);
    show();
    clickRow(row(0));
    row(0)->editor()->writeField->setText("Written");
    // Clicking row 2 saves row 0 first; the save rebuilds the list, so row 2 is opened in the new
    // list.
    clickRow(row(2));
    EXPECT_EQ(store->rules().at(0), rule("heard 0", "Written"));
    // The list was rebuilt by the save; the clicked rule's editor is open in the new list.
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(row(0)->writeLabel->text(), "Written");
    EXPECT_FALSE(row(0)->isEditing());
    EXPECT_TRUE(row(2)->isEditing());
    EXPECT_EQ(focus(), row(2)->editor()->heardField);

    // A refused change stays open and tinted while the next row opens too.
    row(2)->editor()->heardField->setText("HEARD 1");  // a duplicate of rule 1
    clickRow(row(1));
    EXPECT_TRUE(row(2)->isEditing());
    ASSERT_TRUE(row(2)->editor()->warningTint());
    EXPECT_EQ(row(2)->editor()->warningTint()->dark(), VLColor::warning().dark());
    EXPECT_TRUE(row(1)->isEditing());
    EXPECT_EQ(store->rules().at(2), rule("heard 2", "Write 2"));
}

TEST_F(Rows, MovingTheFocusOutCommitsAndAFailedWriteKeepsTheEditorOpen) {
    addRules(2);
    show();
    clickRow(row(1));
    row(1)->editor()->writeField->setText("Kept");
    // Focus moving to a widget outside the editor commits it, the same as Return.
    elsewhere->setFocus();
    settle();
    EXPECT_EQ(store->rules().at(1), rule("heard 1", "Kept"));
    EXPECT_FALSE(row(1)->isEditing());

    clickRow(row(0));
    row(0)->editor()->writeField->setText("Lost?");
    // Once writes fail, Return keeps the editor open with the typed text, tints it in the
    // destructive color and shows the section's save-failed message.
    folder.breakWrites();
    QTest::keyClick(row(0)->editor()->writeField, Qt::Key_Return);
    settle();
    ASSERT_TRUE(row(0)->isEditing());
    EXPECT_EQ(row(0)->editor()->writeField->text(), "Lost?");
    ASSERT_TRUE(row(0)->editor()->warningTint());
    EXPECT_EQ(row(0)->editor()->warningTint()->dark(), VLColor::destructive().dark());
    EXPECT_TRUE(section->currentLook().showsMessage) << section->currentLook().text.toStdString();
    EXPECT_TRUE(section->messageRow->isVisible());
    EXPECT_EQ(section->messageRow->messageLabel->text().toStdString(), L("replacements.error.saveFailed"));
    EXPECT_EQ(store->rules().at(0), rule("heard 0", "Write 0"));
}

TEST_F(Rows, DeleteRemovesTheRuleFromItsOwnClick) {
    addRules(3);
    show();
    // The delete button acts on its own click without opening the editor; rule 2 moves up to index
    // 1.
    QTest::mouseClick(static_cast<QWidget*>(row(1)->deleteButton), Qt::LeftButton);
    settle();
    ASSERT_EQ(store->rules().size(), 2u);
    EXPECT_EQ(store->rules().at(1), rule("heard 2", "Write 2"));
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(Rows, ScrollingUnderAStillPointerMovesTheHover) {
    addRules(10);
    show(true, 260);
    // The rules must overflow the view, or there would be nothing to scroll under the pointer.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    ReplacementRowView* under = row(4);
    scroll->ensureWidgetVisible(under, 0, 0);
    settle();
    const QPoint global = under->mapToGlobal(QPoint(40, under->height() / 2));
    QCursor::setPos(global);
    // Some platforms cannot move the pointer, and this test needs a real position.
    if (QCursor::pos() != global) GTEST_SKIP() << "this platform does not place the pointer";
    section->list()->refreshHover();
    EXPECT_TRUE(under->isHovered());
    // Scrolling one row height plus one pixel moves the row under the fixed pointer from 4 to 5,
    // and the hovered row shows its edit label.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + ReplacementRowView::rowHeight + 1);
    settle();
    EXPECT_FALSE(under->isHovered());
    EXPECT_TRUE(row(5)->isHovered());
    EXPECT_FALSE(row(5)->editLabel->isHidden());
    // An inactive window shows no hover.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    settle();
    // With another window active, refreshing the hover clears it, so an inactive pane shows no
    // hover.
    section->list()->refreshHover();
    EXPECT_FALSE(row(5)->isHovered());
}

TEST_F(Rows, FlashFadesAfterItsTimeUnlessEditing) {
    // The driver controls animation time, so flashMs and unflashMs are stepped exactly.
    testsupport::AnimationDriver driver;
    addRules(1);
    show();
    section->pair->heardField->setText("new heard");
    section->pair->writeField->setText("New write");
    section->addCurrent();
    ReplacementRowView* added = row(1);
    EXPECT_TRUE(added->isFlashing());
    EXPECT_FALSE(row(0)->isFlashing());
    // The flash lasts flashMs: it still holds one millisecond before that, ends at flashMs and
    // starts the "unflash" fade.
    driver.advance(ReplacementRowView::flashMs - 1);
    EXPECT_TRUE(added->isFlashing());
    driver.advance(1);
    EXPECT_FALSE(added->isFlashing());
    EXPECT_TRUE(added->animations().isAnimating("unflash"));
    driver.advance(ReplacementRowView::unflashMs);
    // Once unflashMs has passed, the row has no background color left.
    EXPECT_FALSE(added->backgroundColor().has_value());

    // Editing when the flash ends: the bar stays.
    section->pair->heardField->setText("third");
    section->pair->writeField->setText("Third");
    section->addCurrent();
    clickRow(row(2));
    // When the flash time runs out while its editor is open, the row keeps flashing.
    driver.advance(ReplacementRowView::flashMs);
    EXPECT_TRUE(row(2)->isEditing());
    EXPECT_TRUE(row(2)->isFlashing());
}

TEST_F(Rows, SidesShowAsTyped) {
    // Sides holding markup are shown exactly as typed, tags included.
    store->add("<b>x</b>", "<i>y</i>");
    show();
    EXPECT_EQ(row(0)->heardLabel->text(), "<b>x</b>");
    EXPECT_EQ(row(0)->writeLabel->text(), "<i>y</i>");
}
