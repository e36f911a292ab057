/*
 * Tests the transcription settings pane: its manual formatting controls, which write to defaults,
 * and how an AI style card takes over from them. The fixture replaces the pane's style-card
 * factory with one that keeps the callbacks the pane hands over and logs every render request, so
 * tests can press the card's actions and read what it was told to show. Whether the manual
 * controls show depends on a cloud key being present and the active style being other than none;
 * the applying flag changes only the card's state.
 */
#include "SettingsTestSupport.h"

#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLSegmented.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Settings/TranscriptionSettingsViewController.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "kit/CaretFormatting.h"

#include <QTest>

using namespace zeduv;
using settingstest::SettingsTest;
using platform::core::DefaultsValue;

namespace {

class Transcription : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The styles service keeps its file under the test's home folder and uses the shared test
        // defaults, so each test starts with no custom styles.
        styles = std::make_shared<AIStylesService>(homePath() / "styles", &defaults());
        // A card that records what the pane asks of it and hands its callbacks out.
        TranscriptionSettingsViewController::styleCardMaker() = [this](AIStylesService&, const auto& callbacks) {
            cardCallbacks = callbacks;
            ++cardsMade;
            // The card's render hook logs each requested state and whether it was animated; tests
            // read the last entry.
            return TranscriptionSettingsViewController::StyleCard{
                new QWidget(), [this](kit::StyleRowState state, bool animated) { renders.push_back({state, animated}); }};
        };
    }
    void TearDown() override {
        TranscriptionSettingsViewController::styleCardMaker() = nullptr;
        SettingsTest::TearDown();
    }
    // The first callable reports whether a key is present; the second always returns std::nullopt.
    std::shared_ptr<CloudAvailability> cloud(bool key) {
        return std::make_shared<CloudAvailability>([key] { return key; }, [] { return std::nullopt; }, defaults());
    }
    // Relies on allStyles holding a style other than builtin.none at index 1.
    std::string otherStyle() const { return styles->allStyles().at(1).id; }

    std::shared_ptr<AIStylesService> styles;
    TranscriptionSettingsViewController::StyleCardCallbacks cardCallbacks;
    int cardsMade = 0;
    std::vector<std::pair<kit::StyleRowState, bool>> renders;
};

// True only when each view's visibility relative to its own parent equals `visible`; an empty list
// gives true.
bool allVisible(const auto& views, bool visible) {
    for (const auto* v : views)
        if (v->isVisibleTo(v->parentWidget()) != visible) return false;
    return true;
}

}  // namespace

TEST_F(Transcription, FirstLaunchAndWritingTheRules) {
    EXPECT_TRUE(TranscriptionSettingsViewController::autoPunctuation());
    EXPECT_TRUE(TranscriptionSettingsViewController::capitalizeFirstLetter());
    TranscriptionSettingsViewController pane;
    pane.view()->resize(560, 500);
    pane.view()->show();
    settle();
    EXPECT_TRUE(pane.autoPunctuationSwitch()->isOn());
    EXPECT_TRUE(pane.capitalizeSwitch()->isOn());
    EXPECT_EQ(pane.trailingFormatControl()->selectedIndex(), 0);
    EXPECT_EQ(pane.styleRowView(), nullptr);  // no style service: no card

    // Each click flips the switch and writes to defaults at once, and the static getter reads that
    // stored value back.
    QTest::mouseClick(pane.autoPunctuationSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults().object("autoPunctuation"), DefaultsValue(false));
    EXPECT_FALSE(TranscriptionSettingsViewController::autoPunctuation());
    QTest::mouseClick(pane.autoPunctuationSwitch(), Qt::LeftButton);
    EXPECT_TRUE(TranscriptionSettingsViewController::autoPunctuation());
    QTest::mouseClick(pane.capitalizeSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults().object("capitalizeFirstLetter"), DefaultsValue(false));

    VLSegmented* trailing = pane.trailingFormatControl();
    // A click at the centre of segment 2 selects index 2, which is stored as a 64-bit integer and
    // then seen by the current formatting settings.
    QTest::mouseClick(trailing, Qt::LeftButton, {}, trailing->segmentRect(2).center().toPoint());
    EXPECT_EQ(defaults().object("trailingFormat"), DefaultsValue(std::int64_t{2}));
    EXPECT_EQ(kit::FormattingSettings::current().trailingFormat, 2);
}

