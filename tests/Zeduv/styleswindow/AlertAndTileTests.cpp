// The prompt-too-long alert, the emoji tile with its badge and picker, and the cloud note.
#include "StylesFixture.h"

#include "Zeduv/Foundation/Alert.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Styles/CaretlessTextField.h"
#include "Zeduv/Styles/ClearBadgeView.h"
#include "Zeduv/Styles/CloudInfoBannerView.h"
#include "Zeduv/Styles/EmojiPickerPopup.h"
#include "Zeduv/Styles/EmojiTileButton.h"
#include "Zeduv/Styles/PromptTooLongAlert.h"
#include "platform/core/Notifications.h"
#include "support/RenderPng.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using namespace zeduv;
using namespace styleswindowtest;

namespace {

// Each test counts posts of "Zeduv.openStylesWindow" and swaps in an alert hook. The hook records
// what the shown-IDs key held at the moment the alert ran, then hands the alert to the fixture's
// runner, which records it and gives the answer. A missing key reads as an empty list.
struct AlertTest : ::testing::Test, StylesFixture {
    int opened = 0;
    platform::core::NotificationCenter::Observer observer;
    std::vector<std::string> storedBeforeRun;
    AlertTest() {
        observer = platform::core::NotificationCenter::shared().addObserver("Zeduv.openStylesWindow",
                                                                            [this](const auto&) { ++opened; });
        PromptTooLongAlert::runAlert = [this](const Alert& alert) {
            storedBeforeRun = defaults->stringArray(PromptTooLongAlert::shownIDsKey).value_or(std::vector<std::string>{});
            return runner()(alert);
        };
    }
    // The hook is static and its lambda captures this, so it is cleared here; otherwise a later
    // call would reach a destroyed fixture.
    ~AlertTest() override { PromptTooLongAlert::runAlert = nullptr; }
};

// Every onChange value is kept in order, nullopt included for a cleared emoji. Tests can then
// count callbacks and check what each one carried.
struct TileTest : ::testing::Test, StylesFixture {
    EmojiTileButton tile;
    std::vector<std::optional<std::string>> changes;
    TileTest() {
        tile.onChange = [this](const std::optional<std::string>& e) { changes.push_back(e); };
    }
};

}  // namespace

// The first call for a style shows the alert. The name goes unchanged into the formatted body next
// to the 5000 limit. The buttons are Open, then OK. With no scripted answer, the window is only
// counted as opened after pump(), not during showIfNeeded.
TEST_F(AlertTest, ShowsOncePerStyleAndOpensTheWindow) {
    PromptTooLongAlert::showIfNeeded("Essay <b>&", "style-1", defaults);
    ASSERT_EQ(alerts.size(), 1u);
    // The id is stored before the alert runs.
    EXPECT_EQ(storedBeforeRun, std::vector<std::string>{"style-1"});
    EXPECT_EQ(alerts[0].title, L("styles.promptTooLong.alert.title"));
    EXPECT_EQ(alerts[0].message, formatText(L("styles.promptTooLong.alert.body"), {"Essay <b>&", "5000"}));
    // The markup characters in the name must appear verbatim in the message.
    EXPECT_NE(alerts[0].message.find("Essay <b>&"), std::string::npos);
    EXPECT_NE(alerts[0].message.find("5000"), std::string::npos);
    const std::vector<std::string> buttons = {L("styles.promptTooLong.alert.open"), L("common.ok")};
    EXPECT_EQ(alerts[0].buttons, buttons);
    pump();
    EXPECT_EQ(opened, 1);

    // The same style ID a second time shows nothing and opens nothing, even with a different name.
    PromptTooLongAlert::showIfNeeded("Essay", "style-1", defaults);
    pump();
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(opened, 1);
}

