/*
 * Drives the onboarding window controller with dummy and fake steps and a fake model service. It
 * checks the window's fixed shape, which steps get built, what completion and closing store and
 * report, and how downloads and service states pass between the owner, the model step and the
 * service. The fakes and the owner callbacks all write into one shared journal, so a test can
 * assert the exact order of calls. Each fixture test builds its controller through make(), which
 * keeps pointers to the model and language fakes as they are made. A separate test sends mouse
 * events to a bare window to check the drag threshold.
 */
#include "OnboardingTestSupport.h"

#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Onboarding/OnboardingViewController.h"
#include "Zeduv/Onboarding/OnboardingWindowController.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Notifications.h"
#include "support/AnimationDriver.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace zeduv;
using onboardingtest::DummyStep;
using platform::core::CancellationToken;

namespace {
// Shared log filled by the fakes and by the owner callbacks set in make(). SetUp clears it, so
// each test compares only its own lines, in order.
std::vector<std::string> journal;

// Model step that gives the container its dummy and turns each progress, ready and failure call
// into a journal line. A test calls the captured callbacks to play the step's side of a download.
class FakeModelStep : public OnboardingModelStep {
public:
    DummyStep dummy{QStringLiteral("model")};
    std::function<void(const std::string&)> selected, startDownload;
    std::shared_ptr<TranscriptionService> service;
    bool serviceHanded = false;

    OnboardingStepViewController& step() override { return dummy; }
    void setTranscriptionService(std::shared_ptr<TranscriptionService> s) override {
        service = std::move(s);
        serviceHanded = true;
    }
    void setOnModelSelected(std::function<void(const std::string&)> c) override { selected = std::move(c); }
    void setOnStartDownload(std::function<void(const std::string&)> c) override { startDownload = std::move(c); }
    // Progress is logged as a truncated whole percent, or as a dash when unknown. For example, 0.5
    // becomes "progress small 50" and nullopt becomes "progress small -".
    void updateDownloadProgress(const std::string& name, std::optional<double> progress) override {
        journal.push_back("progress " + name + " " + (progress ? std::to_string(static_cast<int>(*progress * 100)) : "-"));
    }
    void markModelReady(const std::string& name) override { journal.push_back("ready " + name); }
    void downloadFailed(const std::string& name, const std::string& message) override {
        journal.push_back("failed " + name + ": " + message);
    }
};

// Language step whose picks are whatever the test puts in codes. Completion reads them through
// picked().
class FakeLanguageStep : public OnboardingLanguageStep {
public:
    DummyStep dummy{QStringLiteral("language")};
    std::vector<std::string> codes;
    OnboardingStepViewController& step() override { return dummy; }
    std::vector<std::string> picked() const override { return codes; }
};

// Model service that logs each initialize and keeps every token it was given, so a test can check
// that earlier downloads were cancelled. The loading task is only stored and handed back.
class FakeModelService : public OnboardingModelService {
public:
    std::function<void(const ServiceState&)> onState;
    std::optional<CancellationToken> task;
    std::vector<CancellationToken> started;
    // What currentModel reports. The service-state test sets it to the name of the model being
    // downloaded.
    std::string current = "base";

    void initialize(const std::string& name, CancellationToken token) override {
        journal.push_back("initialize " + name);
        started.push_back(token);
    }
    void setOnStateChange(std::function<void(const ServiceState&)> c) override { onState = std::move(c); }
    std::optional<CancellationToken> loadingTask() const override { return task; }
    void setLoadingTask(std::optional<CancellationToken> t) override { task = std::move(t); }
    std::string currentModel() const override { return current; }
};

class OnboardingWindowTest : public ::testing::Test {
protected:
    onboardingtest::ProcessReady ready_;
    void SetUp() override {
        // Repeats the one-time setup. The static guard in prepareProcess makes every call after
        // the first do nothing.
        onboardingtest::prepareProcess();
        journal.clear();
        // Gives each test a fresh in-memory defaults store, and the language store is built on it.
        // Stored favourites and models therefore never carry over between tests.
        defaults = platform::core::Defaults::inMemory();
        languages = std::make_unique<kit::TranscriptionLanguageStore>(*defaults, notifications);
    }

