// The onboarding language step: continuing, picks and badges, hover hints, suggestions,
// search, the order of the All section, reordering in the strip and the spoken labels.
#include "LanguagesTestSupport.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Languages/LanguageCheckBox.h"
#include "Zeduv/Languages/LanguageCycleChip.h"
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "Zeduv/Onboarding/LanguageRowCard.h"
#include "Zeduv/Onboarding/LanguageStepVC.h"
#include "kit/LanguageOrdinal.h"
#include "support/RenderPng.h"
#include "support/TextContrast.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace zeduv;
using namespace langtest;
using kit::SuggestedLanguages::Source;
using Codes = std::vector<std::string>;

namespace {

// Builds a LanguageStepVC with two suggestions, de from the system and uk from the keyboard, and
// counts the step's callbacks to the host.
class Step : public ViewTest {
protected:
    Step() {
        // The counters let tests check that a callback fires only when its state really changes.
        step.onCanContinueChanged = [this] { ++canContinueChanges; };
        step.onFooterChanged = [this] { ++footerChanges; };
        step.onAdvanceRequested = [this] { ++advances; };
    }
    // The default size is the same 780×470 that the renders use.
    void open(QSize size = {780, 470}) {
        step.view()->resize(size);
        step.view()->show();
        QApplication::processEvents();
    }
    // rowViews maps codes to the row cards being shown; a row filtered out by search gives null.
    LanguageRowCard* row(const std::string& code) const {
        auto it = step.rowViews().find(code);
        return it == step.rowViews().end() ? nullptr : it->second;
    }
    QString trailing(const std::string& code) const { return row(code)->trailingLabel()->text(); }
    // isVisibleTo checks the badge against its own row, so it works even before the window is
    // mapped.
    bool badge(const std::string& code) const { return row(code)->badge()->isVisibleTo(row(code)); }
    void type(const QString& query) {
        step.searchTextField()->selectAll();
        step.searchTextField()->insert(query);  // as typed: the field reports an edit
        QApplication::processEvents();
    }
    void clear() {
        step.searchTextField()->selectAll();
        QTest::keyClick(step.searchTextField(), Qt::Key_Backspace);
    }
    // Where a code stands in the list outline, or -1.
    int at(const std::string& item) const {
        // The outline holds codes and section headers; headers read "# " plus the upper-cased
        // section title.
        const auto outline = step.listOutline();
        const auto it = std::find(outline.begin(), outline.end(), item);
        return it == outline.end() ? -1 : static_cast<int>(it - outline.begin());
    }

    // Suggestions come from this provider, not from the machine, so tests see the same two every
    // time.
    LanguageStepVC step{[] {
        return std::vector<kit::SuggestedLanguages::Suggestion>{{"de", Source::system}, {"uk", Source::keyboard}};
    }};
    int canContinueChanges = 0;
    int footerChanges = 0;
    int advances = 0;
};

}  // namespace

TEST_F(Step, NothingPickedHoldsTheHostBackUntilALanguageIsTicked) {
    open();
    // With nothing picked the host may not continue. The footer shows the nothing-selected
    // caption, and the search placeholder names 99 languages.
    EXPECT_FALSE(step.canContinue());
    EXPECT_EQ(step.footerCaption(), Lq("onboarding.language.footer.nothingSelected"));
    EXPECT_EQ(step.footer().kind, OnboardingFooter::Kind::standard);
    EXPECT_FALSE(step.footerHint().has_value());
    EXPECT_EQ(step.searchTextField()->placeholderText(), Lq("onboarding.language.searchPlaceholder", {"99"}));
    EXPECT_TRUE(step.searchTextField()->placeholderText().contains("99"));
    // A click at (200, 20) falls inside the row card and toggles its pick.
    click(row("en"), QPointF(200, 20));
    EXPECT_TRUE(step.canContinue());
    EXPECT_FALSE(step.footerCaption().has_value());
    // The first pick flips canContinue once and changes the footer once.
    EXPECT_EQ(canContinueChanges, 1);
    EXPECT_EQ(footerChanges, 1);
    click(row("fr"), QPointF(200, 20));
    // A second pick changes the footer but leaves canContinue alone, since the picks were already
    // non-empty.
    EXPECT_EQ(canContinueChanges, 1);  // still non-empty
    EXPECT_EQ(footerChanges, 2);
    click(row("fr"), QPointF(200, 20));
    click(row("en"), QPointF(200, 20));
    // Unticking both returns to no picks: the second canContinue change.
    EXPECT_FALSE(step.canContinue());
    EXPECT_EQ(canContinueChanges, 2);
    EXPECT_EQ(advances, 0);
}

