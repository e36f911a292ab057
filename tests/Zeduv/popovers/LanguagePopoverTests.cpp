// The orb's language picker: which rows it shows, what a click does, and its picture.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Overlay/QuickAccessLanguagePopover.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Defaults.h"
#include "platform/core/Notifications.h"
#include "PopoverTestSupport.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace zeduv;
using Kind = kit::LanguagePickerRow::Kind;

namespace {

class LanguagePopoverTest : public PopoverTest {
protected:
    void SetUp() override {
        PopoverTest::SetUp();
        // Each callback tags its record with " (closing)" when the popover is already dismissing
        // as the callback runs, so the tests can see that closing starts before the choice is
        // reported.
        pop = std::make_unique<QuickAccessLanguagePopover>(store);
        pop->onSelect = [this](const std::string& code) {
            calls.push_back("select " + code + (pop->isDismissing() ? " (closing)" : ""));
        };
        pop->onOpenAllLanguages = [this] { calls.push_back(std::string("all") + (pop->isDismissing() ? " (closing)" : "")); };
    }
    // The popover is destroyed here, while the fixture's store and the base's driver and texts
    // still exist.
    void TearDown() override {
        pop.reset();
    }

    void open() {
        // Steps the animation driver by 600 after showing, so any show animation has run before
        // visibility is asserted; every test opens through this.
        pop->show(anchor, screen);
        driver->advance(600);
        ASSERT_TRUE(pop->isVisible());
    }
    // "name" for each row, "*" after the current one, "-" for the divider, "all N".
    std::vector<std::string> shown() const {
        // For example, favourites en and de with de selected give rows English, Deutsch (current),
        // divider and all-languages with count 99, read as {"English", "Deutsch*", "-", "all 99"}.
        std::vector<std::string> out;
        for (const auto& row : pop->rows()) {
            switch (row.kind) {
            case Kind::language: out.push_back(row.name + (row.isCurrent ? "*" : "")); break;
            case Kind::divider: out.push_back("-"); break;
            case Kind::allLanguages: out.push_back("all " + std::to_string(row.count)); break;
            }
        }
        return out;
    }

    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    platform::core::NotificationCenter center;
    // Read through the store's lambda on each query, so assigning it between cases changes what
    // the store reports as the system language.
    std::optional<std::string> systemLanguage = "ru";
    // Built from defaults and center, which are declared above it and so are constructed first.
    kit::TranscriptionLanguageStore store{*defaults, center, [this] { return systemLanguage; }};
    std::unique_ptr<QuickAccessLanguagePopover> pop;
};

TEST_F(LanguagePopoverTest, RowsFollowTheStoredLanguages) {
    const std::string autoName = L("language.autoDetect");
    struct Case {
        std::vector<std::string> favorites;
        std::optional<std::string> selected;  // nullopt: nothing stored
        std::optional<std::string> system;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases{
        {{"en", "de"}, "de", "ru", {"English", "Deutsch*", "-", "all 99"}},
        {{"en", "de"}, "fr", "ru", {"Français*", "English", "Deutsch", "-", "all 99"}},
        {{"en", "de"}, "auto", "ru", {autoName + "*", "English", "Deutsch", "-", "all 99"}},
        // Nothing stored: the language dictations use, the system's when the recogniser has it…
        {{"en", "de"}, std::nullopt, "ru", {"Русский*", "English", "Deutsch", "-", "all 99"}},
        // … else automatic detection.
        {{"en", "de"}, std::nullopt, std::nullopt, {autoName + "*", "English", "Deutsch", "-", "all 99"}},
        {{}, "en", "ru", {"English*", "-", "all 99"}},
    };
    // Both keys are cleared for every case so values from the previous case cannot leak in;
    // favourites are written only when non-empty, so an empty list leaves the key absent.
    for (const auto& c : cases) {
        defaults->remove(kit::TranscriptionLanguageStore::languageKey);
        defaults->remove(kit::TranscriptionLanguageStore::favoritesKey);
        std::vector<std::string> favorites = c.favorites;
        if (!favorites.empty()) defaults->set(kit::TranscriptionLanguageStore::favoritesKey, favorites);
        if (c.selected) defaults->set(kit::TranscriptionLanguageStore::languageKey, *c.selected);
        systemLanguage = c.system;
        // The same popover is shown again for each case, so its rows must be rebuilt from the
        // store on every show.
        open();
        EXPECT_EQ(shown(), c.rows) << (c.selected ? *c.selected : "(none)");
        // One view per row, each as wide as the stack; a view per language and the last row.
        ASSERT_EQ(pop->stackViews().size(), c.rows.size());
        for (size_t i = 0; i < pop->rows().size(); ++i)
            if (pop->rows()[i].kind == Kind::language) {
                EXPECT_EQ(pop->rowView(static_cast<int>(i))->isCurrent(), pop->rows()[i].isCurrent);
            }
        // The last row's view carries the same count, 99, as the row model's all-languages entry.
        EXPECT_EQ(pop->rowView(static_cast<int>(c.rows.size()) - 1)->kind(),
                  LanguagePickerRowView::Kind::allLanguages(99));
        EXPECT_EQ(pop->rowView(static_cast<int>(c.rows.size()) - 1)->name().toStdString(),
                  L("quickAccess.language.popover.allLanguages"));
        EXPECT_EQ(pop->rowView(static_cast<int>(c.rows.size()) - 2), nullptr);  // the divider
    }
}

TEST_F(LanguagePopoverTest, AClickClosesThePopoverThenReports) {
    store.setFavorites({"en", "de"});
    store.select("de");
    open();
    // With de a favourite, no extra row is added ahead of the favourites, so index 0 is English
    // and index 3 is all languages.
    pop->rowView(0)->accessiblePress();  // English
    EXPECT_EQ(calls, std::vector<std::string>{"select en (closing)"});
    // Lets the dismissal that began before the callback finish.
    driver->advance(600);
    EXPECT_FALSE(pop->isVisible());

    open();
    pop->rowView(3)->accessiblePress();  // all languages
    EXPECT_EQ(calls.back(), "all (closing)");
    driver->advance(600);
    EXPECT_FALSE(pop->isVisible());

    // Without callbacks a click only closes it.
    pop->onSelect = nullptr;
    open();
    // Row 1 is Deutsch; onOpenAllLanguages is still set but this row does not use it.
    pop->rowView(1)->accessiblePress();
    driver->advance(600);
    EXPECT_FALSE(pop->isVisible());
}

TEST_F(LanguagePopoverTest, AReloadWhileOpenRebuildsTheRowsInPlace) {
    store.setFavorites({"en", "de"});
    store.select("en");
    open();
    const QRect before = pop->geometry();
    store.select("fr");  // elsewhere: fr becomes a favourite too
    // The store changed behind the popover's back; reload must rebuild the rows without closing
    // it. The shorter advance of 100 checks that no dismissal was started, and the added Français
    // row makes the popover taller.
    pop->reload();
    driver->advance(100);
    EXPECT_TRUE(pop->isVisible() && !pop->isDismissing());
    EXPECT_EQ(shown(), (std::vector<std::string>{"English", "Deutsch", "Français*", "-", "all 99"}));
    EXPECT_GT(pop->geometry().height(), before.height());
}

TEST_F(LanguagePopoverTest, Renders) {
    store.setFavorites({"en", "de", "fr"});
    store.select("de");
    open();
    // Writes the opened popover as a PNG image under "overlay", with three favourites and de
    // current.
    testsupport::renderPng(*pop, "overlay", "language-popover");
}

}  // namespace
