// The application delegate hands its services to the capsule's wiring: the hot keys, a
// recording start and an interface-language change reach the capsule through the App.
// The application's headers before Qt's: Qt's keyword macros are names there.
#include "Zeduv/App/App.h"

#include "CapsuleFixture.h"
#include "TestSupport.h"

#include "Zeduv/Overlay/QuickAccessFanWindow.h"
#include "Zeduv/Overlay/QuickAccessIconWindow.h"
#include "Zeduv/Overlay/QuickAccessOverlay.h"
#include "Zeduv/Overlay/QuickAccessWiring.h"
#include "Zeduv/Settings/SettingsWindowController.h"
#include "platform/core/Dispatch.h"
#include "platform/hub/HubApi.h"

using namespace zeduv;
using namespace capsuletest;
using namespace std::chrono_literals;
namespace Dispatch = platform::core::Dispatch;

namespace {

class AppQuickAccess : public CapsuleTest {
protected:
    AppQuickAccess() {
        Dispatch::main().adoptCurrentThread();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        // The initial model is not on disk: its download fails at once, on this machine.
        platform::core::Defaults::standard().setString(platform::hub::HubApi::endpointDefaultsKey, "http://127.0.0.1:9");
        App::Environment environment;
        environment.microphoneAuthorized = [] { return true; };
        environment.accessibilityTrusted = [] { return true; };
        environment.runAlert = [](const App::Alert&) { return 0; };
        environment.languageSuggestions = [](std::size_t) { return std::vector<std::string>{"en"}; };
        environment.languages = &languages;
        environment.keychainService = "zeduv.capsule.test";
        app = std::make_unique<App>(environment);
        app->setupServicesOrOnboard();
    }
    ~AppQuickAccess() override {
        if (app && app->transcriptionService())
            Dispatch::main().runUntil([&] { return !app->transcriptionService()->state().isLoading(); }, 10s);
        app.reset();
        Dispatch::main().runFor(50ms);
    }

    testsupport::TempHome home;
    std::unique_ptr<App> app;
};

TEST_F(AppQuickAccess, HotKeysRecordingStartsAndLanguageChangesReachTheCapsule) {
    ASSERT_TRUE(app->isSetUp());
    QuickAccessWiring* wiring = app->quickAccess()->wiring();
    ASSERT_TRUE(wiring && wiring->fanWindow() && wiring->orb());
    QuickAccessFanWindow& fan = *wiring->fanWindow();

    languages.setFavorites({"en", "de"});
    languages.select("en");
    ASSERT_TRUE(app->hotkeyManager()->onCycleLanguage);
    app->hotkeyManager()->onCycleLanguage();
    EXPECT_EQ(languages.selectedLanguage(), "de");
    ASSERT_TRUE(app->hotkeyManager()->onOpenStylePicker);

    wiring->orb()->onHoverChange(true);
    driver.advance(200);
    ASSERT_TRUE(fan.isOpen());
    const int token = fan.openToken();
    app->settingsWindowController()->services.onAppLanguageChanged();
    EXPECT_EQ(fan.openToken(), token + 1);  // built again in the new language

    app->recordingCoordinator()->onRecordingStateChange(true);
    EXPECT_FALSE(fan.isOpen());
    app->recordingCoordinator()->onRecordingStateChange(false);
}

}  // namespace
