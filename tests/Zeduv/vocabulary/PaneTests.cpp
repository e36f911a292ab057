/*
 * Tests the Vocabulary settings pane built through vocabularyPaneBinding with real Vocabulary and
 * Replacements stores in a temporary folder. Each test fills the stores, calls show to build and
 * inject a new pane, and reads its widgets: the budget labels and bar in budgetHost, the word,
 * show-all and divider rows in wordsHost, the message row and the add field. Changes made straight
 * on a store reach the open pane through the store's notifications, which settle lets run. The
 * tests cover the budget states, which words are sent, refusals while typing, failed saves and
 * deletes, and the add button's glow.
 */
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Text/BorderlessButton.h"
#include "Zeduv/Text/ReplacementRowView.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "Zeduv/Text/VocabularyBudgetBar.h"
#include "Zeduv/Text/VocabularyPaneBinding.h"
#include "Zeduv/Text/VocabularySettingsViewController.h"
#include "Zeduv/Text/VocabularyWordRow.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "support/RenderPng.h"
#include "VocabularyTestSupport.h"

using namespace zeduv;
using vocabtest::settle;
using Budget = kit::VocabularyBudget;

namespace {

// Gathers every descendant of the type T that has not been explicitly hidden, in findChildren
// order. A null widget gives an empty list, so the row helpers still work before a host has any
// rows.
template <typename T>
std::vector<T*> kids(QWidget* w) {
    std::vector<T*> out;
    if (!w) return out;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(c); t && !c->isHidden()) out.push_back(t);
    return out;
}

// n distinct words of two tokens each ("ba", "ca", …).
std::vector<std::string> twoTokenWords(int n) {
    // Word i is built from the letters for i % 26 and i / 26: i = 0 gives "aa", i = 1 gives "ba"
    // and i = 27 gives "bb". The words stay distinct for up to 676, and the budget tests count
    // each one as using 2 of the 111.
    std::vector<std::string> out;
    for (int i = 0; static_cast<int>(out.size()) < n; ++i) {
        std::string w{static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26)};
        out.push_back(w);
    }
    return out;
}

std::string ideographs(int n) {
    // n repetitions of one ideograph, used to raise a word's cost without relying on ASCII.
    std::string s;
    for (int i = 0; i < n; ++i) s += "\xe5\xad\x97";  // 字
    return s;
}

class Pane : public ::testing::Test {
protected:
    void SetUp() override {
        vocabtest::setUpApp();
        // The stores in the shared folder start empty for each test. Tests that need another
        // vocabulary replace it and then call show again.
        vocabulary = std::make_shared<Vocabulary>(folder.path);
        replacements = std::make_shared<Replacements>(folder.path);
    }

    void addWords(const std::vector<std::string>& words) {
        // Each word must report a successful save, which stops the test before the pane is shown
        // with a store that is short of words.
        for (const auto& w : words) ASSERT_TRUE(vocabulary->add(w).isSaved()) << w;
    }

    VocabularySettingsViewController& show(int height = 900) {
        const SettingsPaneBinding binding = vocabularyPaneBinding();
        // Replacing paneOwner destroys the previous pane, so each call builds a new pane for the
        // stores held at that moment, and the budget loop and Renders rely on this.
        paneOwner = binding.make();
        pane = dynamic_cast<VocabularySettingsViewController*>(paneOwner.get());
        EXPECT_NE(pane, nullptr);
        SettingsServices services;
        services.vocabulary = vocabulary;
        services.replacements = replacements;
        // The pane gets its size before the stores are injected, so its first layout already has
        // the final width.
        pane->view()->resize(560, height);
        binding.inject(*pane, services);
        pane->view()->show();
        // The pane is made the active window because hover and focus looks depend on it.
        pane->view()->activateWindow();
        QApplication::setActiveWindow(pane->view());
        settle();
        return *pane;
    }

