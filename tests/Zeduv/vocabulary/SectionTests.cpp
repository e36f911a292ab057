/*
 * Widget tests for the replacements section. They cover which parts show for a given rule count,
 * how the entry pair validates and reports refusals, the example chips, adding, search and delete
 * by store position, and rebuilds held back while a row is being edited. Most tests build the
 * section through the fixture's show, drive it by direct calls or simulated input, and call settle
 * so posted work runs before they check. A separate table test covers visibleRules, the filter
 * that search applies, and a last test renders snapshots.
 */
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Text/BorderlessButton.h"
#include "Zeduv/Text/ExampleChipButton.h"
#include "Zeduv/Text/RefusalMessageRow.h"
#include "SectionFixture.h"
#include <QScrollBar>
#include "support/RenderPng.h"

using namespace zeduv;
using vocabtest::settle;

namespace {

class Section : public vocabtest::SectionFixture {
protected:
    // Sets both fields without key events, so the counter refresh and the validation that typing
    // would trigger are called by hand. The message row and add button then reflect this pair.
    void enter(const QString& heard, const QString& write) {
        section->pair->heardField->setText(heard);
        section->pair->writeField->setText(write);
        section->pair->refreshCounter();
        section->validate();
    }
    std::string message() const { return section->messageRow->messageLabel->text().toStdString(); }
};

// Builds a rule value to compare against store contents with EXPECT_EQ.
kit::ReplacementRule ruleOf(const std::string& h, const std::string& w) { return {h, w}; }

}  // namespace

TEST_F(Section, SearchFromTwelveRulesFooterBelow) {
    // The counts straddle the thresholds: search appears from 12 rules, the footer count shows for
    // 1 to 11, and the example chips only when there are no rules.
    for (int n : {0, 1, 11, 12}) {
        SCOPED_TRACE(n);
        // Each count gets its own subfolder, so the rules stored in earlier iterations do not
        // carry over into this one.
        store = std::make_shared<Replacements>(folder.path / std::to_string(n));
        addRules(n);
        show();
        EXPECT_EQ(section->searchRow->isVisible(), n >= 12);
        EXPECT_EQ(section->footerCount->isVisible(), n >= 1 && n <= 11);
        EXPECT_EQ(section->footerCount->text().toStdString(),
                  n == 1 ? "1 replacement rule" : formatText(L("replacements.count"), {std::to_string(n)}));
        EXPECT_EQ(section->countLabel->text().toStdString(), formatText(L("replacements.countShort"), {std::to_string(n)}));
        EXPECT_EQ(rows().size(), static_cast<std::size_t>(n));
        EXPECT_EQ(section->exampleChips().size(), n == 0 ? 2u : 0u);
    }
}

TEST_F(Section, WithoutAStoreTheEmptyCardShowsAndAddingChangesNothing) {
    // Without a store the empty card shows its two chips and the add button is enabled. addCurrent
    // still leaves the entry as typed, because there is no store to put the rule in.
    show(false);
    EXPECT_EQ(section->exampleChips().size(), 2u);
    EXPECT_EQ(section->list(), nullptr);
    enter("teh", "the");
    EXPECT_TRUE(section->addButton->isEnabled());
    section->addCurrent();
    EXPECT_EQ(section->pair->heardField->text(), "teh");
}

TEST_F(Section, AChipFillsBothSidesAndFocusesWrite) {
    show();
    ExampleChipButton* chip = section->exampleChips().at(0);
    QTest::mouseClick(static_cast<QWidget*>(chip), Qt::LeftButton, {}, QPoint(chip->width() - 4, chip->height() / 2));
    settle();
    EXPECT_EQ(section->pair->heardField->text().toStdString(), L("replacements.example1.heard"));
    EXPECT_EQ(section->pair->writeField->text().toStdString(), L("replacements.example1.write"));
    EXPECT_EQ(focus(), section->pair->writeField);
    EXPECT_TRUE(section->addButton->isEnabled());
    EXPECT_EQ(chip->identifier(), zeduv::Lq("replacements.example1.heard") + QChar(0x1f) +
                                      zeduv::Lq("replacements.example1.write"));
    EXPECT_FALSE(section->messageRow->isVisible());
}

TEST_F(Section, AChipForAHeardTextInUseShowsTheDuplicate) {
    show();
    ExampleChipButton* chip = section->exampleChips().at(1);
    // The rule is added after show, so the chip still offers this heard text and tapping it runs
    // into the duplicate check. The store holds only this rule, so the duplicate is at index 0.
    store->add(L("replacements.example2.heard"), "mine");  // no rebuild yet: the chip stays
    section->exampleTapped(chip);
    EXPECT_EQ(message(), formatText(L("replacements.error.duplicate"), {"mine"}));
    EXPECT_TRUE(section->messageRow->editItButton()->isVisible());
    EXPECT_EQ(section->duplicateIndex(), 0u);
}