TEST_F(AlertTest, OkStillMarksTheStyleAndOtherStylesGetTheirOwn) {
    // Index 1 is OK. Choosing it still records the ID, so the repeat for "a" is suppressed.
    answers = {1};
    PromptTooLongAlert::showIfNeeded("A", "a", defaults);
    pump();
    EXPECT_EQ(opened, 0);
    PromptTooLongAlert::showIfNeeded("A", "a", defaults);
    EXPECT_EQ(alerts.size(), 1u);
    answers = {1};
    PromptTooLongAlert::showIfNeeded("B", "b", defaults);
    EXPECT_EQ(alerts.size(), 2u);
    // IDs build up in the order the alerts were shown.
    EXPECT_EQ(defaults->stringArray(PromptTooLongAlert::shownIDsKey), (std::vector<std::string>{"a", "b"}));
}

// An ID already in the store before the first call, as from an earlier launch, shows no alert at
// all.
TEST_F(AlertTest, AnEarlierLaunchSuppressesIt) {
    defaults->set(PromptTooLongAlert::shownIDsKey, std::vector<std::string>{"old"});
    PromptTooLongAlert::showIfNeeded("Old", "old", defaults);
    EXPECT_TRUE(alerts.empty());
}

// Text put into the hidden sink is always emptied again. Only an emoji at its start is kept. "a"
// gives nothing. "é" is kept. In "👍🏽x" the skin-tone modifier stays with its base as one emoji and
// the trailing x is dropped. onChange fires once only when an emoji is taken, and the placeholder
// shows exactly when there is none.
TEST_F(TileTest, SinkRule) {
    struct Case {
        QString typed;
        std::optional<std::string> emoji;
    };
    const Case cases[] = {
        {"a", std::nullopt},
        {QString::fromUtf8("é"), "é"},
        {QString::fromUtf8("👍🏽x"), "👍🏽"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each case starts from no emoji. setEmoji does not call back, so clearing changes
        // afterwards leaves a clean count.
        tile.setEmoji(std::nullopt);
        changes.clear();
        tile.sink()->setText(c.typed);
        EXPECT_EQ(tile.emoji(), c.emoji);
        EXPECT_TRUE(tile.sink()->text().isEmpty());
        EXPECT_EQ(changes.size(), c.emoji ? 1u : 0u);
        EXPECT_EQ(tile.placeholderShown(), !c.emoji);
    }
    // Typed into the focused tile.
    tile.setEmoji(std::nullopt);
    changes.clear();
    // Real key events, not setText, take the same path. The plain letter is still rejected.
    QTest::keyClicks(tile.sink(), "a");
    EXPECT_FALSE(tile.emoji().has_value());
    EXPECT_TRUE(changes.empty());
}

// A programmatic set is silent. Accessibility exposes the tile as a button: its name is the choose
// text and its value is the glyph.
TEST_F(TileTest, SettingTheEmojiNeverCallsBack) {
    tile.setEmoji("🎯");
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tile.glyphLabel()->text(), QString::fromUtf8("🎯"));
    auto* face = QAccessible::queryAccessibleInterface(&tile);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), L("styles.emoji.choose"));
    EXPECT_EQ(face->text(QAccessible::Value), QString::fromUtf8("🎯"));
}

// The clear badge appears only while hovering over a tile that holds an emoji. Hovering also
// raises the background. Pressing the badge clears the emoji, reports nullopt once, hides the
// badge again and restores the placeholder.
TEST_F(TileTest, BadgeClearsAndHoverShowsIt) {
    tile.setEmoji("🎯");
    EXPECT_TRUE(tile.clearButton()->isHidden());
    tile.setHovering(true);
    EXPECT_FALSE(tile.clearButton()->isHidden());
    EXPECT_EQ(tile.backgroundColor(), VLColor::surfaceRaised().resolve(&tile));
    tile.clearButton()->press();
    EXPECT_FALSE(tile.emoji().has_value());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].has_value());
    EXPECT_TRUE(tile.clearButton()->isHidden());
    EXPECT_TRUE(tile.placeholderShown());
    tile.setHovering(false);
    EXPECT_EQ(tile.backgroundColor(), VLColor::surface3().resolve(&tile));
}