    KitLabel* budgetLabel(const char* pairName, const char* child = "value") const {
        // Budget pairs are looked up by object name, such as "space" or "words", with their
        // "value" child by default; if either is missing the result is null.
        QWidget* pairView = pane->budgetHost()->findChild<QWidget*>(pairName);
        return pairView ? dynamic_cast<KitLabel*>(pairView->findChild<QWidget*>(child)) : nullptr;
    }
    KitLabel* caption() const { return dynamic_cast<KitLabel*>(pane->budgetHost()->findChild<QWidget*>("caption")); }
    VocabularyBudgetBar* bar() const { return kids<VocabularyBudgetBar>(pane->budgetHost()).at(0); }
    std::vector<VocabularyWordRow*> wordRows() const { return kids<VocabularyWordRow>(pane->wordsHost()); }
    std::vector<VocabularyShowAllRow*> showAllRows() const { return kids<VocabularyShowAllRow>(pane->wordsHost()); }
    std::vector<VocabularyDividerRow*> dividers() const { return kids<VocabularyDividerRow>(pane->wordsHost()); }
    void type(const QString& text) {
        // setText does not emit the field's edit signal, so onChange is called by hand to run the
        // pane's checks as typing would.
        pane->addTextField()->textField->setText(text);
        pane->addTextField()->onChange(text);
    }
    std::string message() const { return pane->messageRow()->messageLabel->text().toStdString(); }

    // The fixture's own temporary folder; breakWrites on it makes the next store writes fail.
    vocabtest::TempFolder folder;
    std::shared_ptr<Vocabulary> vocabulary;
    std::shared_ptr<Replacements> replacements;
    std::unique_ptr<ChromaPaneViewController> paneOwner;
    VocabularySettingsViewController* pane = nullptr;
};

}  // namespace

TEST_F(Pane, AnEmptyVocabularyShowsTheBudgetAndNoWordsCard) {
    show();
    EXPECT_EQ(pane->paneTitle().toStdString(), L("settings.vocabulary"));
    EXPECT_EQ(budgetLabel("space")->text(), "0 / 111");
    // An empty store reads "0 / 111" for space and "0" for words.
    EXPECT_EQ(budgetLabel("words")->text(), "0");
    EXPECT_DOUBLE_EQ(bar()->fraction(), 0);
    // Even at fraction 0 the bar paints a sliver of 0.5% of its width, so an empty budget still
    // shows where the fill begins.
    EXPECT_DOUBLE_EQ(bar()->fillWidth(), bar()->width() * 0.005);
    EXPECT_GT(bar()->fillWidth(), 0);
    EXPECT_EQ(bar()->fillColor(), VLColor::accent().dark());
    EXPECT_EQ(caption()->text().toStdString(), L("vocabulary.budget.caption"));
    EXPECT_EQ(caption()->color().dark(), VLColor::textTertiary().dark());
    // With no words the words host has no children at all, not even hidden ones.
    EXPECT_TRUE(pane->wordsHost()->findChildren<QWidget*>().empty());
    EXPECT_FALSE(pane->messageRow()->isVisible());
}

TEST_F(Pane, TheBudgetTurnsToWarningAndThenOver) {
    struct Case {
        int words;
        const char* caption;
        bool warning;
        bool full;
    };
    // 41 words use 82 of 111 and stay normal, 42 words use 84 and turn to warning, and 56 words
    // use 112, which is over 111.
    for (const Case& c : {Case{41, "vocabulary.budget.caption", false, false}, Case{42, "vocabulary.budget.warning", true, false},
                          Case{56, "vocabulary.budget.over", true, true}}) {
        SCOPED_TRACE(c.words);
        // Each case has its own folder, so words from one case do not add to the next.
        vocabtest::TempFolder own;
        vocabulary = std::make_shared<Vocabulary>(own.path);
        addWords(twoTokenWords(c.words));
        show();
        const int used = 2 * c.words;
        EXPECT_EQ(budgetLabel("space")->text(), QStringLiteral("%1 / 111").arg(used));
        const QColor expected = (c.warning ? VLColor::warning() : VLColor::textSecondary()).dark();
        EXPECT_EQ(budgetLabel("space")->color().dark(), expected);
        EXPECT_EQ(caption()->text().toStdString(), L(c.caption));
        EXPECT_EQ(bar()->fillColor(), (c.warning ? VLColor::warning() : VLColor::accent()).dark());
        if (c.full) {
            // Over the budget the bar is filled to its full width; below it, the fraction is used
            // over 111, for example 82 / 111.
            EXPECT_DOUBLE_EQ(bar()->fillWidth(), bar()->width());
        } else {
            EXPECT_NEAR(bar()->fraction(), used / 111.0, 1e-9);
        }
    }
}

