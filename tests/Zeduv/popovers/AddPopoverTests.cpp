// The orb's add popover: what the form offers for each input, the commits and their outcomes,
// the confirmation and its automatic closing, and the review pictures.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Overlay/QuickAccessAddPopover.h"
#include "Zeduv/Text/ReplacementPairField.h"
#include "platform/core/Defaults.h"
#include "PopoverTestSupport.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>

#include <gtest/gtest.h>

using namespace zeduv;
using Pop = QuickAccessAddPopover;

namespace {

// Types text as key presses (keyClicks knows ASCII only).
void typeInto(QWidget* field, const QString& text) {
    // Each character is sent as its own KeyPress with Key_unknown and the character as text, so
    // Cyrillic input reaches the field as typed text.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &press);
    }
}

// Builds a new popover for each test, with stubbed data sources and commit callbacks that the
// tests steer through the members below.
class AddPopoverTest : public PopoverTest {
protected:
    AddPopoverTest() : PopoverTest(300) {}

    void SetUp() override {
        PopoverTest::SetUp();
        // The lambdas capture `this`, so a test can change words, rules or outcomes between steps
        // and the popover sees the new values the next time it asks.
        pop = std::make_unique<Pop>();
        pop->words = [this] { return words; };
        pop->rules = [this] { return rules; };
        // Each commit is logged in `calls` and returns whatever wordOutcome holds at that moment,
        // so a test sets the outcome before it commits.
        pop->onAddWord = [this](const std::string& w) {
            calls.push_back("word " + w);
            return wordOutcome;
        };
        pop->onAddRule = [this](const std::string& h, const std::string& w) {
            calls.push_back("rule " + h + " -> " + w);
            return ruleOutcome;
        };
    }
    void TearDown() override {
        // The popover is destroyed at teardown, while the fixture's other members still exist.
        pop.reset();
    }

    void open() {
        pop->show(anchor, screen);
        QApplication::setActiveWindow(pop.get());  // the offscreen platform activates nothing itself
        // 600 ms of driven time lets the opening finish before the visibility assert.
        driver->advance(600);
        QCoreApplication::processEvents();
        ASSERT_TRUE(pop->isVisible());
    }
    // Delivers queued events, then advances 20 ms so that anything the input started can run.
    void settle() {
        QCoreApplication::processEvents();
        driver->advance(20);
    }
    void typeWord(const QString& text) {
        pop->vocabField()->textField->setFocus();
        typeInto(pop->vocabField()->textField, text);
        settle();
    }
    // When write is empty and caretInHeard is true, focus stays in the heard field. Otherwise
    // focus moves to the write field even with nothing to type, which is the difference the "caret
    // in heard" and "caret in write" cases check.
    void typePair(const QString& heard, const QString& write, bool caretInHeard = false) {
        pop->pair()->heardField->setFocus();
        settle();
        typeInto(pop->pair()->heardField, heard);
        if (!write.isEmpty() || !caretInHeard) {
            pop->pair()->writeField->setFocus();
            settle();
        }
        if (!write.isEmpty()) typeInto(pop->pair()->writeField, write);
        settle();
    }
    void key(int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        // A key goes to the focused widget, as a real key press would, and falls back to the
        // popover itself.
        QWidget* target = pop->focusWidget() ? pop->focusWidget() : pop.get();
        QCoreApplication::sendEvent(target, &e);
        settle();
    }
    // Colours are compared by their dark variant only.
    bool isPin(const std::optional<DynamicColor>& c) const { return c && c->dark() == VLColor::pin().dark(); }
    bool isDestructive(const std::optional<DynamicColor>& c) const {
        return c && c->dark() == VLColor::destructive().dark();
    }

    std::vector<std::string> words;
    std::vector<kit::ReplacementRule> rules;
    Pop::WordOutcome wordOutcome = Pop::WordOutcome::added();
    Pop::RuleOutcome ruleOutcome = Pop::RuleOutcome::added;
    std::unique_ptr<Pop> pop;
};