// Read-only tile: hover shows no badge and no tooltip, and the background stays flat. A press
// opens no picker, and a badge press neither clears the emoji nor calls back.
TEST_F(TileTest, NotEditable) {
    tile.setEmoji("🎯");
    tile.setEditable(false);
    tile.setHovering(true);
    EXPECT_TRUE(tile.clearButton()->isHidden());
    EXPECT_TRUE(tile.toolTip().isEmpty());
    EXPECT_EQ(tile.backgroundColor(), VLColor::surface3().resolve(&tile));
    tile.press();
    pump();
    EXPECT_EQ(tile.picker(), nullptr);
    tile.clearButton()->press();
    EXPECT_EQ(tile.emoji(), std::optional<std::string>("🎯"));
    EXPECT_TRUE(changes.empty());
    tile.setEditable(true);
    EXPECT_EQ(tile.toolTip().toStdString(), L("styles.emoji.choose"));
    EXPECT_FALSE(tile.clearButton()->isHidden());  // editable with an emoji, before any hover change
}

// The tile is put into a shown window so the simulated click reaches it and the popup can open.
// Picking a cell sets the emoji, calls back once and closes the picker.
TEST_F(TileTest, ThePickerFeedsTheSink) {
    QWidget window;
    tile.setParent(&window);
    window.resize(200, 200);
    window.show();
    pump();
    QTest::mouseClick(&tile, Qt::LeftButton);
    pump();
    ASSERT_NE(tile.picker(), nullptr);
    EXPECT_TRUE(tile.picker()->isVisible());
    // Render the picker while it is open.
    testsupport::renderPng(*tile.picker(), "styles", "emoji-picker");
    // The cell is looked up by glyph, so the test does not depend on the order of the list.
    const int rocket = static_cast<int>(EmojiPickerPopup::commonEmoji().indexOf(QString::fromUtf8("🚀")));
    tile.picker()->pickCell(rocket);
    pump();
    EXPECT_EQ(tile.emoji(), std::optional<std::string>("🚀"));
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(tile.picker(), nullptr);

    // The free-text field: any text, the same rule.
    tile.press();
    pump();
    ASSERT_NE(tile.picker(), nullptr);
    // The free-text field applies the sink rule: from "🦊 fox" only the leading emoji survives.
    tile.picker()->field()->textField->insert(QString::fromUtf8("🦊 fox"));
    QTest::keyClick(tile.picker()->field()->textField, Qt::Key_Return);
    pump();
    EXPECT_EQ(tile.emoji(), std::optional<std::string>("🦊"));
    tile.press();
    pump();
    ASSERT_NE(tile.picker(), nullptr);
    // Plain "fox" holds no emoji, so the tile keeps 🦊 and no third callback is made.
    QTest::keyClicks(tile.picker()->field()->textField, "fox");
    QTest::keyClick(tile.picker()->field()->textField, Qt::Key_Return);
    pump();
    EXPECT_EQ(tile.emoji(), std::optional<std::string>("🦊"));
    EXPECT_EQ(changes.size(), 2u);
    // The tile is a fixture member while the window is local. Detaching it stops the window's
    // destructor from deleting a child it does not own.
    tile.setParent(nullptr);
}

// heightForWidth is never below 30. Wrapped text needs more height at 300 wide than at 600.
TEST(CloudInfoBanner, GrowsWithItsTextAndIsAtLeast30High) {
    testsupport::offscreenApp();
    CloudInfoBannerView shortNote("Short.");
    EXPECT_GE(shortNote.heightForWidth(400), 30);
    CloudInfoBannerView longNote(QString("A long note that wraps. ").repeated(12));
    EXPECT_GT(longNote.heightForWidth(300), longNote.heightForWidth(600));
    EXPECT_GT(longNote.heightForWidth(300), 30);
}