    // Six steps: dummies for the window's own three, fakes for the model and language steps,
    // a dummy cloud-key step.
    std::unique_ptr<OnboardingWindowController> make(bool withForeignSteps = true) {
        OnboardingWindowController::Options options;
        // Cleared first, so the only makers are the ones assigned below. A step with no maker is
        // left out, as StepsWithoutAMakerAreLeftOut checks.
        options.makers = {};
        options.makers.welcome = [] { return std::make_unique<DummyStep>(QStringLiteral("welcome")); };
        options.makers.permissions = [] { return std::make_unique<DummyStep>(QStringLiteral("permissions")); };
        options.makers.ready = [] { return std::make_unique<DummyStep>(QStringLiteral("ready")); };
        if (withForeignSteps) {
            // The makers capture this, so the test keeps raw pointers to the fakes. The controller
            // takes the unique_ptr, so these pointers are valid only while the controller lives.
            options.makers.model = [this] {
                auto s = std::make_unique<FakeModelStep>();
                modelStep = s.get();
                return s;
            };
            options.makers.language = [this] {
                auto s = std::make_unique<FakeLanguageStep>();
                languageStep = s.get();
                return s;
            };
            // Records the key store the controller hands over. The first test checks that it is
            // the fixture's own keyStore.
            options.makers.groqKey = [this](std::shared_ptr<GroqKeyStore> store) {
                keyStoreHanded = store;
                return std::make_unique<DummyStep>(QStringLiteral("key"));
            };
        }
        options.defaults = defaults.get();
        options.languages = languages.get();
        auto controller = std::make_unique<OnboardingWindowController>(keyStore, options);
        // The owner callbacks count completions and dismissals. They also journal model
        // selections, and service states as the integer of their kind.
        controller->onComplete = [this] { ++completions; };
        controller->onDismiss = [this] { ++dismissals; };
        controller->onModelSelect = [](const std::string& name) { journal.push_back("select " + name); };
        controller->onServiceStateChange = [](const ServiceState& s) {
            journal.push_back("state " + std::to_string(static_cast<int>(s.kind())));
        };
        return controller;
    }

    testsupport::AnimationDriver driver;
    std::unique_ptr<platform::core::Defaults> defaults;
    platform::core::NotificationCenter notifications;
    std::unique_ptr<kit::TranscriptionLanguageStore> languages;
    std::shared_ptr<GroqKeyStore> keyStore = std::make_shared<GroqKeyStore>("zeduv-onboarding-test");
    std::shared_ptr<GroqKeyStore> keyStoreHanded;
    FakeModelStep* modelStep = nullptr;
    FakeLanguageStep* languageStep = nullptr;
    int completions = 0, dismissals = 0;
};
}  // namespace

// Expects a window fixed at 780x560 with a close button but no minimize or maximize button. It
// must be dark and hold six steps, with the model and language dummies at indexes 2 and 3.
TEST_F(OnboardingWindowTest, AFixedDarkWindowOfSixSteps) {
    auto c = make();
    auto* window = c->window();
    EXPECT_EQ(window->minimumSize(), QSize(780, 560));
    EXPECT_EQ(window->maximumSize(), QSize(780, 560));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Appearance::choice(window), Appearance::Choice::dark);
    EXPECT_EQ(c->containerVC()->steps().size(), 6u);
    EXPECT_EQ(keyStoreHanded, keyStore);
    EXPECT_EQ(c->containerVC()->steps()[2], &modelStep->dummy);
    EXPECT_EQ(c->containerVC()->steps()[3], &languageStep->dummy);
}

