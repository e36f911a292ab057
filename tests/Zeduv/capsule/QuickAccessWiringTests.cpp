// The application's side of the capsule: hover timing with test time and a pointer of the
// test's, the actions, the add outcomes, popovers keeping the capsule, drags, hot keys.
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Lexicon/Vocabulary.h"

#include "CapsuleFixture.h"

#include "Zeduv/Interface/VLTooltipController.h"
#include "Zeduv/Overlay/QuickAccessBlobWindow.h"
#include "Zeduv/Overlay/QuickAccessCircleView.h"
#include "Zeduv/Overlay/QuickAccessFanWindow.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "Zeduv/Overlay/QuickAccessLanguagePopover.h"
#include "Zeduv/Overlay/QuickAccessStylePopover.h"
#include "Zeduv/Overlay/QuickAccessWiring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

using namespace zeduv;
using namespace capsuletest;
using Action = QuickAccessFanAction;
using WordKind = QuickAccessAddPopover::WordOutcome::Kind;

namespace {

class WiringTest : public CapsuleTest {
protected:
    // Uses the offscreen screen and keeps vocabulary, replacements and styles in a temporary
    // folder. The lambdas read the fixture's recording, sections and pointer fields, so each test
    // steers the wiring by changing those fields.
    WiringTest() {
        OverlayScreens::install(nullptr);  // the offscreen screen: popovers place themselves on it too
        const std::string dir = folder.path().toStdString();
        vocabulary = std::make_shared<Vocabulary>(dir + "/vocabulary");
        replacements = std::make_shared<Replacements>(dir + "/replacements");
        styles = std::make_shared<AIStylesService>(dir + "/styles", defaults.get());
        QuickAccessWiring::Services s;
        s.vocabulary = vocabulary;
        s.replacements = replacements;
        s.styles = styles;
        s.languages = &languages;
        s.isRecording = [this] { return recording; };
        s.showSettings = [this](SettingsSection section) { sections.push_back(section); };
        s.pointer = [this] { return pointer; };
        wiring = std::make_unique<QuickAccessWiring>(std::move(s));
        // The pill follows the orb's centre before setupQuickAccess connects orb, pill and panel;
        // the panel is then taken from the wiring.
        orb.setOriginInPoints({262, 262});  // centred on (300, 300)
        orb.show();
        pill.follow(orb.centerInPoints());
        wiring->setupQuickAccess(&orb, &pill);
        fan = wiring->fanWindow();
    }
    // The wiring is released in the destructor body, before any member or the base fixture is torn
    // down.
    ~WiringTest() override { wiring.reset(); }

    void hoverOrb(bool hovered) { orb.onHoverChange(hovered); }
    // Hovers until the capsule is open, ends the orb hover, then puts the test pointer on the
    // orb's centre at (300, 300). From then on, a test controls closing only through the pointer.
    void openCapsule() {
        hoverOrb(true);
        driver.advance(500);
        ASSERT_TRUE(fan->isOpen());
        hoverOrb(false);
        pointer = {300, 300};
    }

