// The Language pane: the list's cycle states, the caption, refusals, adding, searching,
// Return, the migration notice, the store's default selection and hover after scrolling.
#include "LanguagesTestSupport.h"

#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Languages/BorderlessTextButton.h"
#include "Zeduv/Languages/LanguageCheckBox.h"
#include "Zeduv/Languages/LanguageCycleChip.h"
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "Zeduv/Languages/LanguageOrderRowView.h"
#include "Zeduv/Languages/LanguagePaneBinding.h"
#include "Zeduv/Languages/LanguageSettingsViewController.h"
#include "kit/LanguageSearch.h"
#include "kit/WhisperLanguages.h"
#include "support/RenderPng.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace zeduv;
using namespace langtest;
using Position = LanguageOrderRowView::Position;
using Codes = std::vector<std::string>;

namespace {

// Each test sets favourites and selection on the StoreFixture before open. open builds the
// controller over that store, so the pane starts from those values; the fixture's system language
// is fr.
class Pane : public ViewTest {
protected:
    void open(QSize size = {560, 720}) {
        pane = std::make_unique<LanguageSettingsViewController>(s.store, s.center);
        pane->view()->resize(size);
        pane->view()->show();
        QApplication::processEvents();
    }
    LanguageOrderRowView* row(const std::string& code) const {
        auto it = pane->rowViews().find(code);
        return it == pane->rowViews().end() ? nullptr : it->second;
    }
    QString caption() const { return pane->strip()->captionLabel()->plain(); }
    void type(const QString& query) {
        // Focus and select-all make the key clicks reach the field and replace any earlier query.
        pane->searchField()->textField->setFocus();
        pane->searchField()->textField->selectAll();
        QTest::keyClicks(pane->searchField()->textField, query);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The pane is destroyed before the base teardown flushes deferred deletes and drops the
        // animation driver.
        pane.reset();
        ViewTest::TearDown();
    }
    StoreFixture s;
    std::unique_ptr<LanguageSettingsViewController> pane;
};

}  // namespace

TEST_F(Pane, RowsCarryTheirPlaceInTheCycleAndTheCaptionNamesTheActiveLanguage) {
    s.favorites({"en", "de"});
    s.selected("de");
    open();
    EXPECT_EQ(pane->paneTitle(), Lq("settings.language"));
    // Every language has a row, favourite or not.
    ASSERT_EQ(pane->rowViews().size(), 99u);
    EXPECT_EQ(row("en")->position, Position::stop(1));
    // en is favourite 1 and so a plain stop. de is favourite 2 and selected, so it is active(2).
    EXPECT_EQ(row("de")->position, Position::active(2));
    for (const char* other : {"fr", "af", "zh"}) {
        EXPECT_EQ(row(other)->position, Position::outside()) << other;
        // Rows outside the cycle show where they would join: stop count 2, so next stop 3.
        EXPECT_EQ(row(other)->nextStop, 3);
        EXPECT_EQ(row(other)->stopCount, 2);
    }
    EXPECT_FALSE(row("de")->isOnlyLanguage);
    // The caption arguments are the native title, the upper-case code and the cycle shortcut.
    EXPECT_EQ(caption(), Lq("settings.language.caption", {"Deutsch", "DE", "Super+Shift+L"}));
    const StyledText styled = pane->strip()->captionLabel()->text();
    // The language name and code are drawn in the accent colour, and the rest of the caption in
    // the muted one.
    EXPECT_EQ(colorAt(styled, caption().indexOf("Deutsch")), hexColor("#c9a6ff"));
    EXPECT_EQ(colorAt(styled, caption().indexOf("DE")), hexColor("#c9a6ff"));
    EXPECT_EQ(colorAt(styled, 0), hexColor("#7d76a8"));
    EXPECT_EQ(*pane->strip()->activeCode, "de");
    EXPECT_TRUE(pane->strip()->chip("de")->isFirst());
    EXPECT_EQ(pane->strip()->chips().size(), 2u);
    // In table order, top to bottom.
    std::vector<std::pair<int, std::string>> byTop;
    // Rows are sorted by their top in listHost's coordinates, which gives the order on screen. It
    // must match the WhisperLanguages table order.
    for (const auto& [code, r] : pane->rowViews()) byTop.emplace_back(r->mapTo(pane->listHost(), QPoint()).y(), code);
    std::sort(byTop.begin(), byTop.end());
    Codes shown, table;
    for (const auto& [top, code] : byTop) shown.push_back(code);
    for (const auto& l : kit::WhisperLanguages::all()) table.push_back(l.code);
    EXPECT_EQ(shown, table);
}

