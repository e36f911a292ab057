// The application delegate's launch gate: the services at once, or onboarding first.
// The application's headers before Qt's: Qt's keyword macros are names there.
#include "Zeduv/App/App.h"

#include "OnboardingTestSupport.h"
#include "TestSupport.h"
#include "Zeduv/Onboarding/OnboardingWindowController.h"
#include "Zeduv/Onboarding/PermissionChecker.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Notifications.h"
#include "platform/hub/HubApi.h"

#include <gtest/gtest.h>

using namespace zeduv;
using namespace std::chrono_literals;
namespace Dispatch = platform::core::Dispatch;

namespace {
class AppOnboarding : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test runs with the current thread as the main dispatch queue and with fresh
        // in-memory defaults, so settings written by one test do not reach the next.
        Dispatch::main().adoptCurrentThread();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        // The initial model is not on disk: its download fails at once, on this machine.
        platform::core::Defaults::standard().setString(platform::hub::HubApi::endpointDefaultsKey, "http://127.0.0.1:9");
    }
    void TearDown() override {
        // Waits up to 10 s for the transcription service to stop loading, drops the app, then runs
        // the main queue for 50 ms. The null check on app means a call after a manual one only
        // runs the queue.
        if (app && app->transcriptionService())
            Dispatch::main().runUntil([&] { return !app->transcriptionService()->state().isLoading(); }, 10s);
        app.reset();
        Dispatch::main().runFor(50ms);
    }

    // `asChecked`: the permission checker answers (its backend), not the environment.
    void launch(bool microphone, bool accessibility, bool force = false, bool asChecked = false) {
        App::Environment environment;
        // Unless asChecked, the environment's callbacks return the given flags. With asChecked
        // they stay unset, and the permission checker's backend answers instead.
        if (!asChecked) {
            environment.microphoneAuthorized = [microphone] { return microphone; };
            environment.accessibilityTrusted = [accessibility] { return accessibility; };
        }
        environment.forceOnboarding = force;
        // Every alert is answered with 0, and every language suggestion list is just "en".
        environment.runAlert = [](const App::Alert&) { return 0; };
        environment.languageSuggestions = [](std::size_t) { return std::vector<std::string>{"en"}; };
        // A new store is built over the standard defaults on each launch, before the App that
        // receives its pointer. languages is declared before app, so the app is destroyed first.
        languages = std::make_unique<kit::TranscriptionLanguageStore>(platform::core::Defaults::standard(), notifications);
        environment.languages = languages.get();
        environment.keychainService = "zeduv.onboarding.test";
        app = std::make_unique<App>(environment);
        // As the tests expect, this decides at once: with both permissions and no forced
        // onboarding the services are set up, otherwise the onboarding window opens.
        app->setupServicesOrOnboard();
    }

    // Declared first, so it is built before every other member and destroyed after them.
    onboardingtest::ProcessReady ready_;
    testsupport::TempHome home;
    platform::core::NotificationCenter notifications;
    std::unique_ptr<kit::TranscriptionLanguageStore> languages;
    std::unique_ptr<App> app;
};
}  // namespace

TEST_F(AppOnboarding, BothGrantedSetsTheServicesUpAtOnce) {
    launch(true, true);
    EXPECT_TRUE(app->isSetUp());
    EXPECT_EQ(app->onboardingWindow(), nullptr);
}

TEST_F(AppOnboarding, AMissingPermissionOpensOnboardingAndItsDismissalSetsUp) {
    launch(true, false);
    EXPECT_FALSE(app->isSetUp());
    ASSERT_NE(app->onboardingWindow(), nullptr);
    ASSERT_NE(app->transcriptionService(), nullptr) << "built for the model step";
    EXPECT_TRUE(app->onboardingWindow()->window()->isVisible());
    // Closing the window counts as dismissal. It takes a drain of the main queue before the window
    // is gone and the app is set up.
    app->onboardingWindow()->window()->close();
    Dispatch::main().drain();
    EXPECT_EQ(app->onboardingWindow(), nullptr);
    EXPECT_TRUE(app->isSetUp());
}

TEST_F(AppOnboarding, AskedForOnboardingOpensItEvenWhenGranted) {
    launch(true, true, true);
    ASSERT_NE(app->onboardingWindow(), nullptr);
    app->showOnboarding();  // again: the same window to the front
    app->onboardingWindow()->completeOnboarding();
    Dispatch::main().drain();
    EXPECT_TRUE(app->isSetUp());
    EXPECT_EQ(app->onboardingWindow(), nullptr);
}

TEST_F(AppOnboarding, AFirstStartOpensTheWelcomeAndOnceItIsDoneOrClosedTheNextGoesStraightToTheServices) {
    // The desktop's microphone: never asked until the user has had the question, then there.
    onboardingtest::FakePermissionBackend backend;
    for (const bool complete : {true, false}) {
        // The defaults outlive each launch within a test, so the asked flag that the previous
        // round recorded is removed to make this launch a first start again.
        platform::core::Defaults::standard().remove(PermissionChecker::microphoneAskedKey);
        backend.microphone = 0;
        launch(true, true, false, true);
        ASSERT_NE(app->onboardingWindow(), nullptr) << "a new user sees the welcome";
        if (complete) app->onboardingWindow()->completeOnboarding();
        else app->onboardingWindow()->window()->close();
        Dispatch::main().drain();
        EXPECT_TRUE(app->isSetUp());
        EXPECT_TRUE(PermissionChecker::microphoneAsked()) << "recorded in the defaults";
        // A manual TearDown drops this app before the second launch, while the defaults, and with
        // them the asked flag, stay.
        TearDown();
        backend.microphone = 3;  // what the desktop answers once the question was had
        launch(true, true, false, true);
        EXPECT_TRUE(app->isSetUp()) << (complete ? "completed" : "dismissed");
        EXPECT_EQ(app->onboardingWindow(), nullptr);
        TearDown();
    }
}