TEST_F(Pane, ThreeWordsShowWithoutShowAllFourShowTheNewestThree) {
    addWords({"alpha", "beta", "gamma"});
    show();
    // Rows follow the stored order, oldest first, and each shows the word's cost as computed by
    // kit::VocabularyBudget.
    ASSERT_EQ(wordRows().size(), 3u);
    EXPECT_TRUE(showAllRows().empty());
    EXPECT_EQ(wordRows()[0]->wordLabel->text(), "alpha");
    EXPECT_EQ(wordRows()[0]->costLabel->text().toInt(), Budget::cost("alpha"));

    vocabulary->add("delta");
    // Adding a fourth word makes the pane show only the newest three, beta to delta, and add a
    // show-all row labeled with the total of 4.
    settle();  // the store's notification refreshes the pane
    ASSERT_EQ(wordRows().size(), 3u);
    EXPECT_EQ(wordRows()[0]->wordLabel->text(), "beta");
    EXPECT_EQ(wordRows()[2]->wordLabel->text(), "delta");
    ASSERT_EQ(showAllRows().size(), 1u);
    EXPECT_EQ(showAllRows()[0]->button->text().toStdString(), formatText(L("vocabulary.showAll"), {"4"}));
    // The count label is empty because all four words fit the budget.
    EXPECT_TRUE(showAllRows()[0]->countLabel->text().isEmpty());
}

TEST_F(Pane, ShowAllListsStoredOrderWithUnsentWordsStruckUnderTheDivider) {
    // 57 words use 114 of 111; the two oldest, words 0 and 1, are the ones left out, and the count
    // label reports "2".
    const std::vector<std::string> words = twoTokenWords(57);  // 114 tokens: the oldest two are not sent
    addWords(words);
    show();
    ASSERT_EQ(showAllRows().size(), 1u);
    EXPECT_EQ(showAllRows()[0]->countLabel->text().toStdString(), formatText(L("vocabulary.notSentCount"), {"2"}));
    QTest::mouseClick(static_cast<QWidget*>(showAllRows()[0]->button), Qt::LeftButton);
    settle();
    EXPECT_TRUE(pane->showsEveryWord());
    const auto rows = wordRows();
    ASSERT_EQ(rows.size(), 57u);
    ASSERT_EQ(dividers().size(), 1u);
    EXPECT_EQ(dividers()[0]->label->text(), zeduv::Lq("vocabulary.notInUse").toUpper());
    EXPECT_EQ(dividers()[0]->label->color().dark(), VLColor::warning().dark());
    // The divider sits above the first row, and its warning-colored label heads the struck words.
    EXPECT_LT(dividers()[0]->y(), rows[0]->y());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->wordLabel->text().toStdString(), words[i]);
        // Rows 0 and 1 are the unsent words: not in use and struck out; every later row is in use.
        EXPECT_EQ(rows[i]->inUse(), i >= 2);
        EXPECT_EQ(rows[i]->wordLabel->font().strikeOut(), i < 2);
    }
    // Deleting the first row removes the oldest word; the rows carry their new positions.
    QTest::mouseClick(static_cast<QWidget*>(wordRows()[0]->deleteButton), Qt::LeftButton);
    settle();
    EXPECT_EQ(vocabulary->words().front(), words[1]);
    EXPECT_EQ(wordRows()[0]->position(), 0);
    EXPECT_EQ(wordRows()[0]->wordLabel->text().toStdString(), words[1]);
    EXPECT_EQ(wordRows()[0]->deleteButton->symbol(), "xmark");
}