TEST_F(Pane, TheCaptionNamesTheLanguageDictationUsesEvenWhenItIsNoFavourite) {
    s.favorites({"en", "de"});
    s.selected("he");
    open();
    // he is selected but not a favourite. The caption still names it, not the first favourite.
    EXPECT_EQ(caption(), Lq("settings.language.caption", {kit::WhisperLanguages::titleOf("he"), "HE", "Super+Shift+L"}));
    EXPECT_EQ(caption().indexOf("English"), -1);
}

TEST_F(Pane, TheOnlyLanguageRefusesToGoFlashesTheCaptionAndShakesItsBox) {
    s.favorites({"de"});
    s.selected("de");
    open();
    EXPECT_EQ(caption(), Lq("settings.language.caption.single", {"Deutsch", "DE", "Super+Shift+L"}));
    ASSERT_TRUE(row("de")->isOnlyLanguage);
    // The sole favourite refuses the click, starting its refusal animation.
    click(row("de"), QPointF(200, 20));
    EXPECT_TRUE(row("de")->animations().isAnimating("refusal"));
    // After the queued notifications are delivered, the store still holds only de.
    StoreFixture::deliver();
    EXPECT_EQ(s.store.favorites(), Codes{"de"});
    // The caption briefly shows the refusal with a bullet. After 3 s of test time the usual
    // single-language caption returns.
    EXPECT_EQ(caption(), "●  " + Lq("settings.language.refusal", {"Deutsch"}));
    driver->advance(3000);
    EXPECT_EQ(caption(), Lq("settings.language.caption.single", {"Deutsch", "DE", "Super+Shift+L"}));
}

TEST_F(Pane, ClickingAnUntickedLanguageAppendsItWithoutSelectingIt) {
    s.favorites({"en", "de"});
    s.selected("de");
    open();
    // Clicking an unticked row appends it as the third favourite; the selection stays on de.
    click(row("fr"), QPointF(200, 20));
    StoreFixture::deliver();
    EXPECT_EQ(s.store.favorites(), (Codes{"en", "de", "fr"}));
    EXPECT_EQ(s.store.selectedLanguage(), "de");
    EXPECT_EQ(row("fr")->position, Position::stop(3));  // the pane followed the store
    EXPECT_EQ(pane->strip()->chips().size(), 3u);
    // Its remove action takes it out again, dictate-in-this selects a stop.
    row("en")->activateButton()->click();
    StoreFixture::deliver();
    EXPECT_EQ(s.store.selectedLanguage(), "en");
    EXPECT_EQ(pane->lastAnnouncement(), Lq("settings.language.a11y.nowDictating", {"English"}));
    row("fr")->removeButton()->click();
    StoreFixture::deliver();
    EXPECT_EQ(s.store.favorites(), (Codes{"en", "de"}));
}

TEST_F(Pane, TypingFiltersTheListAndAQueryWithoutMatchesSaysSo) {
    s.favorites({"en", "de"});
    s.selected("de");
    open();
    // Matches are computed with LanguageSearch over the table. The expected list is sorted so it
    // compares with rowViews, which is walked in code order.
    type("ger");
    Codes expected;
    for (const auto& l : kit::WhisperLanguages::all())
        if (kit::LanguageSearch::matches(l.code, l.name, "ger")) expected.push_back(l.code);
    Codes shown;
    for (const auto& [code, r] : pane->rowViews()) shown.push_back(code);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    // Filtering keeps de's place in the cycle.
    EXPECT_EQ(row("de")->position, Position::active(2));
    type("xyzzy");
    // With no matches, no rows are shown and a visible label in the list says so.
    EXPECT_TRUE(pane->rowViews().empty());
    auto labels = kids<KitLabel>(pane->listHost());
    ASSERT_FALSE(labels.empty());
    bool said = false;
    for (auto* l : labels) said = said || (l->isVisible() && l->text() == Lq("language.noResults"));
    EXPECT_TRUE(said);
}

TEST_F(Pane, ReturnOnASingleMatchSelectsItAndClearsTheSearch) {
    s.favorites({"en", "de"});
    s.selected("de");
    open();
    // "portugues" leaves exactly one row, pt.
    type("portugues");
    ASSERT_EQ(pane->rowViews().size(), 1u);
    // Return on the single match adds pt as the third favourite and selects it. It also empties
    // the query, so all 99 rows return, with pt active at stop 3.
    QTest::keyClick(pane->searchField()->textField, Qt::Key_Return);
    StoreFixture::deliver();
    EXPECT_EQ(s.store.selectedLanguage(), "pt");
    EXPECT_EQ(s.store.favorites(), (Codes{"en", "de", "pt"}));
    EXPECT_EQ(pane->searchField()->textField->text(), "");
    EXPECT_EQ(pane->rowViews().size(), 99u);
    EXPECT_EQ(row("pt")->position, Position::active(3));
    // Two matches: nothing happens, the query stays.
    type("ge");
    ASSERT_GT(pane->rowViews().size(), 1u);
    // With more than one match, Return changes neither the selection nor the query.
    QTest::keyClick(pane->searchField()->textField, Qt::Key_Return);
    StoreFixture::deliver();
    EXPECT_EQ(s.store.selectedLanguage(), "pt");
    EXPECT_EQ(pane->searchField()->textField->text(), "ge");
}