// With only the window's own three makers, the container holds three steps. showOnboarding must
// then cope with a model service when there is no model step.
TEST_F(OnboardingWindowTest, StepsWithoutAMakerAreLeftOut) {
    auto c = make(false);
    EXPECT_EQ(c->containerVC()->steps().size(), 3u);
    c->setModelService(std::make_shared<FakeModelService>());
    c->showOnboarding();  // no model step to hand anything to
    EXPECT_EQ(c->modelStep(), nullptr);
}

// Jumps to the last step (index 5) and presses Continue. The picks de and en must be stored as
// favourites in that order, and de becomes the selected language.
TEST_F(OnboardingWindowTest, CompletionStoresThePicksInOrderAndSelectsTheFirst) {
    auto c = make();
    languageStep->codes = {"de", "en"};
    c->showOnboarding();
    c->containerVC()->showStep(5, false);
    c->containerVC()->continueButton()->onClick();
    EXPECT_EQ(languages->favorites(), (std::vector<std::string>{"de", "en"}));
    EXPECT_EQ(languages->selectedLanguage(), "de");
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(dismissals, 0) << "the window's own close is no dismissal";
    EXPECT_FALSE(c->window()->isVisible());
}

// Completing with nothing picked must leave both the favourites key and selectedLanguage unset,
// yet still report one completion.
TEST_F(OnboardingWindowTest, NothingPickedWritesNothing) {
    auto c = make();
    c->showOnboarding();
    c->completeOnboarding();
    EXPECT_FALSE(defaults->object(kit::TranscriptionLanguageStore::favoritesKey));
    EXPECT_FALSE(defaults->object("selectedLanguage"));
    EXPECT_EQ(completions, 1);
}

// For each of the six steps, a fresh controller is closed twice. The first close reports one
// dismissal and no completion, the second adds nothing, and the pick fr is never stored.
TEST_F(OnboardingWindowTest, ClosingOnAnyStepDismissesOnceAndStoresNothing) {
    for (int step = 0; step < 6; ++step) {
        completions = dismissals = 0;
        auto c = make();
        languageStep->codes = {"fr"};
        c->showOnboarding();
        c->containerVC()->showStep(step, false);
        c->window()->close();
        EXPECT_EQ(dismissals, 1) << step;
        EXPECT_EQ(completions, 0) << step;
        c->window()->close();
        EXPECT_EQ(dismissals, 1) << step;
        EXPECT_TRUE(languages->favorites().empty());
    }
}

// The onDismiss callback resets the only owner of the controller from inside the close. The test
// passes only if the controller does no more work after that callback returns.
TEST_F(OnboardingWindowTest, TheOwnerMayDropTheControllerFromItsCallbacks) {
    std::unique_ptr<OnboardingWindowController> c = make();
    c->onDismiss = [&] { c.reset(); };
    c->showOnboarding();
    c->window()->close();
    EXPECT_EQ(c, nullptr);
    driver.advance(0);  // the window goes later
}

// Selecting small and then downloading it journals the owner's select once per call, and both come
// before initialize. selectedModel is stored, and the service gets a loading task and exactly one
// token.
TEST_F(OnboardingWindowTest, ADownloadStoresTheModelAndTellsTheOwnerBeforeItStarts) {
    auto c = make();
    auto service = std::make_shared<FakeModelService>();
    c->setModelService(service);
    c->showOnboarding();
    // Asserted first so the calls below never invoke an empty std::function, which would throw
    // bad_function_call.
    ASSERT_TRUE(modelStep->startDownload);
    modelStep->selected("small");
    modelStep->startDownload("small");
    EXPECT_EQ(defaults->string("selectedModel"), "small");
    EXPECT_EQ(journal, (std::vector<std::string>{"select small", "select small", "initialize small"}));
    ASSERT_TRUE(service->task);
    EXPECT_EQ(service->started.size(), 1u);
}