TEST_F(Section, RefusalsUnderTheEntry) {
    store->add("Teh", "the");
    store->add("recieve", "receive");
    show();
    struct Case {
        QString heard, write;
        bool message;
        std::string text;
        std::optional<QColor> dot;
        bool editIt;
        bool addEnabled;
    };
    // The rows run in order on the same section. They are a case-insensitive duplicate of Teh,
    // reported with that rule's write text; a write equal to heard once trimmed; a 121-character
    // heard text refused as too long; a blank write refused with no message; and a valid pair.
    // Only the duplicate offers edit it, and only the last row enables adding.
    const Case cases[] = {
        {"teh", "THE", true, formatText(L("replacements.error.duplicate"), {"the"}), VLColor::pin().dark(), true, false},
        {"same", " same ", true, L("replacements.error.identical"), VLColor::pin().dark(), false, false},
        {QString(121, 'a'), "b", true, L("replacements.error.tooLong"), VLColor::destructive().dark(), false, false},
        {"only heard", "  ", false, "", std::nullopt, false, false},
        {"fine", "Fine!", false, "", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard.left(10).toStdString());
        enter(c.heard, c.write);
        EXPECT_EQ(section->messageRow->isVisible(), c.message);
        if (c.message) {
            EXPECT_EQ(message(), c.text);
            // The dot colour marks the severity: pin for a duplicate or identical pair,
            // destructive for a length refusal. The entry pair is tinted with the same colour.
            EXPECT_EQ(section->messageRow->messageDot->color().dark(), *c.dot);
            EXPECT_EQ(section->pair->warningTint()->dark(), *c.dot);
            EXPECT_EQ(section->messageRow->messageLabel->color().dark(),
                      c.dot == VLColor::pin().dark() ? QColor("#ffecb8") : QColor("#ffc9d2"));
        } else {
            EXPECT_FALSE(section->pair->warningTint());
        }
        EXPECT_EQ(section->messageRow->editItButton()->isVisible(), c.editIt);
        EXPECT_EQ(section->addButton->isEnabled(), c.addEnabled);
    }
}

TEST_F(Section, EditItClearsTheSearchAndOpensTheDuplicate) {
    addRules(13);
    // Thirteen rules are enough to make the search row visible.
    show(true, 300);
    section->searchField->textField->setText("heard 1");
    // The filter is applied through onChange. Among heard 0 to heard 12, the query heard 1 matches
    // heard 1, 10, 11 and 12.
    section->searchField->onChange("heard 1");
    ASSERT_EQ(rows().size(), 4u);  // 1, 10, 11, 12
    enter("HEARD 3", "x");
    // duplicateIndex is the store position, 3, and not a position among the four filtered rows;
    // heard 3 is not even among them.
    ASSERT_EQ(section->duplicateIndex(), 3u);
    QTest::mouseClick(static_cast<QWidget*>(section->messageRow->editItButton()), Qt::LeftButton);
    settle();
    // Edit it clears both the query and the field, so the duplicate's row exists again. row(3) is
    // then the rule at store position 3, opened with focus in its write field.
    EXPECT_TRUE(section->query().isEmpty());
    EXPECT_TRUE(section->searchField->textField->text().isEmpty());
    EXPECT_EQ(rows().size(), 13u);
    ReplacementRowView* opened = row(3);
    ASSERT_TRUE(opened->isEditing());
    EXPECT_EQ(focus(), opened->editor()->writeField);
}

TEST_F(Section, AddingFlashesTheNewRuleAndEmptiesTheEntry) {
    addRules(2);
    show();
    section->pair->heardField->setFocus();
    // Uses real key input: Tab moves to the write field and Return submits, which exercises the
    // pair's key handling rather than addCurrent.
    QTest::keyClicks(section->pair->heardField, "teh");
    QTest::keyClick(section->pair->heardField, Qt::Key_Tab);
    QTest::keyClicks(section->pair->writeField, "the");
    QTest::keyClick(section->pair->writeField, Qt::Key_Return);
    settle();
    ASSERT_EQ(store->rules().size(), 3u);
    EXPECT_EQ(store->rules().back(), ruleOf("teh", "the"));
    // The new rule is appended after the two earlier rules, so its row is index 2.
    EXPECT_TRUE(row(2)->isFlashing());
    EXPECT_TRUE(section->pair->heardField->text().isEmpty());
    EXPECT_TRUE(section->pair->writeField->text().isEmpty());
    EXPECT_EQ(focus(), section->pair->heardField);
    EXPECT_TRUE(section->pair->isFocused());
    EXPECT_FALSE(section->addButton->isEnabled());  // empty entry
}