    QTemporaryDir folder;
    std::shared_ptr<Vocabulary> vocabulary;
    std::shared_ptr<Replacements> replacements;
    std::shared_ptr<AIStylesService> styles;
    bool recording = false;
    std::vector<SettingsSection> sections;
    kit::ScreenPoint pointer{300, 300};
    QuickAccessIconWindow orb{defaults.get()};
    QuickAccessBlobWindow pill{defaults.get()};
    std::unique_ptr<QuickAccessWiring> wiring;
    QuickAccessFanWindow* fan = nullptr;
};

TEST_F(WiringTest, TheCapsuleOpensOnlyWhenThePointerRestsOnTheOrb) {
    // A 140 ms hover is too short: after leaving, 500 ms pass and the panel never appears.
    hoverOrb(true);
    driver.advance(140);
    hoverOrb(false);
    driver.advance(500);
    EXPECT_FALSE(fan->isVisible());

    // While recording, 200 ms of hover still opens nothing.
    recording = true;
    hoverOrb(true);
    driver.advance(200);
    EXPECT_FALSE(fan->isVisible());  // not while a dictation records
    hoverOrb(false);
    recording = false;

    hoverOrb(true);
    // A 150 ms hover is enough, so the open delay lies between 140 and 150 ms. The orb's circle
    // view expands and the panel takes the orb's centre.
    driver.advance(150);
    EXPECT_TRUE(fan->isOpen());
    EXPECT_TRUE(orb.circleView()->isExpanded);
    EXPECT_EQ(fan->lastIconCenter(), (kit::ScreenPoint{300, 300}));
}

TEST_F(WiringTest, TheHoverZoneKeepsTheCapsuleUntilAPointerCheckFindsItOutside) {
    openCapsule();
    // With the pointer over the panel, the capsule is still open after a full second, with a close
    // pending.
    pointer = {400, 300};  // over the capsule's panel
    driver.advance(1000);
    EXPECT_TRUE(fan->isOpen());
    EXPECT_TRUE(wiring->closePending());
    // With the pointer at (100, 100), a check closes the capsule within 250 ms and the circle
    // collapses. Within 300 ms more the panel is hidden and nothing is pending.
    pointer = {100, 100};
    driver.advance(250);
    EXPECT_FALSE(fan->isOpen());
    EXPECT_FALSE(orb.circleView()->isExpanded);
    driver.advance(300);
    EXPECT_FALSE(fan->isVisible());
    EXPECT_FALSE(wiring->closePending());
}

TEST_F(WiringTest, AnOpenPopoverKeepsTheCapsuleAndItsClosingWithThePointerAwayClosesBoth) {
    openCapsule();
    // Firing addWord opens the add popover and pins its button. With the popover up, a pointer
    // away for a whole second does not close the capsule.
    fan->fire(Action::addWord);
    driver.advance(600);
    ASSERT_TRUE(wiring->addPopover()->isVisible());
    pointer = {100, 100};
    driver.advance(1000);
    EXPECT_TRUE(fan->isOpen());
    EXPECT_TRUE(fan->button(Action::addWord)->isPinned());

    // Dismissing the popover while the pointer is away closes the capsule too. Within 300 ms more
    // the panel hides, the circle collapses and the orb returns.
    wiring->addPopover()->dismiss();
    driver.advance(600);
    EXPECT_FALSE(wiring->addPopover()->isVisible());
    EXPECT_FALSE(fan->isOpen());
    driver.advance(300);
    EXPECT_FALSE(fan->isVisible());
    EXPECT_FALSE(orb.circleView()->isExpanded);
    EXPECT_FALSE(orb.hiddenForCapsule);
}

TEST_F(WiringTest, APopoverClosedWithThePointerOnTheCapsuleUnpinsItsButtonAndWatchesClicksAgain) {
    openCapsule();
    // The secondary language action opens the language popover, which suspends the monitors.
    fan->fireSecondary(Action::language);
    driver.advance(600);
    ASSERT_TRUE(wiring->languagePopover()->isVisible());
    EXPECT_FALSE(fan->hasMonitors());
    // Marking the panel hovered before the popover closes keeps the capsule open; the button then
    // unpins and the monitors come back.
    fan->onHoverChange(true);
    wiring->languagePopover()->dismiss();
    driver.advance(600);
    EXPECT_TRUE(fan->isOpen());
    EXPECT_FALSE(fan->button(Action::language)->isPinned());
    EXPECT_TRUE(fan->hasMonitors());
}

TEST_F(WiringTest, TheLanguageButtonAndTheHotKeyStepToTheNextFavourite) {
    // Runs once through the button and once through the hot key. From fr among en, de and fr, the
    // step wraps to en, and the capsule stays open either way.
    for (bool hotKey : {false, true}) {
        languages.setFavorites({"en", "de", "fr"});
        languages.select("fr");
        openCapsule();
        hotKey ? wiring->cycleTranscriptionLanguage() : fan->fire(Action::language);
        EXPECT_EQ(languages.selectedLanguage(), "en") << hotKey;
        EXPECT_TRUE(fan->isOpen());
        fan->dismiss();
        driver.advance(300);
    }
    // With the capsule closed the hot key says so at the orb.
    wiring->cycleTranscriptionLanguage();
    // With the capsule closed, the hot key steps from en to de, and the notice pairs the language
    // name with the notice label.
    EXPECT_EQ(languages.selectedLanguage(), "de");
    EXPECT_EQ(wiring->lastNotice(), std::make_pair(std::string("Deutsch"), L("quickAccess.notice.language")));
    // The notice reaches the tooltip controller on a later turn of the main queue, owned by the
    // orb's circle view, and is gone by 1200 ms.
    driver.advance(0);
    EXPECT_EQ(VLTooltipController::shared().owner(), orb.circleView());
    EXPECT_TRUE(wiring->noticePending());
    driver.advance(1200);
    EXPECT_FALSE(wiring->noticePending());
    EXPECT_NE(VLTooltipController::shared().owner(), orb.circleView());
}

TEST_F(WiringTest, WithoutFavouritesTheButtonOpensTheLanguageSettingsAndTheHotKeySaysSo) {
    // The selection is ru and no favourites are set, so the language button opens the language
    // settings section and closes the capsule.
    defaults->set(kit::TranscriptionLanguageStore::languageKey, std::string("ru"));
    openCapsule();
    fan->fire(Action::language);
    EXPECT_EQ(sections, std::vector<SettingsSection>{SettingsSection::language});
    EXPECT_FALSE(fan->isOpen());
    EXPECT_FALSE(orb.circleView()->isExpanded);

    // The hot key then reports the no-favourites text with an empty label and leaves ru selected.
    wiring->cycleTranscriptionLanguage();
    EXPECT_EQ(wiring->lastNotice(), std::make_pair(L("quickAccess.language.plate.noFavorites"), std::string()));
    EXPECT_EQ(languages.selectedLanguage(), "ru");
}

TEST_F(WiringTest, SettingsButtonsOpenTheirSections) {
    // Each row opens the capsule, fires one action, and expects exactly that settings section with
    // the capsule closed. Secondary addWord goes to the vocabulary section rather than the add
    // popover.
    const struct {
        bool secondary;
        Action action;
        SettingsSection section;
    } cases[] = {{false, Action::settings, SettingsSection::general},
                 {false, Action::changeModel, SettingsSection::model},
                 {true, Action::addWord, SettingsSection::vocabulary}};
    for (const auto& c : cases) {
        sections.clear();
        openCapsule();
        c.secondary ? fan->fireSecondary(c.action) : fan->fire(c.action);
        EXPECT_EQ(sections, std::vector<SettingsSection>{c.section});
        EXPECT_FALSE(fan->isOpen());
        driver.advance(300);
    }
}

TEST_F(WiringTest, AddingAWordAnswersWhatTheVocabularyDid) {
    // The first add succeeds. The lower-case repeat is refused as a duplicate, and a blank word is
    // refused too.
    EXPECT_EQ(wiring->addWord("Zeduv").kind, WordKind::added);
    const auto duplicate = wiring->addWord("zeduv");
    EXPECT_EQ(duplicate.kind, WordKind::refused);  // no retry can help
    EXPECT_EQ(duplicate.rejection.kind, kit::VocabularyBudget::Rejection::Kind::duplicate);
    EXPECT_EQ(wiring->addWord("   ").kind, WordKind::refused);

    // A folder that cannot be written: the write fails and the popover offers a retry.
    const auto path = std::filesystem::path(folder.path().toStdString()) / "vocabulary";
    // Replacing the vocabulary folder with a plain file makes the next save fail. That is reported
    // as failed, not refused.
    std::filesystem::remove_all(path);
    std::ofstream(path) << "x";
    EXPECT_EQ(wiring->addWord("Ostrel").kind, WordKind::failed);

    // One rule is added and stored; an empty source phrase comes back as failed.
    EXPECT_EQ(wiring->addRule("zed of", "Zeduv"), QuickAccessAddPopover::RuleOutcome::added);
    EXPECT_EQ(replacements->rules().size(), 1u);
    EXPECT_EQ(wiring->addRule("", "Zeduv"), QuickAccessAddPopover::RuleOutcome::failed);
}

TEST_F(WiringTest, TheStyleHotKeyAnchorsOnTheOrbAndClosesAnOpenPicker) {
    // With the capsule closed, the hot key opens the style picker on the orb and leaves the panel
    // hidden.
    wiring->openStylePicker();
    driver.advance(600);
    QuickAccessStylePopover* picker = wiring->stylePopover();
    ASSERT_TRUE(picker->isVisible());
    EXPECT_FALSE(fan->isVisible());
    // The tail points down at the orb's centre.
    EXPECT_EQ(picker->tailDirection(), kit::PopoverTailDirection::down);
    // The tail's centre (geometry centre plus arrowCenterOffset) lies within 1 pixel of x 300, and
    // the picker's bottom sits above the orb's centre.
    EXPECT_NEAR(QRectF(picker->geometry()).center().x() + picker->arrowCenterOffset(), 300, 1);
    EXPECT_LT(picker->geometry().bottom(), orb.geometry().center().y());
    // The anchor is a 38 × 38 square on the orb's centre: placing the picker there again
    // moves nothing, while a smaller square would.
    const QRect shown = picker->geometry();
    picker->place(QRectF(281, 281, 38, 38), picker->screen());
    EXPECT_EQ(picker->geometry(), shown);
    picker->place(QRectF(285, 285, 30, 30), picker->screen());
    EXPECT_NE(picker->geometry(), shown);
    // Restores the original anchor before the next step.
    picker->place(QRectF(281, 281, 38, 38), picker->screen());

    // A second hot key while the picker is visible starts dismissing it.
    wiring->openStylePicker();
    EXPECT_TRUE(picker->isDismissing());

    // With the capsule open it anchors on the style button, which stays pinned.
    driver.advance(600);
    openCapsule();
    // With the capsule open, the hot key opens the picker from the style button, which pins and
    // keeps the capsule open.
    wiring->openStylePicker();
    driver.advance(600);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(fan->button(Action::style)->isPinned());
    EXPECT_TRUE(fan->isOpen());

    // Once recording, the hot key no longer opens the picker.
    recording = true;
    picker->dismiss();
    driver.advance(600);
    wiring->openStylePicker();
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(WiringTest, ADragMovesCapsulePillAndPopoverTogether) {
    openCapsule();
    fan->fire(Action::style);
    driver.advance(600);
    ASSERT_TRUE(wiring->stylePopover()->isVisible());
    const QRect popoverBefore = wiring->stylePopover()->geometry();
    const kit::ScreenRect fanBefore = fan->frameInPoints();

    // Dragging the orb by (+40, −20) points moves the panel frame by the same amount. It also
    // stores the new centre in the pill and shifts the open style popover 40 pixels right.
    orb.beginDrag(nullptr, {300, 300});
    orb.continueDrag({340, 280});
    orb.endDrag();
    EXPECT_EQ(orb.centerInPoints(), (kit::ScreenPoint{340, 280}));
    EXPECT_EQ(fan->frameInPoints().x, fanBefore.x + 40);
    EXPECT_EQ(fan->frameInPoints().y, fanBefore.y - 20);
    EXPECT_EQ(pill.storedIconCenter(), (kit::ScreenPoint{340, 280}));
    EXPECT_EQ(wiring->stylePopover()->geometry().x(), popoverBefore.x() + 40);
}

TEST_F(WiringTest, ARecordingStartClosesThePopoversAndTheCapsule) {
    openCapsule();
    fan->fireSecondary(Action::language);
    driver.advance(600);
    ASSERT_TRUE(wiring->languagePopover()->isVisible());
    // A recording start dismisses the language popover and closes the capsule at once; 600 ms
    // later both are hidden.
    wiring->recordingStateChanged(true);
    EXPECT_TRUE(wiring->languagePopover()->isDismissing());
    EXPECT_FALSE(fan->isOpen());
    driver.advance(600);
    EXPECT_FALSE(fan->isVisible());
    EXPECT_FALSE(wiring->languagePopover()->isVisible());

    // A language change reopens a visible capsule in the new texts; a closed one stays closed.
    wiring->interfaceLanguageChanged();
    EXPECT_FALSE(fan->isVisible());
    openCapsule();
    // With the capsule open, the change reopens it, which raises openToken by exactly one and
    // leaves it open.
    const int token = fan->openToken();
    wiring->interfaceLanguageChanged();
    EXPECT_EQ(fan->openToken(), token + 1);
    EXPECT_TRUE(fan->isOpen());
}

}  // namespace