TEST_F(Pane, ThePreviewDrawsEachWordAsItIsSent) {
    const std::string big = ideographs(28);
    const std::string bigger = ideographs(27);
    // The two asserts set the premise from the budget's own numbers: the 27 ideographs fit on
    // their own, but the 28 ideographs do not fit beside them.
    ASSERT_LE(Budget::cost(bigger) + 2, Budget::maxPromptTokens);
    ASSERT_GT(Budget::cost(big) + Budget::cost(bigger) + 2, Budget::maxPromptTokens);
    // Four words leave three visible rows: big, bigger and new. The budget is filled from the
    // newest word back, so bigger still fits while the older big does not.
    addWords({"old", big, bigger, "new"});
    show();
    const auto rows = wordRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0]->inUse());  // the 28 ideographs no longer fit
    EXPECT_TRUE(rows[0]->wordLabel->font().strikeOut());
    EXPECT_TRUE(rows[1]->inUse());
    EXPECT_TRUE(rows[2]->inUse());
}

TEST_F(Pane, RefusalsWhileTyping) {
    addWords({"Kubernetes"});
    show();
    struct Case {
        std::string text;
        const char* key;
        QColor dot;
    };
    // Duplicates are matched without case ("kubernetes" against "Kubernetes") and get the pin
    // color; a 65-character word and a word over the budget get the destructive color.
    const Case cases[] = {
        {"kubernetes", "vocabulary.error.duplicate", VLColor::pin().dark()},
        {std::string(65, 'x'), "vocabulary.error.tooLong", VLColor::destructive().dark()},
        {ideographs(56), "vocabulary.error.overBudget", VLColor::destructive().dark()},
    };
    for (const Case& c : cases) {
        type(QString::fromStdString(c.text));
        EXPECT_TRUE(pane->messageRow()->isVisible());
        EXPECT_EQ(message(), L(c.key));
        // The message dot and the add field's warning tint share a color, and the message text
        // uses "#ffecb8" with the pin color and "#ffc9d2" otherwise.
        EXPECT_EQ(pane->messageRow()->messageDot->color().dark(), c.dot);
        EXPECT_EQ(pane->addTextField()->warningTint()->dark(), c.dot);
        EXPECT_EQ(pane->messageRow()->messageLabel->color().dark(),
                  c.dot == VLColor::pin().dark() ? QColor("#ffecb8") : QColor("#ffc9d2"));
        // Each refusal turns off the add button.
        EXPECT_FALSE(pane->addButton()->isEnabled());
    }
    // Text of spaces only shows no refusal, clears the tint and leaves the add button on.
    type("  ");
    EXPECT_FALSE(pane->messageRow()->isVisible());
    EXPECT_TRUE(pane->addButton()->isEnabled());
    EXPECT_FALSE(pane->addTextField()->warningTint());
    // Return in the field adds the word and empties the field.
    type("Zeduv");
    QTest::keyClick(pane->addTextField()->textField, Qt::Key_Return);
    settle();
    EXPECT_EQ(vocabulary->words().back(), "Zeduv");
    EXPECT_TRUE(pane->addTextField()->textField->text().isEmpty());
}

TEST_F(Pane, TheAddButtonsGlowIsWholeAndFollowsTheButton) {
    show();
    ASSERT_TRUE(pane->addButton()->isEnabled());
    ShadowCompanion* glow = pane->addButton()->glowPainter();
    ASSERT_NE(glow, nullptr);
    ASSERT_TRUE(glow->isVisibleTo(pane->view()));
    // Checks that the glow is not clipped, from its parent up to and including the pane's view,
    // and that it still covers the whole button.
    auto checkWhole = [&] {
        // No view between the glow and the pane cuts it.
        for (QWidget* w = glow->parentWidget(); w && w != pane->view()->parentWidget(); w = w->parentWidget()) {
            const QRect inW(glow->mapTo(w, QPoint(0, 0)), glow->size());
            EXPECT_TRUE(w->rect().contains(inW)) << w->metaObject()->className();
        }
        const QPoint button = pane->addButton()->mapTo(glow->parentWidget(), QPoint(0, 0));
        EXPECT_TRUE(glow->geometry().contains(QRect(button, pane->addButton()->size())));
    };
    checkWhole();
    // More words make the rows below grow, and the resize changes the layout; the glow must stay
    // whole and stay on the button through both.
    addWords({"Kubernetes", "Zeduv"});  // the rows below grow; the button stays put
    settle();
    pane->view()->resize(640, 820);
    settle();
    checkWhole();
}