TEST_F(Transcription, AStyleIsInChargeOnlyWithAKeyAndAStyleOtherThanNone) {
    // A style takes charge only when both key and style are set; applying changes only the card's
    // state, never who is in charge.
    const struct {
        bool key;
        bool style;
        bool applying;
        bool inCharge;
        kit::StyleRowState card;
    } cases[] = {
        {false, false, false, false, kit::StyleRowState::noKey},
        {false, true, false, false, kit::StyleRowState::noKey},
        {false, true, true, false, kit::StyleRowState::applying},  // applying without a key: the manual rules stay
        {true, false, false, false, kit::StyleRowState::enabled},
        {true, true, false, true, kit::StyleRowState::enabled},
        {true, true, true, true, kit::StyleRowState::applying},
    };
    // A new pane is built for each case, and each pane makes one card, so six cases give six
    // cards.
    for (const auto& c : cases) {
        ASSERT_TRUE(styles->setActiveStyle(c.style ? otherStyle() : "builtin.none"));
        auto availability = cloud(c.key);
        availability->setApplying(c.applying);
        TranscriptionSettingsViewController pane;
        pane.aiStylesService = styles;
        pane.setCloudAvailability(availability);
        pane.view()->show();
        pane.viewWillAppear();
        settle();
        const std::string name = std::to_string(c.key) + std::to_string(c.style) + std::to_string(c.applying);
        EXPECT_EQ(pane.styleInCharge(), c.inCharge) << name;
        // While a style is in charge the manual rules are dimmed to 0.45 opacity; otherwise they
        // are fully opaque.
        EXPECT_DOUBLE_EQ(pane.basicFormattingOpacity(), c.inCharge ? 0.45 : 1.0) << name;
        EXPECT_TRUE(allVisible(pane.handoverLabels(), c.inCharge)) << name;
        // Visibility is measured against the pane's view, so the check does not depend on the
        // window being on screen.
        EXPECT_EQ(pane.autoPunctuationSwitch()->isVisibleTo(pane.view()), !c.inCharge) << name;
        EXPECT_EQ(pane.trailingFormatControl()->isVisibleTo(pane.view()), !c.inCharge) << name;
        EXPECT_EQ(pane.styleHintView()->isVisibleTo(pane.view()), !c.inCharge) << name;
        ASSERT_FALSE(renders.empty());
        EXPECT_EQ(renders.back().first, c.card) << name;
    }
    EXPECT_EQ(cardsMade, 6);  // one card per pane
}

TEST_F(Transcription, TheCardsActions) {
    ASSERT_TRUE(styles->setActiveStyle(otherStyle()));
    TranscriptionSettingsViewController pane;
    pane.aiStylesService = styles;
    pane.setCloudAvailability(cloud(true));
    int getKey = 0;
    pane.onGetKey = [&] { ++getKey; };
    pane.view()->show();
    settle();
    ASSERT_TRUE(pane.styleInCharge());
    ASSERT_NE(pane.styleRowView(), nullptr);
    EXPECT_EQ(pane.styleRowView()->parentWidget(), pane.styleRowHost());

    // Picking none gives the manual rules back at once.
    cardCallbacks.onSelectStyle("builtin.none");
    EXPECT_EQ(styles->activeStyle().id, "builtin.none");
    EXPECT_FALSE(pane.styleInCharge());
    EXPECT_DOUBLE_EQ(pane.basicFormattingOpacity(), 1.0);
    EXPECT_TRUE(pane.autoPunctuationSwitch()->isVisibleTo(pane.view()));

    cardCallbacks.onGetKey();
    EXPECT_EQ(getKey, 1);
    int opened = 0;
    // The observer is held in a variable so it stays registered until the test ends.
    auto observer = platform::core::NotificationCenter::shared().addObserver("Zeduv.openStylesWindow", [&](const auto&) { ++opened; });
    cardCallbacks.onManageStyles();
    settle();
    EXPECT_EQ(opened, 1);

    // A change of the styles refreshes the card, animated.
    renders.clear();
    // Without viewWillAppear the pane does not listen for style changes, and the change below
    // would render nothing.
    pane.viewWillAppear();  // subscribes
    ASSERT_TRUE(styles->setActiveStyle(otherStyle()));
    settle();
    ASSERT_FALSE(renders.empty());
    EXPECT_TRUE(renders.back().second);
    EXPECT_TRUE(pane.styleInCharge());
    EXPECT_DOUBLE_EQ(pane.basicFormattingOpacity(), 0.45);
}
