/*
 * Exercises the onboarding permissions step and the settings permissions pane against the fake
 * backend. The animation driver advances time by hand, so polling ticks at 2000 ms can be stepped
 * one at a time. The step stops polling once both permissions are granted, while the pane keeps
 * polling as long as it is visible. Tests check the banner text, spinner, card labels, colours and
 * buttons, and what the buttons ask of the backend. They also render pictures of the granted,
 * waiting and denied states, and the last test checks the pane's settings binding.
 */
#include "OnboardingTestSupport.h"

#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLSpinnerRing.h"
#include "Zeduv/Onboarding/BannerSpinner.h"
#include "Zeduv/Onboarding/PermissionCardParts.h"
#include "Zeduv/Onboarding/PermissionCardView.h"
#include "Zeduv/Onboarding/PermissionsSettingsViewController.h"
#include "Zeduv/Onboarding/PermissionsStepVC.h"
#include "platform/core/Dispatch.h"
#include "support/AnimationDriver.h"
#include "support/RenderPng.h"

#include <gtest/gtest.h>

using namespace zeduv;
using onboardingtest::FakePermissionBackend;
using onboardingtest::Lq;

namespace {
class PermissionViews : public ::testing::Test {
protected:
    onboardingtest::ProcessReady ready_;
    void SetUp() override { onboardingtest::prepareProcess(); }
    testsupport::AnimationDriver driver;
    FakePermissionBackend fake;
};

// A pane in a window of the settings window's detail size, on screen.
struct ShownPane {
    QWidget window;  // outlives the pane, whose view it holds
    PermissionsSettingsViewController pane;
    // Showing the window is what puts the pane on screen; the pane tests expect it to be polling
    // from then on.
    ShownPane() {
        auto* root = pane.view();
        root->setParent(&window);
        window.resize(560, 620);
        root->setGeometry(window.rect());
        window.show();
    }
};
}  // namespace

// With the fake's defaults (microphone 3, trusted), the step is ready at once: a green dot, no
// ring and no buttons. Polling starts on appearing and ends after one tick at 2000 ms, and the
// continue-state callback fires at least twice.
TEST_F(PermissionViews, StepWithBothGrantedIsGreenAndStopsPollingAfterOneTick) {
    PermissionsStepVC step;
    int canContinueCalls = 0;
    step.onCanContinueChanged = [&] { ++canContinueCalls; };
    step.view()->resize(780, 460);
    step.stepDidAppear();
    EXPECT_TRUE(step.canContinue());
    EXPECT_EQ(step.bannerLabel()->text(), Lq("onboarding.permissions.allGranted"));
    EXPECT_TRUE(step.bannerSpinner()->isDotVisible());
    EXPECT_TRUE(step.bannerSpinner()->ring()->isHidden());
    EXPECT_TRUE(step.micButton()->isHidden());
    EXPECT_TRUE(step.accessButton()->isHidden()) << "nothing to set up once available";
    EXPECT_EQ(step.micStatusLabel()->text(), Lq("onboarding.permissions.status.granted"));
    EXPECT_TRUE(step.isPolling()) << "started on appearing";
    driver.advance(2000);
    EXPECT_FALSE(step.isPolling()) << "one more look, then done";
    EXPECT_GE(canContinueCalls, 2);
    onboardingtest::StepFrame frame(step.view());
    frame.show();
    testsupport::renderPng(frame, "onboarding", "permissions-granted");
}

// Starts with the microphone not determined and accessibility denied. The test then walks through
// a refusal, the accessibility button, a grant seen at exactly 2000 ms, and a revocation seen when
// the step appears again.
TEST_F(PermissionViews, StepWaitsThenSeesAGrantAtTheNextTick) {
    fake.microphone = 0;
    fake.trusted = false;
    PermissionsStepVC step;
    step.view()->resize(780, 460);
    step.stepDidAppear();
    EXPECT_FALSE(step.canContinue());
    EXPECT_EQ(step.bannerLabel()->text(), Lq("onboarding.permissions.checking"));
    EXPECT_TRUE(step.bannerSpinner()->ring()->isSpinning());
    EXPECT_FALSE(step.bannerSpinner()->isDotVisible());
    EXPECT_EQ(step.micStatusLabel()->text(), Lq("onboarding.permissions.status.notDetermined"));
    EXPECT_EQ(step.micStatusLabel()->color().dark(), PermissionsStepVC::pendingColor());
    EXPECT_EQ(step.accessStatusLabel()->text(), Lq("onboarding.permissions.status.denied"));
    EXPECT_EQ(step.accessCard()->borderColor(), withAlpha(PermissionsStepVC::deniedColor(), 0.5));
    EXPECT_FALSE(step.micButton()->isHidden());
    {
        onboardingtest::StepFrame frame(step.view());
        frame.show();
        testsupport::renderPng(frame, "onboarding", "permissions-waiting");
    }

    // The microphone request answers on the main queue and the card follows at once.
    fake.microphone = 2;
    // The fake answers on another thread, so the label changes only once the main queue is
    // drained.
    step.micButton()->onClick();
    EXPECT_EQ(fake.micRequests, 1);
    platform::core::Dispatch::main().drain();
    EXPECT_EQ(step.micStatusLabel()->text(), Lq("onboarding.permissions.status.denied"));
    EXPECT_FALSE(step.micButton()->isHidden());

    step.accessButton()->onClick();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"prompt", "accessibilityPage"}));

    fake.microphone = 3;
    fake.trusted = true;  // switched on in the desktop's settings
    // At 1999 ms the tick has not yet run, so the step must not show both continue and the dot.
    // The one extra millisecond crosses the 2000 ms tick.
    driver.advance(1999);
    EXPECT_FALSE(step.canContinue() && step.bannerSpinner()->isDotVisible());
    driver.advance(1);
    EXPECT_TRUE(step.bannerSpinner()->isDotVisible());
    EXPECT_FALSE(step.isPolling());
    EXPECT_TRUE(step.micButton()->isHidden());
    EXPECT_TRUE(step.accessButton()->isHidden()) << "no Set Up button while it says Available";

    // Leaving and coming back reads both permissions again at once and restarts polling. Leaving a
    // second time stops both the polling and the ring.
    step.stepWillDisappear();
    fake.trusted = false;  // revoked while away: seen when shown again
    step.stepDidAppear();
    EXPECT_EQ(step.accessStatusLabel()->text(), Lq("onboarding.permissions.status.denied"));
    EXPECT_TRUE(step.isPolling());
    step.stepWillDisappear();
    EXPECT_FALSE(step.isPolling());
    EXPECT_FALSE(step.bannerSpinner()->ring()->isSpinning());
}

