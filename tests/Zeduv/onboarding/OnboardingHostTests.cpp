/*
 * Exercises OnboardingViewController, the host that shows one onboarding step at a time. It has a
 * back button, a continue button or the step's custom footer, a hint or caption, a progress
 * fraction and a row of dots. Most tests hand it six DummySteps whose flags and texts they set,
 * call configure, then move with showStep, button clicks or the steps' own callbacks. They step
 * the AnimationDriver to watch the cross-fade and the growing bar. The last test puts real
 * Welcome, Permissions and Ready steps among dummies in an OnboardingWindow and saves pictures.
 */
#include "OnboardingTestSupport.h"
#include "Zeduv/Interface/ShadowPainter.h"

#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Onboarding/OnboardingViewController.h"
#include "Zeduv/Onboarding/OnboardingWindowController.h"
#include "Zeduv/Onboarding/PermissionsStepVC.h"
#include "Zeduv/Onboarding/ReadyStepVC.h"
#include "Zeduv/Onboarding/WelcomeStepVC.h"
#include "support/RenderPng.h"
#include "kit/OnboardingProgress.h"
#include "support/AnimationDriver.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zeduv;
using onboardingtest::DummyStep;
using onboardingtest::Lq;

namespace {
class OnboardingHost : public ::testing::Test {
protected:
    onboardingtest::ProcessReady ready_;
    void SetUp() override {
        onboardingtest::prepareProcess();
        // Six dummy steps, step0 to step5; only step 0 starts with a footer hint.
        for (int i = 0; i < 6; ++i) steps.push_back(std::make_unique<DummyStep>(QString("step%1").arg(i)));
        steps[0]->hint = QStringLiteral("A minute");
    }

    void configure() {
        // The host gets plain pointers. steps owns the steps and is declared before host, so the
        // host is destroyed while they still exist.
        std::vector<OnboardingStepViewController*> raw;
        for (auto& s : steps) raw.push_back(s.get());
        host->configure(raw);
        // Tests set their steps' fields before this call; later changes reach the host only
        // through the steps' callbacks, such as onCanContinueChanged and onFooterChanged.
        host->onComplete = [this] { ++completions; };
        host->show();  // shows step 0
        // Runs the driver at 0 ms so the first showing is finished before any test looks.
        driver.advance(0);
    }

    testsupport::AnimationDriver driver;
    std::vector<std::unique_ptr<DummyStep>> steps;
    std::unique_ptr<OnboardingViewController> host = std::make_unique<OnboardingViewController>();
    int completions = 0;
};
}  // namespace

TEST_F(OnboardingHost, FirstShowingInstallsStepZeroWithoutAnimation) {
    configure();
    EXPECT_EQ(host->currentStepIndex(), 0);
    EXPECT_EQ(steps[0]->appeared, 1);
    EXPECT_EQ(steps[0]->view()->parentWidget(), host->contentContainerView());
    EXPECT_EQ(host->size(), QSize(780, 560));
    EXPECT_EQ(host->contentContainerView()->geometry().top(), 26 + 5 + 16);
}

TEST_F(OnboardingHost, BackHintFractionAndDotsAtEveryStep) {
    steps[5]->hint = QStringLiteral("never shown on steps 1-4");
    steps[2]->hint = QStringLiteral("hidden behind the back button");
    configure();
    // At the edges, steps 0 and 5, the back button hides and the hint shows that step's own text.
    // Steps 1 to 4 show back and hide the hint, so step 2's hint never appears. Both fractions are
    // (k+1)/6, e.g. 3/6 at step 2, and dots 0 to k are lit.
    for (int k = 0; k < 6; ++k) {
        host->showStep(k, false);
        const bool edge = k == 0 || k == 5;
        EXPECT_EQ(host->backButton()->isHidden(), edge) << k;
        EXPECT_EQ(host->footerHintLabel()->isHidden(), !edge) << k;
        if (edge) {
            EXPECT_EQ(host->footerHintLabel()->text(), *steps[static_cast<std::size_t>(k)]->hint);
        }
        EXPECT_DOUBLE_EQ(host->currentFraction(), (k + 1) / 6.0) << k;
        EXPECT_DOUBLE_EQ(host->presentedFraction(), (k + 1) / 6.0) << k;
        for (int d = 0; d < 6; ++d) EXPECT_EQ(host->isDotLit(d), d <= k) << k << " dot " << d;
    }
    host->showStep(2, false);
    // At step 2, dot 2 is lit and dot 3 is not; the expected colours are the lit and track colours
    // of the dark window.
    EXPECT_EQ(host->dotColor(2), QColor("#a76cff")) << "the dark dot colour: the window is dark";
    EXPECT_EQ(host->dotColor(3), QColor("#332e5e")) << "unlit: the track";
}