// Table test: each case opens a fresh form, runs its input, then checks the active block, the
// button's title, enabled state and pin fill, the hint, the active block's warning line and tint,
// and the two block alphas.
TEST_F(AddPopoverTest, TheButtonHintAndWarningsFollowTheInput) {
    enum class Look { plain, pinFill };
    enum class Warn { none, pin, error };
    struct Case {
        const char* name;
        std::function<void()> input;
        const char* title;
        bool enabled;
        const char* hint;
        Look look;
        std::optional<QString> warning;  // of the active block
        Warn warn;
        Pop::Block active;
    };
    // 65 characters, which the "long word" case expects to be rejected as too long.
    const QString tooLongWord(65, QChar('x'));
    // The duplicate cases match regardless of case ("zeduv" against "Zeduv", "Гит Хаб" against
    // "гит хаб"). The rule warning names the stored write side "GitHub", not the typed "Github",
    // and a duplicate rule that has a write side turns the button into a pin-filled "replace".
    const std::vector<Case> cases{
        {"empty word", [] {}, "quickAccess.addWord.button", false, "quickAccess.addWord.hint", Look::plain, std::nullopt,
         Warn::none, Pop::Block::vocabulary},
        {"blank word", [&] { typeWord("   "); }, "quickAccess.addWord.button", false, "quickAccess.addWord.hint", Look::plain,
         std::nullopt, Warn::none, Pop::Block::vocabulary},
        {"duplicate word", [&] { words = {"zeduv"}; typeWord("Zeduv"); }, "quickAccess.addWord.button", false,
         "quickAccess.add.hint.escOnly", Look::plain, Lq("vocabulary.error.duplicate"), Warn::pin, Pop::Block::vocabulary},
        {"long word", [&] { typeWord(tooLongWord); }, "quickAccess.addWord.button", false, "quickAccess.add.hint.escOnly",
         Look::plain, Lq("vocabulary.error.tooLong"), Warn::error, Pop::Block::vocabulary},
        {"new word", [&] { typeWord("Ostrel"); }, "quickAccess.addWord.button", true, "quickAccess.addWord.hint", Look::plain,
         std::nullopt, Warn::none, Pop::Block::vocabulary},
        {"new rule", [&] { typePair("teh", "the"); }, "quickAccess.add.button.rule", true, "quickAccess.addWord.hint",
         Look::plain, std::nullopt, Warn::none, Pop::Block::replacement},
        {"duplicate rule", [&] { rules = {{"Гит Хаб", "GitHub"}}; typePair("гит хаб", "Github"); },
         "quickAccess.add.button.replace", true, "quickAccess.add.hint.replace", Look::pinFill,
         QString::fromStdString(formatText(L("quickAccess.add.rule.duplicate"), {"GitHub"})), Warn::pin,
         Pop::Block::replacement},
        // Nothing to write yet: the warning shows, but there is nothing to replace with.
        {"duplicate rule, no write side", [&] { rules = {{"Гит Хаб", "GitHub"}}; typePair("гит хаб", "", true); },
         "quickAccess.add.button.replace", false, "quickAccess.addWord.hint", Look::plain,
         QString::fromStdString(formatText(L("quickAccess.add.rule.duplicate"), {"GitHub"})), Warn::pin,
         Pop::Block::replacement},
        // Typing stops at 120 characters; a longer side can only come from elsewhere.
        {"long side", [&] { typePair("созвон", "w"); pop->pair()->writeField->setText(QString(121, QChar('w'))); pop->refresh(); }, "quickAccess.add.button.rule", false,
         "quickAccess.add.hint.escOnly", Look::plain, Lq("replacements.error.tooLong"), Warn::error, Pop::Block::replacement},
        {"identical sides", [&] { typePair("GitHub", "GitHub"); }, "quickAccess.add.button.rule", false,
         "quickAccess.add.hint.escOnly", Look::plain, Lq("replacements.error.identical"), Warn::pin, Pop::Block::replacement},
        {"heard only, caret in heard", [&] { typePair("кубер", "", true); }, "quickAccess.add.button.rule", false,
         "quickAccess.addWord.hint", Look::plain, std::nullopt, Warn::none, Pop::Block::replacement},
        {"heard only, caret in write", [&] { typePair("кубер", ""); }, "quickAccess.add.button.rule", false,
         "quickAccess.add.hint.escOnly", Look::plain, std::nullopt, Warn::none, Pop::Block::replacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are cleared before opening, so only the case's own input sets them.
        words.clear();
        rules.clear();
        open();
        c.input();
        EXPECT_EQ(pop->active(), c.active);
        EXPECT_EQ(pop->addButton()->title(), Lq(c.title));
        EXPECT_EQ(pop->addButton()->isEnabled(), c.enabled);
        EXPECT_EQ(pop->hintLabel()->text(), Lq(c.hint));
        // The pin fill and the title colour override go together: both appear only in the pinFill
        // look.
        EXPECT_EQ(isPin(pop->addButton()->fillOverride()), c.look == Look::pinFill);
        EXPECT_EQ(pop->addButton()->titleColorOverride().has_value(), c.look == Look::pinFill);
        const bool word = c.active == Pop::Block::vocabulary;
        // Only the active block's warning line and field tint are checked.
        Pop::WarningLine* line = word ? pop->vocabWarning() : pop->ruleWarning();
        EXPECT_EQ(line->isVisibleTo(pop.get()), c.warning.has_value());
        if (c.warning) {
            EXPECT_EQ(line->text(), *c.warning);
        }
        const std::optional<DynamicColor> tint = word ? pop->vocabField()->warningTint() : pop->pair()->warningTint();
        switch (c.warn) {
        case Warn::none: EXPECT_FALSE(tint.has_value()); break;
        case Warn::pin:
            EXPECT_TRUE(isPin(tint));
            EXPECT_TRUE(isPin(line->dotColor()));
            EXPECT_EQ(line->ink(), Pop::warnInk());
            break;
        case Warn::error:
            EXPECT_TRUE(isDestructive(tint));
            EXPECT_EQ(line->ink(), Pop::errorInk());
            break;
        }
        EXPECT_DOUBLE_EQ(pop->blockAlpha(c.active), 1.0);
        // The active block is fully opaque and the other one is dimmed to 0.55.
        EXPECT_DOUBLE_EQ(pop->blockAlpha(word ? Pop::Block::replacement : Pop::Block::vocabulary), 0.55);
        // Dismissing and waiting 600 ms leaves the popover closed, so the next case opens it from
        // scratch.
        pop->dismiss();
        driver->advance(600);
    }
}

TEST_F(AddPopoverTest, TheDuplicateWriteTextIsEmphasisedAsPlainText) {
    // The stored write side holds markup and format placeholders, which the warning must show
    // literally rather than interpret.
    rules = {{"x", "<b>x</b> %@ %1$@"}};
    open();
    // "X" matches the stored heard side "x" as a duplicate; because the write side is filled, the
    // button stays enabled and Return commits the rule.
    typePair("X", "<i>y</i>");
    const QString text = pop->ruleWarning()->text();
    const QString stored = QString::fromStdString(rules[0].write);
    ASSERT_TRUE(text.contains(stored)) << text.toStdString();
    ASSERT_TRUE(pop->ruleWarning()->emphasisRange().has_value());
    // emphasisRange is a start and a length: mid(first, second) must give exactly the stored write
    // text.
    EXPECT_EQ(text.mid(pop->ruleWarning()->emphasisRange()->first, pop->ruleWarning()->emphasisRange()->second), stored);
    ASSERT_TRUE(pop->addButton()->isEnabled());
    key(Qt::Key_Return);
    // The callback receives the sides exactly as typed, markup included.
    EXPECT_EQ(calls, std::vector<std::string>{"rule X -> <i>y</i>"});
    // The confirmation shows the sides as typed.
    EXPECT_EQ(pop->successPair()->heard()->text(), "X");
    EXPECT_EQ(pop->successPair()->write()->text(), "<i>y</i>");
}

// Return on an empty word, Enter on a blank one and Return on a duplicate all commit nothing, and
// the popover stays in form mode.
TEST_F(AddPopoverTest, ReturnCommitsOnlyWhatTheButtonOffers) {
    open();
    key(Qt::Key_Return);  // empty
    typeWord("   ");
    key(Qt::Key_Enter);
    words = {"Ostrel"};
    typeWord("ostrel");
    key(Qt::Key_Return);  // duplicate
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(pop->mode(), Pop::Mode::form);

    // A duplicate rule with nothing to write is not committed either.
    rules = {{"teh", "the"}};
    typePair("teh", "", true);
    key(Qt::Key_Return);  // moves to the write side
    key(Qt::Key_Return);
    // Even a direct onClick call commits nothing here, so the refusal does not rest on the button
    // being disabled.
    pop->addButton()->onClick();
    EXPECT_TRUE(calls.empty());
}

// A failed word save narrows the form to the vocabulary block: the rule block and the divider
// hide, the typed word stays, and the button becomes a retry.
TEST_F(AddPopoverTest, AFailedSaveOffersARetryOfThatBlockOnly) {
    wordOutcome = Pop::WordOutcome::failed();
    open();
    typeWord("Ostrel");
    key(Qt::Key_Return);
    EXPECT_EQ(pop->failed(), Pop::Block::vocabulary);
    EXPECT_EQ(pop->addButton()->title(), Lq("quickAccess.add.button.retry"));
    EXPECT_TRUE(pop->addButton()->isEnabled());
    EXPECT_EQ(pop->hintLabel()->text(), Lq("quickAccess.add.hint.retry"));
    EXPECT_EQ(pop->vocabWarning()->text(), Lq("quickAccess.add.error.saveWord"));
    EXPECT_EQ(pop->vocabWarning()->ink(), Pop::errorInk());
    EXPECT_TRUE(isDestructive(pop->vocabField()->warningTint()));
    EXPECT_FALSE(pop->ruleBlock()->isVisibleTo(pop.get()));
    EXPECT_FALSE(pop->divider()->isVisibleTo(pop.get()));
    EXPECT_DOUBLE_EQ(pop->blockAlpha(Pop::Block::vocabulary), 1.0);
    EXPECT_EQ(pop->vocabField()->textField->text(), "Ostrel");

    wordOutcome = Pop::WordOutcome::added();
    // The retry calls onAddWord again with the same word, so `calls` holds it twice; this time it
    // succeeds.
    pop->addButton()->onClick();  // the retry commits the failed block
    EXPECT_EQ(calls, (std::vector<std::string>{"word Ostrel", "word Ostrel"}));
    EXPECT_EQ(pop->mode(), Pop::Mode::success);

    // A failed rule; typing into the word field brings both blocks and the normal button back.
    ruleOutcome = Pop::RuleOutcome::failed;
    // The same popover is opened again after the success, this time to fail a rule.
    open();
    typePair("teh", "the");
    key(Qt::Key_Return);
    EXPECT_EQ(pop->failed(), Pop::Block::replacement);
    EXPECT_FALSE(pop->vocabBlock()->isVisibleTo(pop.get()));
    EXPECT_EQ(pop->ruleWarning()->text(), Lq("quickAccess.add.error.saveRule"));
    // Any typing in the word field clears the failed state and brings back both blocks and the
    // normal button.
    typeWord("a");
    EXPECT_FALSE(pop->failed().has_value());
    EXPECT_TRUE(pop->ruleBlock()->isVisibleTo(pop.get()));
    EXPECT_EQ(pop->addButton()->title(), Lq("quickAccess.addWord.button"));
}

// A refusal from the vocabulary budget is not a failure: nothing can be retried, the form stays
// with the refusal shown and the button disabled, and editing the word removes the refusal.
TEST_F(AddPopoverTest, ARefusedWordShowsTheRefusalWithNothingToRetry) {
    wordOutcome = Pop::WordOutcome::refused(kit::VocabularyBudget::Rejection::tooMany());
    open();
    typeWord("Ostrel");
    key(Qt::Key_Return);
    EXPECT_FALSE(pop->failed().has_value());
    EXPECT_EQ(pop->mode(), Pop::Mode::form);
    EXPECT_EQ(pop->vocabWarning()->text(), Lq("vocabulary.error.tooMany"));
    EXPECT_FALSE(pop->addButton()->isEnabled());
    EXPECT_EQ(pop->addButton()->title(), Lq("quickAccess.addWord.button"));
    EXPECT_EQ(pop->hintLabel()->text(), Lq("quickAccess.add.hint.escOnly"));
    // Editing the word clears it.
    typeWord("s");
    EXPECT_FALSE(pop->vocabWarning()->isVisibleTo(pop.get()));
    EXPECT_TRUE(pop->addButton()->isEnabled());
}

TEST_F(AddPopoverTest, AnAddedWordClosesAfterAMomentButNeverANewShowing) {
    open();
    // Surrounding spaces are trimmed before the commit: "  Ostrel " is committed as "Ostrel".
    typeWord("  Ostrel ");
    key(Qt::Key_Return);
    EXPECT_EQ(calls, std::vector<std::string>{"word Ostrel"});
    EXPECT_EQ(pop->mode(), Pop::Mode::success);
    EXPECT_TRUE(pop->successStack()->isVisibleTo(pop.get()));
    EXPECT_FALSE(pop->formStack()->isVisibleTo(pop.get()));
    const QString title = QString::fromStdString(formatText(L("quickAccess.addWord.successTitle"), {"Ostrel"}));
    EXPECT_EQ(pop->successTitle()->text(), title);
    EXPECT_EQ(pop->successCheck()->tint().dark(), VLColor::success().dark());
    EXPECT_FALSE(pop->successTopAligned());
    // What the alert raised on the confirmation reads out.
    EXPECT_EQ(pop->successStack()->accessibleName(), title + ", " + Lq("quickAccess.addWord.successSubtitle"));

    // While the confirmation shows, Return commits nothing more.
    key(Qt::Key_Return);  // swallowed in the confirmation
    EXPECT_EQ(calls.size(), 1u);
    // 1100 ms after the commit the confirmation is still up and not closing; 700 ms later it is
    // gone, which allows 100 ms for the close to begin and 600 ms for the dismissal.
    driver->advance(1100);
    EXPECT_TRUE(pop->isVisible() && !pop->isDismissing());
    driver->advance(100 + 600);
    EXPECT_FALSE(pop->isVisible());

    // Closed before the moment is up: the reopened form stays.
    open();
    typeWord("Murova");
    key(Qt::Key_Return);
    driver->advance(300);
    // Escape 300 ms into the confirmation closes it before the automatic close is due.
    key(Qt::Key_Escape);
    driver->advance(600);
    EXPECT_FALSE(pop->isVisible());
    open();
    EXPECT_EQ(pop->mode(), Pop::Mode::form);
    // 2000 ms later the new showing is still open, so the earlier automatic close never reached
    // it.
    driver->advance(2000);
    EXPECT_TRUE(pop->isVisible() && !pop->isDismissing());
}

// A word that is saved but not sent gets a pin-tinted check, a subtitle in the warning ink and top
// alignment, and no automatic close, so it is still open after 3 s.
TEST_F(AddPopoverTest, AWordBeyondThePromptStaysWithAPinBadge) {
    wordOutcome = Pop::WordOutcome::savedNotSent();
    open();
    typeWord("Ostrel");
    key(Qt::Key_Return);
    EXPECT_EQ(pop->mode(), Pop::Mode::success);
    EXPECT_EQ(pop->successCheck()->tint().dark(), VLColor::pin().dark());
    EXPECT_EQ(pop->successSubtitle()->color().dark(), Pop::warnInk());
    EXPECT_TRUE(pop->successTopAligned());
    EXPECT_FALSE(pop->autoClosePending());
    driver->advance(3000);
    EXPECT_TRUE(pop->isVisible() && !pop->isDismissing());
}

TEST_F(AddPopoverTest, ASavedRuleShowsItsSidesAndAnnouncesThem) {
    open();
    // Both sides are trimmed: the leading space of the heard side and the trailing space of the
    // write side are dropped.
    typePair(" гит хаб", "GitHub ");
    pop->addButton()->onClick();
    EXPECT_EQ(calls, std::vector<std::string>{"rule гит хаб -> GitHub"});
    EXPECT_FALSE(pop->successTitle()->isVisibleTo(pop.get()));
    EXPECT_TRUE(pop->successPair()->isVisibleTo(pop.get()));
    EXPECT_EQ(pop->successPair()->heard()->text(), "гит хаб");
    EXPECT_EQ(pop->successPair()->write()->text(), "GitHub");
    // The accessible name joins the sides with an arrow and then adds the subtitle after a comma.
    EXPECT_EQ(pop->successStack()->accessibleName(), "гит хаб → GitHub, " + Lq("quickAccess.add.success.ruleSubtitle"));
    // Unlike the unsent word, a saved rule does schedule the automatic close.
    EXPECT_TRUE(pop->autoClosePending());
    // The fields were emptied behind the confirmation.
    EXPECT_TRUE(pop->pair()->heardField->text().isEmpty());
}

TEST_F(AddPopoverTest, ALongHeardSideIsCutBeforeTheWriteSide) {
    open();
    // succeed is called directly with no title and only a pair, so the long heard side is tested
    // without typing it.
    pop->succeed(QString(), std::make_pair(QString("созвон по интеграции во вторник в половине третьего"), QString("Sync")),
                 Lq("quickAccess.add.success.ruleSubtitle"), VLColor::success(), false);
    // The layout is activated and events are processed so the labels have real widths and elide:
    // the write side stays whole, and the heard side ends in an ellipsis (U+2026).
    pop->successStack()->layout()->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(pop->successPair()->write()->displayedText(), "Sync");
    EXPECT_TRUE(pop->successPair()->heard()->displayedText().endsWith(QChar(0x2026)));
}

// Escape discards both blocks' input; reopening starts with all three fields empty, the vocabulary
// block active and focused, and the replacement block dimmed to 0.55.
TEST_F(AddPopoverTest, DismissingAndReopeningShowsAnEmptyFormOnTheWordField) {
    open();
    typeWord("Ostrel");
    typePair("teh", "the");
    EXPECT_EQ(pop->active(), Pop::Block::replacement);
    key(Qt::Key_Escape);
    driver->advance(600);
    EXPECT_FALSE(pop->isVisible());
    open();
    EXPECT_TRUE(pop->vocabField()->textField->text().isEmpty());
    EXPECT_TRUE(pop->pair()->heardField->text().isEmpty());
    EXPECT_TRUE(pop->pair()->writeField->text().isEmpty());
    EXPECT_EQ(pop->active(), Pop::Block::vocabulary);
    EXPECT_EQ(pop->focusWidget(), pop->vocabField()->textField);
    EXPECT_DOUBLE_EQ(pop->blockAlpha(Pop::Block::replacement), 0.55);
}

TEST_F(AddPopoverTest, Renders) {
    // Each of the states 0 to 10 gets a new popover, opened for 600 ms, switched by qaShowState
    // and given 50 ms plus pending events before its picture is taken.
    for (int state = 0; state <= 10; ++state) {
        Pop sample;
        sample.show(anchor, screen);
        driver->advance(600);
        sample.qaShowState(state);
        driver->advance(50);
        QCoreApplication::processEvents();
        // Each picture is named after its state index, as add-popover-0 to add-popover-10 in the
        // overlay set.
        testsupport::renderPng(sample, "overlay", "add-popover-" + std::to_string(state));
    }
}

}  // namespace