TEST_F(Step, TheFirstPickCarriesTheBadgeAndTheStripFollowsThePickOrder) {
    open();
    step.toggle("de");
    step.toggle("en");
    EXPECT_EQ(step.picked(), (Codes{"de", "en"}));
    EXPECT_TRUE(badge("de"));
    EXPECT_EQ(trailing("de"), "");
    EXPECT_FALSE(badge("en"));
    // Stops count from 1 in pick order, so en, picked second, is stop 2.
    EXPECT_EQ(row("en")->stop, 2);
    EXPECT_TRUE(row("en")->isEdgeVisible());
    ASSERT_EQ(step.strip()->chips().size(), 2u);
    EXPECT_EQ(step.strip()->visualOrder(), (Codes{"de", "en"}));
    // The strip's active chip is the first pick.
    EXPECT_EQ(*step.strip()->activeCode, "de");
    // The spoken name adds "stop N of M" and the first-pick mark to the native title. The value is
    // the stop number, and an unpicked row is just its title.
    EXPECT_EQ(accessible(row("de"))->text(QAccessible::Name),
              "Deutsch, " + Lq("onboarding.language.a11y.stopOf", {"1", "2"}) + ", " +
                  Lq("onboarding.language.a11y.first"));
    EXPECT_EQ(accessible(row("de"))->text(QAccessible::Value), "1");
    EXPECT_EQ(accessible(row("fr"))->text(QAccessible::Name), "Français");
    step.toggle("de");
    EXPECT_EQ(step.picked(), Codes{"en"});
    // Unticking the first pick moves the badge to the next one, en.
    EXPECT_TRUE(badge("en"));
    EXPECT_FALSE(badge("de"));
    // The accessible press action ticks de like a click, and de is appended after en.
    accessiblePress(row("de"));
    EXPECT_EQ(step.picked(), (Codes{"en", "de"}));
}

TEST_F(Step, HoverHintsSayWhereALanguageWouldGoAndHowToUntickIt) {
    open();
    step.toggle("de");
    step.toggle("en");
    enter(row("fr"));
    // With two picks, hovering an unpicked row says it would be added as the third, in the hint
    // colour.
    EXPECT_EQ(trailing("fr"), Lq("onboarding.language.row.addsAs", {kit::LanguageOrdinal::string(3)}));
    EXPECT_EQ(row("fr")->trailingColor(), hexColor("#a99ee0"));
    EXPECT_TRUE(row("fr")->box()->highlighted);
    enter(row("en"));
    // Hovering a picked row offers to untick it, in a different colour.
    EXPECT_EQ(trailing("en"), Lq("onboarding.language.row.uncheck"));
    EXPECT_EQ(row("en")->trailingColor(), hexColor("#c9a6ff"));
    enter(row("de"));
    // Hovering the badged first pick keeps the badge and shows no hint.
    EXPECT_TRUE(badge("de"));
    EXPECT_EQ(trailing("de"), "");
    leave(row("en"));
    EXPECT_EQ(trailing("en"), "");
}

TEST_F(Step, SuggestionsComeFirstWithTheirSourceAndNeverAgainUnderAll) {
    open();
    const std::string suggested = "# " + Lq("onboarding.language.suggested").toUpper().toStdString();
    const std::string all = "# " + Lq("onboarding.language.allLanguages").toUpper().toStdString();
    EXPECT_EQ(at(suggested), 0);
    EXPECT_EQ(at("de"), 1);
    EXPECT_EQ(at("uk"), 2);
    EXPECT_EQ(at(all), 3);
    // The outline holds two headers, the two suggestions and the other 97 of the 99 languages.
    EXPECT_EQ(step.listOutline().size(), 4u + 97u);
    EXPECT_EQ(trailing("de"), Lq("onboarding.language.source.system"));
    EXPECT_EQ(trailing("uk"), Lq("onboarding.language.source.keyboard"));
    EXPECT_EQ(trailing("fr"), "");
    // A search that hides the suggestion does not bring it back under All.
    type("Deutsch");
    EXPECT_EQ(step.listOutline(), (std::vector<std::string>{suggested, "de"}));
    // Only uk of the suggestions matches, and no All header is shown.
    type("Укр");
    EXPECT_EQ(at(all), -1);
}

TEST_F(Step, SearchFindsByTitleNameAndCodeIgnoringCase) {
    // With no suggestions, every language sits under All.
    LanguageStepVC plain{[] { return std::vector<kit::SuggestedLanguages::Suggestion>{}; }};
    plain.view()->resize(780, 470);
    // Each query replaces the field's text with real key clicks. The result is true when the de
    // row is shown.
    const auto find = [&](const QString& query) {
        plain.searchTextField()->selectAll();
        QTest::keyClicks(plain.searchTextField(), query);
        return plain.rowViews().count("de") == 1;
    };
    // de is found by its native title, its English name, its code, and in any case.
    for (const char* query : {"deu", "ger", "de", "DEUTSCH"}) EXPECT_TRUE(find(query)) << query;
    EXPECT_FALSE(find("fra"));
    plain.searchTextField()->selectAll();
    QTest::keyClicks(plain.searchTextField(), "xyzzy");
    // A query without matches leaves the no-results text as the only outline entry.
    EXPECT_EQ(plain.listOutline(), (std::vector<std::string>{Lq("language.noResults").toStdString()}));
    plain.searchTextField()->selectAll();
    QTest::keyClick(plain.searchTextField(), Qt::Key_Backspace);
    // Clearing the query restores all 99 rows.
    EXPECT_EQ(plain.rowViews().size(), 99u);
}