TEST_F(OnboardingHost, TheLastStepStartsTheAppWithTheCometButtonOnce) {
    configure();
    host->showStep(5, false);
    auto* button = host->continueButton();
    EXPECT_EQ(button->title(), Lq("onboarding.start"));
    EXPECT_EQ(button->style(), VLButton::Style::comet);
    EXPECT_EQ(button->arrow(), VLButton::Arrow::trailing);
    // Clicking start on the last step completes once and leaves the index at 5. Back on step 1,
    // the button returns to the primary style.
    button->onClick();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(host->currentStepIndex(), 5);
    host->showStep(1, false);
    EXPECT_EQ(host->continueButton()->style(), VLButton::Style::primary);
}

TEST_F(OnboardingHost, ABlockingStepWithItsOwnWordsHoldsTheButton) {
    steps[1]->allowed = false;
    steps[1]->waiting = Lq("onboarding.waitingPermissions");
    steps[3]->allowed = false;  // no words of its own
    configure();
    // Step 1 blocks with waiting words of its own: the button is disabled, carries those words and
    // has no arrow.
    host->showStep(1, false);
    auto* button = host->continueButton();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->title(), Lq("onboarding.waitingPermissions"));
    EXPECT_EQ(button->arrow(), VLButton::Arrow::none);

    steps[1]->allowed = true;
    // Flipping allowed changes nothing visible until onCanContinueChanged tells the host, which
    // then enables the button with the continue title and arrow.
    steps[1]->onCanContinueChanged();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->title(), Lq("onboarding.continue"));
    EXPECT_EQ(button->arrow(), VLButton::Arrow::trailing);

    // Step 3 blocks without words of its own, so the button is disabled but keeps the continue
    // title and arrow.
    host->showStep(3, false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->title(), Lq("onboarding.continue"));
    EXPECT_EQ(button->arrow(), VLButton::Arrow::trailing);
}

TEST_F(OnboardingHost, ACustomFooterReplacesContinueWithTheFirstButtonRightmost) {
    int primary = 0, secondary = 0;
    steps[4]->footerValue = OnboardingFooter::custom(
        QStringLiteral("You can add a key later"),
        {{QStringLiteral("Continue"), VLButton::Style::primary, [&] { ++primary; }},
         {QStringLiteral("Skip"), VLButton::Style::secondary, [&] { ++secondary; }}});
    steps[3]->caption = QStringLiteral("Pick at least one language");
    configure();
    host->showStep(4, false);
    EXPECT_TRUE(host->continueButton()->isHidden());
    // The footer lists Continue first. The host lays the buttons out in reverse, so the first one
    // sits at the right edge and is the hero-sized one.
    const auto buttons = host->footerCustomButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->title(), QStringLiteral("Skip")) << "left";
    EXPECT_EQ(buttons[1]->title(), QStringLiteral("Continue")) << "rightmost, next to the edge";
    EXPECT_EQ(buttons[1]->buttonSize(), VLButton::Size::hero);
    EXPECT_FALSE(host->footerCaptionLabel()->isHidden());
    EXPECT_LT(host->footerCaptionLabel()->geometry().right(), host->footerCustomStack()->geometry().left());
    // The primary button's glow is painted whole, not cut at the stack's edge.
    ShadowCompanion* glow = buttons[1]->glowPainter();
    ASSERT_NE(glow, nullptr);
    // The glow companion's parent is the host, not the button stack, so it may reach past the
    // stack while staying inside the host and covering the button.
    EXPECT_EQ(glow->parentWidget(), host.get());
    EXPECT_TRUE(host->rect().contains(glow->geometry()));
    EXPECT_TRUE(glow->geometry().contains(QRect(buttons[1]->mapTo(host.get(), QPoint(0, 0)), buttons[1]->size())));
    buttons[1]->onClick();
    buttons[0]->onClick();
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 1);

    // On step 3 the plain continue button returns, with step 3's caption to its left; step 2 has
    // no caption, so the label hides.
    host->showStep(3, false);
    EXPECT_FALSE(host->continueButton()->isHidden());
    EXPECT_TRUE(host->footerCustomStack()->isHidden());
    EXPECT_EQ(host->footerCaptionLabel()->text(), *steps[3]->caption);
    EXPECT_LT(host->footerCaptionLabel()->geometry().right(), host->continueButton()->geometry().left());
    host->showStep(2, false);
    EXPECT_TRUE(host->footerCaptionLabel()->isHidden());
}

TEST_F(OnboardingHost, OutOfRangeStepsChangeNothing) {
    configure();
    host->showStep(2, false);
    // Index 6 is one past the last step and -1 comes before the first; both are ignored, leaving
    // step 2 and a fraction of 3/6.
    for (int index : {6, -1}) {
        host->showStep(index, false);
        EXPECT_EQ(host->currentStepIndex(), 2);
        EXPECT_DOUBLE_EQ(host->currentFraction(), 3 / 6.0);
    }
}

TEST_F(OnboardingHost, OnlyTheCurrentStepMayAdvanceOrChangeTheFooter) {
    configure();
    host->showStep(2, false);
    // Steps 1 and 4 are not current, so their advance requests and footer change are ignored, even
    // after 1000 ms of animation. Step 2's request moves the index to 3 at once.
    steps[1]->onAdvanceRequested();
    steps[4]->onAdvanceRequested();
    driver.advance(1000);
    EXPECT_EQ(host->currentStepIndex(), 2);
    steps[4]->footerValue = OnboardingFooter::custom(std::nullopt, {{QStringLiteral("X"), VLButton::Style::primary, [] {}}});
    steps[4]->onFooterChanged();
    EXPECT_FALSE(host->continueButton()->isHidden());
    steps[2]->onAdvanceRequested();
    EXPECT_EQ(host->currentStepIndex(), 3) << "the current step advances like a click";
}