TEST_F(Pane, WithNothingSelectedThePaneShowsWhatDictationUses) {
    // Dictation reads the store's default (the system language here), never a fixed "ru".
    s.favorites({"en", "fr"});
    open();
    EXPECT_EQ(*pane->strip()->activeCode, "fr");
    EXPECT_EQ(row("fr")->position, Position::active(2));
    EXPECT_EQ(row("ru")->position, Position::outside());
    EXPECT_EQ(caption(), Lq("settings.language.caption", {"Français", "FR", "Super+Shift+L"}));
}

TEST_F(Pane, TheMigrationNoticeShowsUntilItsButtonClearsTheStoredCode) {
    s.favorites({"en", "fr"});
    s.selected("fr");
    // A stored migration code makes the strip show the notice naming that language; its button
    // clears the code in the store.
    s.defaults->setString(kit::TranscriptionLanguageStore::noticeKey, "fr");
    open();
    ASSERT_TRUE(pane->strip()->isNoticeShown());
    EXPECT_EQ(pane->strip()->noticeText(), Lq("settings.language.migration", {"Français"}));
    pane->strip()->noticeButton()->click();
    StoreFixture::deliver();
    EXPECT_FALSE(s.store.migrationNotice().has_value());
    EXPECT_FALSE(pane->strip()->isNoticeShown());
}

TEST_F(Pane, ScrollingUnderAStillPointerMovesTheHover) {
    s.favorites({"en", "de"});
    s.selected("de");
    open({560, 400});
    LanguageOrderRowView* first = row("af");
    // The pointer sits over af, the first row in table order.
    const QPoint pointer = first->mapToGlobal(QPoint(100, 20));
    // pointerSource is shared by every pane, so it is pointed at a fixed spot here and set back to
    // the real cursor at the end.
    LanguageSettingsViewController::pointerSource() = [pointer] { return pointer; };
    enter(first);
    ASSERT_TRUE(first->isHovering);
    // Scrolling moves the rows under the still pointer. The hover must pass from af to the row now
    // under it.
    pane->paneScrollView()->verticalScrollBar()->setValue(44);  // one row and its gap
    EXPECT_FALSE(first->isHovering);
    int hovered = 0;
    std::string under;
    for (const auto& [code, r] : pane->rowViews())
        if (r->isHovering) {
            ++hovered;
            under = code;
        }
    EXPECT_EQ(hovered, 1);
    EXPECT_EQ(under, "am");  // the next row in table order
    LanguageSettingsViewController::pointerSource() = [] { return QCursor::pos(); };
}

TEST_F(Pane, TheStripReordersAndActivatesThroughTheStore) {
    s.favorites({"en", "de", "fr"});
    s.selected("en");
    open();
    // The strip's reorder goes to the store; once delivered, the rows follow, with fr as stop 1.
    pane->strip()->onReorder(Codes{"fr", "en", "de"});
    StoreFixture::deliver();
    EXPECT_EQ(s.store.favorites(), (Codes{"fr", "en", "de"}));
    EXPECT_EQ(row("fr")->position, Position::stop(1));
    // A click on the chip body, away from its remove area, selects that language.
    click(pane->strip()->chip("de"), QPointF(20, 13));
    StoreFixture::deliver();
    EXPECT_EQ(s.store.selectedLanguage(), "de");
    auto* chip = pane->strip()->chip("de");
    // The remove area takes the chip's language out of the favourites.
    click(chip, chip->removeRect().center());
    StoreFixture::deliver();
    EXPECT_EQ(s.store.favorites(), (Codes{"fr", "en"}));
}

TEST_F(Pane, TheBindingMakesAFreshPane) {
    const SettingsPaneBinding binding = languagePaneBinding();
    ASSERT_TRUE(binding.make);
    // make must build a fresh LanguageSettingsViewController.
    auto made = binding.make();
    ASSERT_NE(dynamic_cast<LanguageSettingsViewController*>(made.get()), nullptr);
    // inject must accept empty services without failing.
    binding.inject(*made, SettingsServices{});
}

TEST_F(Pane, Renders) {
    s.favorites({"en", "de", "uk"});
    s.selected("de");
    open({580, 760});
    pane->view()->resize(580, 760);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::renderPng(*pane->view(), "languages", "pane").dark.isNull());
    // "qq" matches nothing, so the second render shows the no-results state.
    type("qq");
    EXPECT_FALSE(testsupport::renderPng(*pane->view(), "languages", "pane-no-results").dark.isNull());
}