// Unlike the step, the pane keeps polling after both permissions are granted, for as long as its
// view is on screen.
TEST_F(PermissionViews, PaneWithBothGrantedHidesBannerHintAndButtonsAndKeepsPolling) {
    ShownPane shown;
    auto& pane = shown.pane;
    EXPECT_TRUE(pane.pollBanner()->isHidden());
    EXPECT_TRUE(pane.pollHint()->isHidden());
    EXPECT_TRUE(pane.micCard()->actionButton()->isHidden());
    EXPECT_TRUE(pane.accessCard()->actionButton()->isHidden());
    EXPECT_EQ(pane.micCard()->statusLabel()->text(), Lq("onboarding.permissions.status.granted"));
    EXPECT_EQ(pane.micCard()->statusLabel()->color().dark(), VLColor::success().dark());
    EXPECT_EQ(pane.accessCard()->borderColor(), withAlpha(VLColor::success().resolve(pane.accessCard()), 0.5));
    EXPECT_EQ(pane.paneTitle(), Lq("settings.permissions"));
    EXPECT_TRUE(pane.isPolling());
    driver.advance(2000);
    EXPECT_TRUE(pane.isPolling()) << "the pane keeps looking while it is on screen";
    testsupport::renderPng(shown.window, "onboarding", "permissions-pane");
}

// A revocation shows only at the 2000 ms tick. Hiding the view stops polling, so a grant during
// the next 4000 ms goes unseen. Showing the view again resumes polling, and the following tick
// picks up the grant.
TEST_F(PermissionViews, PaneSeesARevocationAtTheNextTickAndStopsWhenLeft) {
    ShownPane shown;
    auto& pane = shown.pane;
    fake.trusted = false;
    driver.advance(1999);
    EXPECT_EQ(pane.accessCard()->currentStatus(), PermissionStatus::granted);
    driver.advance(1);
    EXPECT_EQ(pane.accessCard()->currentStatus(), PermissionStatus::denied);
    EXPECT_EQ(pane.accessCard()->statusLabel()->text(), Lq("onboarding.permissions.status.denied"));
    EXPECT_FALSE(pane.pollBanner()->isHidden());
    EXPECT_FALSE(pane.pollHint()->isHidden());
    EXPECT_FALSE(pane.accessCard()->actionButton()->isHidden());

    pane.view()->hide();  // another section
    EXPECT_FALSE(pane.isPolling());
    fake.trusted = true;
    driver.advance(4000);
    EXPECT_EQ(pane.accessCard()->currentStatus(), PermissionStatus::denied);
    pane.view()->show();
    EXPECT_TRUE(pane.isPolling());
    driver.advance(2000);
    EXPECT_EQ(pane.accessCard()->currentStatus(), PermissionStatus::granted);
}

// The microphone button requests access, and the card updates once the main queue drains. The
// accessibility button prompts before opening the page, as it does in the step.
TEST_F(PermissionViews, PaneButtonsAskAndRefresh) {
    fake.microphone = 2;
    fake.trusted = false;
    ShownPane shown;
    auto& pane = shown.pane;
    EXPECT_EQ(pane.micCard()->statusLabel()->text(), Lq("onboarding.permissions.status.denied"));
    EXPECT_EQ(pane.micCard()->statusLabel()->color().dark(), VLColor::destructive().dark());
    testsupport::renderPng(shown.window, "onboarding", "permissions-pane-denied");
    fake.microphone = 3;
    pane.micCard()->actionButton()->onClick();
    platform::core::Dispatch::main().drain();
    EXPECT_EQ(pane.micCard()->currentStatus(), PermissionStatus::granted);
    pane.accessCard()->actionButton()->onClick();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"prompt", "accessibilityPage"}));
}

// The binding's make must build a PermissionsSettingsViewController, and its inject must accept
// empty services. For inject, the test only requires the call to return.
TEST_F(PermissionViews, TheBindingMakesThePaneAndInjectsNothing) {
    auto binding = permissionsPaneBinding();
    ASSERT_TRUE(binding.make);
    ASSERT_TRUE(binding.inject);
    auto pane = binding.make();
    ASSERT_NE(dynamic_cast<PermissionsSettingsViewController*>(pane.get()), nullptr);
    binding.inject(*pane, SettingsServices{});
}
