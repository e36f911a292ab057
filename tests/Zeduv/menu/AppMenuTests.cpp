// The status menu's controller: icon precedence, the panel's context and its routing, and
// the delegate's status texts.
#include "Zeduv/App/App.h"
#include "Zeduv/Contracts/WindowRequests.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Menu/AppMenu.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Notifications.h"
#include "support/AnimationDriver.h"
#include "support/EnglishTexts.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using zeduv::AppMenu;
using zeduv::StatusBarIconManager;
using State = StatusBarIconManager::State;
using namespace std::chrono_literals;

struct AppMenuTest : ::testing::Test {
    void SetUp() override {
        testsupport::offscreenApp();
        // Clearing here as well as in TearDown removes anything left by an earlier run that had
        // the same pid, so a styles store made in folder starts with no files.
        std::filesystem::remove_all(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
    }
    // texts is built from *defaults, so defaults must stay declared above it, because members are
    // initialised in declaration order.
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    testsupport::EnglishTexts texts{*defaults};
    // One folder per process: ctest runs the tests of this file side by side.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zeduv-appmenu-test-" + std::to_string(::getpid()));
};

TEST_F(AppMenuTest, IconStatePrecedenceAndDots) {
    testsupport::AnimationDriver driver;
    StatusBarIconManager icon;
    AppMenu menu(&icon);
    EXPECT_EQ(menu.currentIconState, State::ready());
    EXPECT_EQ(menu.currentStatusText, "Ready");

    // Each row gives the flags passed to updateStatusIcon and the icon state and panel dot
    // expected. Read top to bottom, recording wins over error, error wins over a progress, and no
    // progress gives ready. For example, the first row passes recording and error both true with
    // progress 0.5 and expects recording.
    struct Case {
        bool recording, error;
        std::optional<double> progress;
        State state;
        QColor dot;
    };
    const Case cases[] = {
        {true, true, 0.5, State::recording(), QColor(0xff, 0x5f, 0x78)},
        {false, true, 0.5, State::error(), QColor(0xff, 0x8c, 0x5e)},
        {false, false, 0.5, State::loading(0.5), QColor(0xa7, 0x6c, 0xff)},
        {false, false, std::nullopt, State::ready(), QColor(0x58, 0xd6, 0x8d)},
    };
    for (const Case& c : cases) {
        // Each case first puts the icon into a spinning unknown loading, so it shows that an
        // update stops the spinner whatever the new state is.
        icon.currentState = State::loading();
        icon.startAnimation();
        menu.updateStatusIcon(c.recording, c.error, c.progress);
        EXPECT_EQ(menu.currentIconState, c.state);
        EXPECT_EQ(icon.currentState, c.state);
        EXPECT_FALSE(icon.isAnimating());  // every update stops the spinner
        // The last image must match a fresh render of the expected state, which shows the update
        // redrew the icon and did not keep a spinner frame.
        EXPECT_EQ(icon.lastImage(), icon.generateIcon(c.state));
        EXPECT_EQ(menu.buildContext().statusDot, c.dot);
    }
    // No update case above yields idle or a loading with no progress, so their dots are checked
    // directly; the unknown loading shares the 0.5 loading's colour.
    EXPECT_EQ(AppMenu::dotColor(State::idle()), QColor(0x7d, 0x76, 0xa8));
    EXPECT_EQ(AppMenu::dotColor(State::loading()), QColor(0xa7, 0x6c, 0xff));

    menu.updateStatusText("Recording…");
    EXPECT_EQ(menu.buildContext().statusText, "Recording…");
}

TEST_F(AppMenuTest, StyleRowFollowsKeyAndStore) {
    // With no icon manager, no hasKey hook and no styles service, the row shows a placeholder
    // label, is disabled, has no styles, has an empty active id and carries the localized tooltip.
    AppMenu menu(nullptr);
    auto ctx = menu.buildContext();
    EXPECT_EQ(ctx.styleLabel, "\u2022  \u2014");
    EXPECT_FALSE(ctx.styleEnabled);
    EXPECT_TRUE(ctx.builtInStyles.empty());
    EXPECT_EQ(ctx.activeStyleID, "");
    EXPECT_EQ(ctx.styleDisabledTooltip, zeduv::L("menu.style.disabled.tooltip"));

    menu.hasKey = [] { return true; };
    EXPECT_FALSE(menu.buildContext().styleEnabled);  // a key but no store

    menu.aiStylesService = std::make_shared<zeduv::AIStylesService>(folder, defaults.get());
    // An unknown selected id in defaults must not disable the row; the active style then comes
    // from the service's fallback.
    defaults->setString(zeduv::AIStylesService::selectedStyleKey, "no.such.style");
    ctx = menu.buildContext();
    EXPECT_TRUE(ctx.styleEnabled);
    EXPECT_FALSE(ctx.builtInStyles.empty());
    EXPECT_EQ(ctx.activeStyleID, menu.aiStylesService->activeStyle().id);  // the none style
    EXPECT_EQ(ctx.styleLabel, AppMenu::styleLabel(menu.aiStylesService->activeStyle()));

    // buildContext calls hasKey on every build, so turning it off disables the row again.
    menu.hasKey = [] { return false; };
    EXPECT_FALSE(menu.buildContext().styleEnabled);

    // ctx still holds the enabled context built earlier, so its list supplies a real id. Picking
    // must reach the service even while hasKey is false.
    const std::string picked = ctx.builtInStyles.back().id;
    menu.panelCallbacks().onPickStyle(picked);
    EXPECT_EQ(menu.aiStylesService->activeStyle().id, picked);
    EXPECT_EQ(menu.buildContext().activeStyleID, picked);
}

// A missing emoji and an empty one give the same default mark; a non-empty emoji replaces it, and
// two spaces separate it from the name.
TEST_F(AppMenuTest, StyleLabels) {
    kit::AIStyle style;
    style.name = "Formal";
    EXPECT_EQ(AppMenu::styleLabel(style), "\u25e6  Formal");
    style.emoji = "";
    EXPECT_EQ(AppMenu::styleLabel(style), "\u25e6  Formal");
    style.emoji = "🎩";
    EXPECT_EQ(AppMenu::styleLabel(style), "🎩  Formal");
}

TEST_F(AppMenuTest, PanelIntentsReachTheDelegateWhileTheMenuLives) {
    std::vector<std::string> calls;
    auto menu = std::make_unique<AppMenu>(nullptr);
    menu->onOpenSettings = [&] { calls.push_back("settings"); };
    menu->onCheckForUpdates = [&] { calls.push_back("updates"); };
    menu->onQuit = [&] { calls.push_back("quit"); };
    // panel is a copy of the callbacks that outlives the menu below, which is what the second half
    // checks.
    auto panel = menu->panelCallbacks();
    panel.onOpenSettings();
    panel.onCheckForUpdates();
    panel.onQuit();
    panel.onPickStyle("builtin.none");  // no store: nothing
    EXPECT_EQ(calls, (std::vector<std::string>{"settings", "updates", "quit"}));

    int posted = 0;
    // onManageStyles goes through the notification center, not a delegate hook, and it posts even
    // with no styles store.
    auto observer = platform::core::NotificationCenter::shared().addObserver(
        zeduv::openStylesWindowNotification, [&](const platform::core::Json&) { ++posted; });
    panel.onManageStyles();  // without a styles store too
    // The post is asynchronous, so the main queue is pumped until it arrives, for up to 5000ms.
    EXPECT_TRUE(platform::core::Dispatch::main().runUntil([&] { return posted == 1; }, 5000ms));

    // Once the menu is gone, the copied callbacks must do nothing. drain runs any queued work, so
    // a late post would still be counted.
    menu.reset();
    panel.onQuit();
    panel.onManageStyles();
    platform::core::Dispatch::main().drain();
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(posted, 1);
}

TEST_F(AppMenuTest, DelegateStatusTexts) {
    using zeduv::ServiceState;
    // A progress of 0.999 must read 99 and never 100, so the percent is cut down, not rounded.
    const std::string downloading = zeduv::App::statusText(ServiceState::loading("base", 0.999));
    EXPECT_NE(downloading.find("99"), std::string::npos);  // whole percent, never rounded up
    EXPECT_EQ(downloading.find("100"), std::string::npos);
    // An error is whole, however long: the menu's status row wraps it.
    const std::string why = "Could not fetch the file list from the hub: Couldn't resolve host name (hub.invalid)";
    EXPECT_EQ(zeduv::App::statusText(ServiceState::error(why)), "Error: " + why);
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "é";
    // An error of 300 two-byte characters must come out whole through the status.error template,
    // with nothing cut.
    EXPECT_EQ(zeduv::App::statusText(ServiceState::error(wide)), zeduv::formatText(zeduv::L("status.error"), {wide}));
}

}  // namespace