TEST_F(Step, AllLanguagesAreOrderedByTheirNativeTitles) {
    LanguageStepVC plain{[] { return std::vector<kit::SuggestedLanguages::Suggestion>{}; }};
    // Building the view without showing it is enough for the outline.
    plain.view();
    const auto outline = plain.listOutline();
    const auto pos = [&](const char* code) { return std::find(outline.begin(), outline.end(), code) - outline.begin(); };
    EXPECT_LT(pos("da"), pos("de"));  // Dansk, Deutsch
    EXPECT_LT(pos("de"), pos("et"));  // Deutsch, Eesti
    // Index 0 is the All header here, since there are no suggestions.
    EXPECT_EQ(outline[1], "af");      // Afrikaans first
    EXPECT_LT(pos("az"), pos("id"));  // Azərbaycan, Bahasa Indonesia
}

TEST_F(Step, AReorderInTheStripChangesThePicksButNotTheHost) {
    open();
    step.toggle("de");
    step.toggle("en");
    step.toggle("fr");
    const int footer = footerChanges, cont = canContinueChanges;
    // A full reorder of the picks is taken as is, and the badge moves to the new first pick.
    // Neither host callback fires.
    step.strip()->onReorder(Codes{"fr", "de", "en"});
    EXPECT_EQ(step.picked(), (Codes{"fr", "de", "en"}));
    EXPECT_TRUE(badge("fr"));
    EXPECT_FALSE(badge("de"));
    EXPECT_EQ(footerChanges, footer);
    EXPECT_EQ(canContinueChanges, cont);
    // A list that drops a code is not a reorder of the picks, so it is ignored.
    step.strip()->onReorder(Codes{"fr", "de"});  // drops a code: ignored
    EXPECT_EQ(step.picked(), (Codes{"fr", "de", "en"}));
    // Removing a chip unticks its row.
    auto* chip = step.strip()->chip("de");
    // The centre of the chip's remove area removes the chip.
    click(chip, chip->removeRect().center());
    EXPECT_EQ(step.picked(), (Codes{"fr", "en"}));
    EXPECT_FALSE(row("de")->isChecked);
    // Chips of the step have no activate action.
    click(step.strip()->chip("en"), QPointF(14, 13));
    EXPECT_EQ(step.picked(), (Codes{"fr", "en"}));
}

TEST_F(Step, Renders) {
    const auto render = [](LanguageStepVC& s, const char* name) {
        // The surface colour and zero margin mirror the onboarding window.
        Backdrop window(hexColor("#17132f"), 0);
        window.resize(780, 470);
        window.add(s.view());
        // The onboarding window is always dark.
        Appearance::setChoice(s.view(), Appearance::Choice::dark);
        window.show();
        QApplication::processEvents();
        EXPECT_FALSE(testsupport::renderPng(window, "onboarding", name).dark.isNull()) << name;
        // The view is detached before the backdrop goes out of scope. Without this, the backdrop
        // would delete, as its Qt child, the view the step still holds.
        s.view()->setParent(nullptr);
    };
    {
        LanguageStepVC empty{[] {
            return std::vector<kit::SuggestedLanguages::Suggestion>{{"en", Source::system}, {"de", Source::keyboard}};
        }};
        render(empty, "language-empty");
    }
    {
        LanguageStepVC picked{[] {
            return std::vector<kit::SuggestedLanguages::Suggestion>{{"en", Source::system}, {"de", Source::keyboard}};
        }};
        // The view is built before toggling, so the rows exist when picks change.
        picked.view();
        picked.toggle("en");
        picked.toggle("de");
        picked.toggle("uk");
        render(picked, "language-picked");
    }
}

// Every text of the step reads against the onboarding window's surface, the sources of the
// suggestions and the hover hints included; measured from pixels.
TEST_F(Step, EveryTextReads) {
    Backdrop window(hexColor("#17132f"), 0);
    window.resize(780, 470);
    window.add(step.view());
    Appearance::setChoice(step.view(), Appearance::Choice::dark);
    window.show();
    QApplication::processEvents();
    step.toggle("de");
    step.toggle("en");
    enter(row("fr"));
    // poorContrast returns an empty string when every text reads; the message names the state
    // under test.
    EXPECT_EQ(testsupport::poorContrast(window), "") << "a hint where a language would go";
    enter(row("en"));
    EXPECT_EQ(testsupport::poorContrast(window), "") << "the hint to untick";
    // The view is detached so the backdrop does not delete the step's view with its own children.
    step.view()->setParent(nullptr);
}