TEST_F(OnboardingHost, StepsCrossFadeWhileTheBarGrows) {
    configure();
    // The index changes on the click while the views animate. Step 0 is told it disappears at
    // once: its second disappearance, after the one at configure's first showing.
    host->continueButton()->onClick();  // to step 1, animated
    EXPECT_EQ(steps[0]->disappeared, 1 + 1) << "at the first showing and now, at once";
    EXPECT_EQ(host->currentStepIndex(), 1);
    // At 100 ms step 0 is partly faded and the bar sits between 1/6 and 2/6.
    driver.advance(100);
    EXPECT_GT(host->stepOpacity(steps[0].get()), 0.0);
    EXPECT_LT(host->stepOpacity(steps[0].get()), 1.0);
    EXPECT_GT(host->presentedFraction(), 1 / 6.0);
    EXPECT_LT(host->presentedFraction(), 2 / 6.0);
    EXPECT_EQ(steps[1]->appeared, 0);
    // By 250 ms step 0 has left the container and step 1 is in it but not yet told it appeared.
    // That comes by 450 ms, with full opacity and the bar at 2/6.
    driver.advance(150);  // faded out; the new step is fading in
    EXPECT_EQ(steps[0]->view()->parentWidget(), nullptr);
    EXPECT_EQ(steps[1]->view()->parentWidget(), host->contentContainerView());
    EXPECT_EQ(steps[1]->appeared, 0);
    driver.advance(200);
    EXPECT_EQ(steps[1]->appeared, 1);
    EXPECT_DOUBLE_EQ(host->stepOpacity(steps[1].get()), 1.0);
    EXPECT_DOUBLE_EQ(host->presentedFraction(), 2 / 6.0);
    host->backButton()->onClick();
    driver.advance(250);  // out, then in: the second fade starts when the first ends
    driver.advance(250);
    // Going back takes 250 ms out and 250 ms in, after which step 0 has appeared twice.
    EXPECT_EQ(host->currentStepIndex(), 0);
    EXPECT_EQ(steps[0]->appeared, 2);
}

TEST_F(OnboardingHost, ReduceMotionJumpsTheBarButKeepsTheFade) {
    configure();
    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    host->showStep(3, true);
    EXPECT_DOUBLE_EQ(host->presentedFraction(), 4 / 6.0);
    driver.advance(100);
    EXPECT_LT(host->stepOpacity(steps[0].get()), 1.0);
    driver.advance(150);
    driver.advance(250);
    EXPECT_EQ(steps[3]->appeared, 1);
    ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
}

TEST(OnboardingHostPictures, TheHostWithItsOwnStepsAndStandIns) {
    onboardingtest::ProcessReady ready;
    testsupport::AnimationDriver driver;
    onboardingtest::FakePermissionBackend fake;
    // With the backend's microphone at 0, the permissions step blocks with its own words, which
    // the last check reads.
    fake.microphone = 0;
    auto defaults = platform::core::Defaults::inMemory();
    WelcomeStepVC welcome(defaults.get());
    PermissionsStepVC permissions;
    DummyStep model(QStringLiteral("model")), language(QStringLiteral("language")), key(QStringLiteral("key"));
    key.footerValue = OnboardingFooter::custom(Lq("onboarding.key.skipped.caption"),
                                               {{Lq("onboarding.continue"), VLButton::Style::primary, [] {}},
                                                {Lq("onboarding.key.skip"), VLButton::Style::secondary, [] {}}});
    ReadyStepVC readyStep(defaults.get());
    OnboardingWindow window;
    Appearance::setChoice(&window, Appearance::Choice::dark);
    // Created with window as parent and deleted by hand at the end, while every step it points at
    // still exists.
    auto* host = new OnboardingViewController(&window);
    host->configure({&welcome, &permissions, &model, &language, &key, &readyStep});
    window.resize(780, 560);
    window.show();
    driver.advance(0);
    const struct {
        int index;
        const char* name;
    } pictures[] = {{0, "host-step1"}, {1, "host-step2"}, {4, "host-step5"}, {5, "host-step6"}};
    for (const auto& p : pictures) {
        host->showStep(p.index, false);
        // 1000 ms lets each switch finish before the window is rendered.
        driver.advance(1000);
        testsupport::renderPng(window, "onboarding", p.name);
    }
    // After the loop the host is on the last step, whose button reads start.
    EXPECT_EQ(host->continueButton()->title(), Lq("onboarding.start"));
    host->showStep(1, false);
    EXPECT_EQ(host->continueButton()->title(), Lq("onboarding.waitingPermissions")) << "the permissions step's own words";
    // Deleting the child first takes it out of window's children, so window's destructor does not
    // delete it again.
    delete host;
}