TEST_F(Section, AFailedAddKeepsTheEntryAndSaysSo) {
    show();
    // From here on writes fail because the folder is replaced by a file. The add must then keep
    // the entry, show the save failure with the destructive dot, and leave adding enabled.
    folder.breakWrites();
    enter("teh", "the");
    section->addCurrent();
    EXPECT_TRUE(store->rules().empty());
    EXPECT_EQ(section->pair->heardField->text(), "teh");
    EXPECT_EQ(message(), L("replacements.error.saveFailed"));
    EXPECT_EQ(section->messageRow->messageDot->color().dark(), VLColor::destructive().dark());
    EXPECT_TRUE(section->addButton->isEnabled());
}

TEST_F(Section, SearchAndDeleteWorkOnStorePositions) {
    addRules(12);
    store->add("Pikachu", "Pokémon Thing");
    show();
    // Search matches the write side ignoring case, the non-ASCII letter included. The single hit
    // reports its store index 12, not its row position 0.
    section->searchField->onChange("POKÉ");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(row(0)->index(), 12);
    // A query of only blanks counts as no query and shows all 13 rules.
    section->searchField->onChange("  ");
    EXPECT_EQ(rows().size(), 13u);
    section->searchField->onChange("heard 1");
    // Among heard 0 to heard 11, the query matches heard 1, 10 and 11. Deleting row 1 must remove
    // heard 10 from the store, not the rule at store position 1.
    ASSERT_EQ(rows().size(), 3u);  // 1, 10, 11
    QTest::mouseClick(static_cast<QWidget*>(row(1)->deleteButton), Qt::LeftButton);
    settle();
    ASSERT_EQ(store->rules().size(), 12u);
    for (const auto& r : store->rules()) EXPECT_NE(r.heard, "heard 10");
    EXPECT_EQ(rows().size(), 2u);  // the search stays
}

TEST_F(Section, ChangesMadeElsewhereWaitForAnOpenEditor) {
    addRules(2);
    show();
    store->add("from the orb", "Orb");
    // The change notification is delivered by calling storeDidChange directly. With no editor
    // open, the list rebuilds at once to three rows.
    section->storeDidChange();
    ASSERT_EQ(rows().size(), 3u);

    // Clicking a row opens its editor. A later store change leaves the rows as they are until
    // Escape closes the editor, and then the held-back rebuild shows four rows.
    clickRow(row(0));
    store->add("another", "Another");
    section->storeDidChange();
    EXPECT_EQ(rows().size(), 3u);
    ASSERT_TRUE(row(0)->isEditing());
    QTest::keyClick(row(0)->editor()->heardField, Qt::Key_Escape);
    settle();
    EXPECT_EQ(rows().size(), 4u);
}

TEST(ReplacementSearch, VisibleRulesMatchEitherSideIgnoringCase) {
    const std::vector<kit::ReplacementRule> rules = {{"gonna", "going to"}, {"my email", "Me@Example.com"}, {"teh", "the"}};
    struct Case {
        QString query;
        std::vector<std::size_t> indices;
    };
    // An empty or all-blank query keeps every rule. Any other query is matched case-insensitively
    // as a substring of either side, exactly as given, so my keeps its space and matches my email,
    // while the space after the makes it match nothing.
    const Case cases[] = {
        {"", {0, 1, 2}}, {" \t ", {0, 1, 2}}, {"EXAMPLE", {1}}, {"go", {0}}, {"my ", {1}}, {"the ", {}}, {"t", {0, 2}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> got;
        // Results carry store indices, and they are compared in store order.
        for (const VisibleRule& v : visibleRules(rules, c.query)) got.push_back(v.index);
        EXPECT_EQ(got, c.indices) << c.query.toStdString();
    }
}

TEST_F(Section, Renders) {
    // No store is set, so the first snapshot shows the empty card.
    show(false, 300);
    testsupport::renderPng(*window, "vocabulary", "rules-empty");

    addRules(13);
    store->add("<b>teh</b>", "the");
    section->setReplacements(store);
    section->searchField->textField->setText("heard 1");
    section->searchField->onChange("heard 1");
    settle();
    testsupport::renderPng(*window, "vocabulary", "rules-search");

    section->searchField->textField->clear();
    section->searchField->onChange("");
    // HEARD 2 duplicates heard 2 ignoring case, so this snapshot shows the duplicate refusal.
    enter("HEARD 2", "something else");
    testsupport::renderPng(*window, "vocabulary", "rules-duplicate");

    // Clearing the entry first removes the refusal before the new pair is typed in.
    enter("", "");
    section->pair->heardField->setText("new one");
    section->pair->writeField->setText("New One");
    section->addCurrent();
    clickRow(row(1));
    row(1)->editor()->writeField->setText(QString(104, 'w'));
    // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand and the editor
    // reacts as it would to typing.
    row(1)->editor()->writeField->textEdited(row(1)->editor()->writeField->text());
    row(0)->setHovered(true);
    scroll->ensureWidgetVisible(row(14), 0, 0);
    scroll->verticalScrollBar()->setValue(0);
    settle();
    testsupport::renderPng(*window, "vocabulary", "rows");
}