// Without setModelService, a download request must neither store selectedModel nor reach the
// owner.
TEST_F(OnboardingWindowTest, WithoutAServiceADownloadDoesNothing) {
    auto c = make();
    c->showOnboarding();
    modelStep->startDownload("small");
    EXPECT_FALSE(defaults->object("selectedModel"));
    EXPECT_TRUE(journal.empty());
}

// Each state sent through the service's callback reaches the owner first, as "state N", and then
// the model step. Loading with no fraction logs "progress small -", loading at 0.5 logs 50, and
// ready marks small ready. Idle reaches only the owner, and error reports small as failed with its
// message.
TEST_F(OnboardingWindowTest, ServiceStatesReachTheOwnerAndTheModelStep) {
    auto c = make();
    auto service = std::make_shared<FakeModelService>();
    service->current = "small";
    c->setModelService(service);
    c->showOnboarding();
    modelStep->startDownload("small");
    // Cleared so that only the state traffic below is compared, without the select and initialize
    // lines from the download.
    journal.clear();
    service->onState(ServiceState::loading("small"));
    service->onState(ServiceState::loading("small", 0.5));
    service->onState(ServiceState::ready());
    service->onState(ServiceState::idle());
    service->onState(ServiceState::error("offline"));
    EXPECT_EQ(journal, (std::vector<std::string>{"state 0", "progress small -", "state 0", "progress small 50", "state 3",
                                                 "ready small", "state 2", "state 1", "failed small: offline"}));
}

// Starting medium while small is loading cancels small's token. The new token and the service's
// current task stay live, and selectedModel becomes medium.
TEST_F(OnboardingWindowTest, ASecondDownloadCancelsTheFirst) {
    auto c = make();
    auto service = std::make_shared<FakeModelService>();
    c->setModelService(service);
    c->showOnboarding();
    modelStep->startDownload("small");
    modelStep->startDownload("medium");
    ASSERT_EQ(service->started.size(), 2u);
    EXPECT_TRUE(service->started[0].isCancelled());
    EXPECT_FALSE(service->started[1].isCancelled());
    EXPECT_FALSE(service->task->isCancelled());
    EXPECT_EQ(defaults->string("selectedModel"), "medium");
}

// Sends a press, the listed moves with the left button held, a release, and then one free move.
// startMove must fire once for a real drag and never for a click or a wobble.
TEST(OnboardingWindowMove, OnlyADragPastTheDragDistanceMovesTheWindow) {
    onboardingtest::prepareProcess();
    // The platform's drag threshold. The cases are built relative to it, so the test holds
    // whatever value the platform uses.
    const int distance = QApplication::startDragDistance();
    struct Case {
        const char* name;
        std::vector<int> moves;  // pointer x offsets while the button is held
        int expectedMoves;
    };
    // The wobble peaks at distance - 1 and goes back to 0, so it never reaches the threshold. The
    // drag hits exactly distance and then goes further, yet must trigger only one move.
    const std::vector<Case> cases = {
        {"a plain click", {}, 0},
        {"a wobble inside the distance", {1, distance - 1, 0}, 0},
        {"a drag", {1, distance, distance + 20}, 1},
    };
    for (const Case& c : cases) {
        OnboardingWindow window;
        window.resize(300, 200);
        int moves = 0;
        // Replaces the real window move with a counter.
        window.startMove = [&] { ++moves; };
        const QPointF at(100, 100);
        QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        for (int dx : c.moves) {
            const QPointF p = at + QPointF(dx, 0);
            // Each move carries LeftButton in the buttons mask and NoButton as the event's own
            // button, the form Qt uses for drag motion.
            QMouseEvent move(QEvent::MouseMove, p, window.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &release);
        // After the release the pointer moves freely: nothing follows it.
        const QPointF later = at + QPointF(distance + 40, 0);
        // Neither the button nor the mask is set, so any move counted here would mean drag state
        // survived the release.
        QMouseEvent free(QEvent::MouseMove, later, window.mapToGlobal(later), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &free);
        EXPECT_EQ(moves, c.expectedMoves) << c.name;
    }
}