TEST_F(Pane, AFailedSaveKeepsTheWordAndSaysSo) {
    show();
    // Writes fail from here on, so the add is refused by the store.
    folder.breakWrites();
    type("Ostrel");
    pane->addCurrentWord();
    EXPECT_TRUE(vocabulary->words().empty());
    // The typed word stays in the field so it is not lost, and the message gives the save failure
    // in the destructive color.
    EXPECT_EQ(pane->addTextField()->textField->text(), "Ostrel");
    EXPECT_EQ(message(), L("vocabulary.error.saveFailed"));
    EXPECT_EQ(pane->messageRow()->messageDot->color().dark(), VLColor::destructive().dark());
}

TEST_F(Pane, AWordThatCannotBeDeletedStaysAndSaysSo) {
    addWords({"Ostrel", "Murova"});
    show();
    folder.breakWrites();
    ASSERT_EQ(wordRows().size(), 2u);
    // Calls the row's delete handler for position 0 directly, while writes are broken.
    wordRows().front()->onDelete(0);
    settle();
    EXPECT_EQ(vocabulary->words(), (std::vector<std::string>{"Ostrel", "Murova"}));
    // The rows keep matching the store, which still holds both words.
    EXPECT_EQ(wordRows().size(), 2u) << "the list no longer shows the store";
    EXPECT_EQ(message(), L("vocabulary.error.deleteFailed"));
    EXPECT_EQ(pane->messageRow()->messageDot->color().dark(), VLColor::destructive().dark());
}

TEST_F(Pane, RulesAddedElsewhereReachTheOpenPane) {
    show();
    EXPECT_EQ(pane->replacementsSection()->replacements(), replacements);
    // With no rules there is no list at all; it is created when the store notifies of its first
    // rule.
    ASSERT_EQ(pane->replacementsSection()->list(), nullptr);
    replacements->add("gonna", "going to");  // as the orb's add popover does
    settle();
    ASSERT_NE(pane->replacementsSection()->list(), nullptr);
    EXPECT_EQ(pane->replacementsSection()->list()->rows().size(), 1u);
}

TEST_F(Pane, AWordAddedWhileARuleIsEditedLeavesTheEditorOpen) {
    replacements->add("teh", "the");
    show();
    ReplacementRowView* row = pane->replacementsSection()->list()->rows().at(0);
    // An editor is opened on the only rule before the vocabulary changes.
    row->beginEditing(false);
    vocabulary->add("Ostrel");  // as the orb's add popover does
    settle();
    // The word refresh rebuilds only the word rows: the rule's editor stays open and is not
    // retired.
    EXPECT_EQ(wordRows().size(), 1u);
    EXPECT_TRUE(row->isEditing());
    EXPECT_FALSE(row->isRetired());
}

TEST_F(Pane, Renders) {
    // Each render calls show again, so every image comes from a new pane built on the vocabulary
    // current at that moment.
    const auto render = [&](const char* name, int height = 820) {
        show(height);
        testsupport::renderPng(*pane->view(), "vocabulary", name);
    };
    render("pane-empty");

    // 44 words use 88 of 111, which is in the warning range.
    addWords(twoTokenWords(44));  // 88 of 111
    render("pane-warning");
    vocabtest::TempFolder over;
    vocabulary = std::make_shared<Vocabulary>(over.path);
    addWords(twoTokenWords(57));  // 114 of 111: the oldest two are not sent
    render("pane-over");

    vocabtest::TempFolder other;
    vocabulary = std::make_shared<Vocabulary>(other.path);
    // Five words leave three visible rows and a show-all row, whose button then opens the full
    // list for "pane-all".
    addWords({"Ostrel", "Murova", ideographs(28), ideographs(27), "Zeduv"});
    render("pane-preview");
    QTest::mouseClick(static_cast<QWidget*>(showAllRows()[0]->button), Qt::LeftButton);
    settle();
    testsupport::renderPng(*pane->view(), "vocabulary", "pane-all");

    show();
    // "murova" differs from the stored "Murova" only in case, so it is refused as a duplicate.
    type("murova");
    testsupport::renderPng(*pane->view(), "vocabulary", "refusal-duplicate");
    type(QString::fromStdString(ideographs(56)));
    testsupport::renderPng(*pane->view(), "vocabulary", "refusal-overbudget");
}
