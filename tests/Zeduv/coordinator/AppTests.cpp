// The application delegate: its service set-up and callbacks, driven as the hot keys drive
// it, with a stand-in recognizer, a file for a microphone, a provider on 127.0.0.1 for the
// cloud and an in-memory keyring; and its status texts and alerts.
#include "CoordinatorTestSupport.h"
#include "Zeduv/App/App.h"
#include "Zeduv/App/HistoryWindowWiring.h"
#include "Zeduv/History/HistoryWindowController.h"
#include "SentenceRecognizer.h"
#include "Zeduv/cloud/FakeProvider.h"
#include "Zeduv/localservice/LocalServiceSupport.h"
#include "kit/CloudTransport.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Paths.h"
#include "support/FileModes.h"

#include <QApplication>

#include <fstream>
#include <future>
#include <thread>

using namespace coordtest;
using zeduv::App;
using zeduv::ServiceState;

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dispatch::main().adoptCurrentThread();
        platform::core::Log::setSink([this](const std::string& l) { lines.push_back(l); });
        zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(std::filesystem::path(ZEDUV_BUNDLE_DIR)));
        zeduv::Localization::shared().clearCache();
        auto b = std::make_unique<FakePasteboard>();
        board = b.get();
        zeduv::PasteboardHelper::setBackend(std::move(b));
        // The model "base" is on disk.
        placeModel(home.path());
    }
    void TearDown() override {
        Dispatch::main().runUntil([] { return !zeduv::TemporaryPaste::isInProgress(); }, 5s);
        app.reset();
        Dispatch::main().runFor(50ms);
        platform::core::Log::setSink(nullptr);
        zeduv::PasteboardHelper::setBackend(nullptr);
        zeduv::TemporaryPaste::onAccessibilityBlocked = nullptr;
        zeduv::TemporaryPaste::onAccessibilityRestored = nullptr;
    }

    void launch(bool waitForModel = true) {
        App::Environment environment;
        environment.microphoneFile = testsupport::sharedData("speech/jfk_16k_mono.wav");
        environment.fastMicrophoneFile = true;
        environment.microphoneAuthorized = [] { return true; };
        environment.accessibilityTrusted = [this] { return trusted; };
        environment.localService.recognizers = factory;
        environment.vadLoader = vadLoader;
        environment.languages = &languages;
        environment.languageSuggestions = languageSuggestions;
        environment.runAlert = [this](const App::Alert& a) {
            alerts.push_back(a);
            return 1;
        };
        if (keyAlertWindow)
            environment.presentCloudKeyAlert = [this](kit::CloudKeyAlertReason r) {
                keyAlerts.push_back(std::string(kit::toString(r)) + " after " + std::to_string(board->pasted.size()) +
                                    " pastes");
            };
        environment.keychainService = "zeduv.test";
        app = std::make_unique<App>(environment);
        app->setupServices();
        if (!waitForModel) return;
        ASSERT_TRUE(Dispatch::main().runUntil([&] { return app->transcriptionService()->hasRecognizer(); }, 10s));
    }

    // Holds the push-to-talk key while the file plays, then lets it go; waits for the paste.
    void dictate() {
        auto pastes = board->pasted.size() + board->copied.size();
        app->hotkeyManager()->onRecordingStart();
        ASSERT_TRUE(app->recordingCoordinator()->isRecording());
        Dispatch::main().runFor(100ms);
        app->hotkeyManager()->onRecordingStop();
        ASSERT_TRUE(Dispatch::main().runUntil(
            [&] { return board->pasted.size() + board->copied.size() > pastes && !zeduv::TemporaryPaste::isInProgress(); },
            10s));
    }
    bool logged(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    testsupport::TempHome home;
    testsupport::FakeProvider provider;  // also gives the process a fresh settings store
    testsupport::MemoryKeyring keyring;
    kit::TranscriptionLanguageStore languages{platform::core::Defaults::standard(),
                                              platform::core::NotificationCenter::shared(),
                                              [] { return std::optional<std::string>("de"); }};
    std::function<std::vector<std::string>(std::size_t)> languageSuggestions = [](std::size_t) {
        return std::vector<std::string>{};
    };
    std::shared_ptr<SentenceFactory> factory = std::make_shared<SentenceFactory>();
    zeduv::VADBox::Loader vadLoader;
    std::unique_ptr<App> app;
    FakePasteboard* board = nullptr;
    bool trusted = true;
    bool keyAlertWindow = true;
    std::vector<App::Alert> alerts;
    std::vector<std::string> keyAlerts;
    std::vector<std::string> lines;
};

// An application that is not set up: its alerts go to the list, and no detector is loaded.
App::Environment keepingAlerts(std::vector<App::Alert>& alerts) {
    App::Environment environment;
    environment.runAlert = [&alerts](const App::Alert& a) {
        alerts.push_back(a);
        return 0;
    };
    environment.vadLoader = []() -> zeduv::VADBox::Loader::result_type {
        return platform::core::unexpected(platform::core::Error{1, "no model"});
    };
    return environment;
}

}  // namespace

TEST_F(AppTest, SetUpLoadsTheSelectedModelAndTheKeyDictatesIntoTheFocusedApplication) {
    launch();
    EXPECT_EQ(factory->loaded, std::vector<std::string>{"base"}) << "\"base\" when nothing is selected";
    EXPECT_EQ(factory->downloads.load(), 0);
    EXPECT_TRUE(logged("  🎙️  Zeduv - Voice to Text"));
    EXPECT_TRUE(logged("  ✅ Ready! (loaded in "));
    EXPECT_TRUE(logged("  🤖 Model: Base"));
    EXPECT_EQ(app->currentStatusText(), zeduv::L("status.ready"));

    dictate();
    EXPECT_EQ(board->pasted, std::vector<std::string>{"Ask not what your country can do for you. "});
    EXPECT_EQ(board->text(), "user's clipboard");
    // The language of the store, read at the stop.
    EXPECT_EQ(factory->recognizer->languages, std::vector<std::string>{"de"});
    auto entries = app->transcriptionHistory()->allEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].engine, "Base");
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".local/share/Zeduv/history.json"));
    EXPECT_EQ(app->currentStatusText(), zeduv::L("status.ready"));
}

TEST_F(AppTest, SetUpMovesAStoredAutoToTheFirstSuggestedLanguage) {
    platform::core::Defaults::standard().setString("selectedLanguage", "auto");
    std::size_t asked = 0;
    languageSuggestions = [&](std::size_t limit) {
        asked = limit;
        return std::vector<std::string>{"uk", "en"};
    };
    launch(false);
    EXPECT_EQ(asked, 5u);
    EXPECT_EQ(languages.selectedLanguage(), "uk");
    EXPECT_EQ(languages.favorites(), std::vector<std::string>{"uk"});
    EXPECT_EQ(languages.migrationNotice(), std::nullopt);
}

TEST_F(AppTest, TheCloudEngineTranscribesWithAStoredKeyAndARejectedKeyAlertsOnceAfterThePaste) {
    keyring.items["zeduv.test"] = "gsk_app_test_key_1234";
    platform::core::Defaults::standard().setString(zeduv::CloudAvailability::choiceKey, "cloud");
    launch();
    app->cloudAvailability()->setChoice(kit::TranscriptionEngineChoice::cloud);
    ASSERT_TRUE(app->cloudAvailability()->isCloudActive());

    provider.add({200, R"({"object":"list","data":[]})"});  // the warm-up at the key press
    provider.add({200, R"({"text":" From the cloud."})"});
    dictate();
    EXPECT_EQ(board->pasted.back(), "From the cloud. ");
    EXPECT_EQ(app->transcriptionHistory()->allEntries().at(0).engine, "cloud");
    ASSERT_EQ(provider.received().size(), 2u);
    EXPECT_EQ(provider.received()[0].path, "/openai/v1/models") << "warmed while the user speaks";

    // The provider refuses the key: the local engine answers, and the alert follows the paste.
    provider.add({401, "{}"});
    dictate();
    EXPECT_EQ(board->pasted.back(), "Ask not what your country can do for you. ");
    EXPECT_EQ(app->transcriptionHistory()->allEntries().at(0).engine, "cloud→Base");
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return !keyAlerts.empty(); }, 2s));
    EXPECT_EQ(keyAlerts, std::vector<std::string>{"rejected after 2 pastes"});

    // While that stands the dictations go local, and the same key is not alerted again.
    EXPECT_FALSE(app->cloudAvailability()->isCloudActive());
    auto uploads = provider.received().size();
    dictate();
    EXPECT_EQ(provider.received().size(), uploads);
    EXPECT_EQ(app->transcriptionHistory()->allEntries().at(0).engine, "Base");
    app->runCloudKeyAlert(kit::CloudKeyAlertReason::rejected);
    EXPECT_EQ(keyAlerts.size(), 1u);
    // A rate limit is another marker; a new key is another key.
    app->runCloudKeyAlert(kit::CloudKeyAlertReason::limit);
    keyring.items["zeduv.test"] = "gsk_app_test_key_5678";
    app->runCloudKeyAlert(kit::CloudKeyAlertReason::limit);
    EXPECT_EQ(keyAlerts.size(), 3u);
}

// A cloud call that fails, with a local engine that hears nothing, is a failed dictation and
// not "no speech": the recording waits in the history for a retry and the status says so. The
// same when the key is rejected (the key alert and the card's rejected state follow), and when
// the application quits while a slow cloud call still runs.
TEST_F(AppTest, AFailedCloudCallWithNoLocalTextKeepsTheRecordingAsAFailedDictation) {
    keyring.items["zeduv.test"] = "gsk_app_test_key_1234";
    platform::core::Defaults::standard().setString(zeduv::CloudAvailability::choiceKey, "cloud");
    launch();
    ASSERT_TRUE(app->cloudAvailability()->isCloudActive());
    factory->recognizer->hearsNothing = true;
    auto dictateUntilFiled = [&] {
        const auto before = app->transcriptionHistory()->allEntries().size();
        app->hotkeyManager()->onRecordingStart();
        ASSERT_TRUE(app->recordingCoordinator()->isRecording());
        Dispatch::main().runFor(100ms);
        app->hotkeyManager()->onRecordingStop();
        ASSERT_TRUE(Dispatch::main().runUntil(
            [&] { return app->transcriptionHistory()->allEntries().size() > before; }, 10s));
    };
    auto expectKeptAsFailed = [&] {
        const auto entry = app->transcriptionHistory()->allEntries().at(0);
        EXPECT_EQ(entry.text, "");
        EXPECT_EQ(entry.transcriptionFailed, true);
        EXPECT_TRUE(app->transcriptionHistory()->audioURL(entry)) << "the recording is kept";
        EXPECT_FALSE(logged("No speech detected"));
        EXPECT_TRUE(board->pasted.empty());
    };

    provider.add({200, R"({"object":"list","data":[]})"});  // the warm-up at the key press
    provider.add({500, "{}"});
    provider.add({500, "{}"});  // its one retry
    dictateUntilFiled();
    expectKeptAsFailed();
    EXPECT_TRUE(logged("❌ Transcription failed: race 1: "));
    EXPECT_EQ(app->currentStatusText(), zeduv::L("status.transcriptionKept"));

    provider.add({401, "{}"});
    dictateUntilFiled();
    expectKeptAsFailed();
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return !keyAlerts.empty(); }, 2s));
    EXPECT_EQ(keyAlerts, std::vector<std::string>{"rejected after 0 pastes"});
    EXPECT_EQ(app->cloudAvailability()->cardState(), kit::CloudCardState::keyRejected());
    EXPECT_FALSE(app->cloudAvailability()->isCloudActive());

    // A new key, and a cloud call that is still out when the user quits.
    keyring.items["zeduv.test"] = "gsk_app_test_key_5678";
    app->cloudAvailability()->keyChanged();
    ASSERT_TRUE(app->cloudAvailability()->isCloudActive());
    std::promise<void> answer;
    provider.add({200, R"({"text":" Too late."})", std::nullopt, 0ms, false, answer.get_future().share()});
    app->hotkeyManager()->onRecordingStart();
    Dispatch::main().runFor(100ms);
    app->applicationWillTerminate();
    answer.set_value();
    const auto entries = app->transcriptionHistory()->allEntries();
    ASSERT_EQ(entries.size(), 3u);
    expectKeptAsFailed();
}

// Until there is an alert window, a rejected key is told on the console and the "alert shown"
// marker stays unwritten, so that the alert still comes once it can be shown.
TEST_F(AppTest, WithoutAnAlertWindowTheConsoleTellsAndNoMarkerIsWritten) {
    keyring.items["zeduv.test"] = "gsk_app_test_key_1234";
    keyAlertWindow = false;
    launch();
    for (int i = 0; i < 2; ++i) {
        lines.clear();
        app->runCloudKeyAlert(kit::CloudKeyAlertReason::rejected);
        EXPECT_TRUE(logged("⚠️ Cloud key rejected")) << "told every time, as nothing was shown";
    }
    app->runCloudKeyAlert(kit::CloudKeyAlertReason::limit);
    EXPECT_TRUE(logged("⚠️ Cloud rate limit reached"));
    EXPECT_FALSE(platform::core::Defaults::standard().string("cloudKeyAlertShownFor"));
}

// A locked keyring under the cloud choice: the dictation runs locally without an unlock
// prompt, the card says the keyring is locked, the key is not taken for rejected and no key
// alert comes; once the keyring is unlocked, the next dictation goes to the cloud again.
TEST_F(AppTest, ALockedKeyringDictatesLocallyWithoutPromptOrRejection) {
    keyring.items["zeduv.test"] = "gsk_app_test_key_1234";
    platform::core::Defaults::standard().setString(zeduv::CloudAvailability::choiceKey, "cloud");
    launch();
    keyring.locked = true;
    ASSERT_TRUE(app->cloudAvailability()->isCloudActive());
    dictate();
    EXPECT_EQ(board->pasted.back(), "Ask not what your country can do for you. ");
    EXPECT_EQ(app->transcriptionHistory()->allEntries().at(0).engine, "cloud→Base");
    EXPECT_TRUE(provider.received().empty()) << "nothing sent, not even the warm-up";
    EXPECT_EQ(keyring.prompts, 0) << "no unlock prompt";
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return logged("Keyring locked"); }, 2s));
    EXPECT_EQ(app->cloudAvailability()->lastOutcome(), kit::LastCloudOutcome::fellBackKeyringLocked());
    EXPECT_EQ(app->cloudAvailability()->cardState(), kit::CloudCardState::keyringLocked());
    EXPECT_TRUE(app->cloudAvailability()->isCloudActive()) << "a locked keyring is no rejection";
    Dispatch::main().runFor(100ms);
    EXPECT_TRUE(keyAlerts.empty());

    keyring.locked = false;
    provider.add({200, R"({"object":"list","data":[]})"});
    provider.add({200, R"({"text":" From the cloud."})"});
    dictate();
    EXPECT_EQ(board->pasted.back(), "From the cloud. ");
    EXPECT_EQ(app->transcriptionHistory()->allEntries().at(0).engine, "cloud");
    EXPECT_EQ(app->cloudAvailability()->lastOutcome(), kit::LastCloudOutcome::succeeded());
}

TEST_F(AppTest, WithoutSyntheticKeysTheKeyShowsThePermissionAlertAndRecordsNothing) {
    launch();
    trusted = false;
    app->hotkeyManager()->onRecordingStart();
    EXPECT_FALSE(app->recordingCoordinator()->isRecording());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, zeduv::L("alert.permissionsRequired.access.title"));
}

TEST_F(AppTest, ModelCommandsReportCancellationQuietlyAndFailuresByAlert) {
    factory->holdUntilCancelled = "base";
    launch(false);
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return !factory->loaded.empty(); }, 5s));
    app->handleModelCancel("base");
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return logged("⏹ Initial model load cancelled by user"); }, 5s));
    EXPECT_TRUE(alerts.empty());

    // A working model, then a switch to one that fails: the alert says the old one stays.
    factory->holdUntilCancelled.clear();
    factory->fails = "medium";
    placeModel(home.path(), "medium");
    app->handleModelSelect("base");
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return app->transcriptionService()->hasRecognizer(); }, 5s));
    app->handleModelSelect("medium");
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return !alerts.empty(); }, 5s));
    EXPECT_TRUE(logged("❌ Failed to switch model: "));
    EXPECT_EQ(alerts[0].title, "Could not load the Medium model");
    EXPECT_NE(alerts[0].message.find("the model file is damaged"), std::string::npos) << alerts[0].message;
    EXPECT_NE(alerts[0].message.find("\n\n" + zeduv::L("alert.previousModelRestored")), std::string::npos)
        << alerts[0].message;
}

// A detector still loading when the application goes would be left at work while the
// process ends.
TEST_F(AppTest, AnApplicationClosedWhileTheDetectorLoadsWaitsForIt) {
    // The load runs until the test lets it end (a fixed delay could pass during a slow start),
    // at most ten seconds so a failing check cannot leave it hanging.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    vadLoader = [released]() -> zeduv::VADBox::Loader::result_type {
        released.wait_for(10s);
        return platform::core::unexpected(platform::core::Error{1, "no model"});
    };
    launch(false);
    const std::shared_ptr<zeduv::VADBox> box = app->vadBox();
    ASSERT_TRUE(box->isLoading());
    // Let the load end a moment after the application starts closing: one that did not wait
    // for it is gone by then, with the detector still loading.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(100ms);
        release.set_value();
    });
    app.reset();
    EXPECT_FALSE(box->isLoading());
    releaser.join();
}

// The selected model could not be downloaded at the first start (the hub refused): it is
// tried again on its own after a pause, or at once at the next press of the key, and loads
// once the hub serves it, without a restart; the failure is told once.
TEST_F(AppTest, AModelWhoseDownloadFailedIsTriedAgainWithoutARestart) {
    struct Case {
        const char* how;
        std::chrono::milliseconds retryDelay;
        bool press;
    };
    for (const Case& c : {Case{"on its own after a pause", 100ms, false}, Case{"at the next press", 1h, true}}) {
        SCOPED_TRACE(c.how);
        app.reset();
        alerts.clear();
        std::filesystem::remove_all(home.path() / "Documents/huggingface");
        factory = std::make_shared<SentenceFactory>();
        factory->downloadsFromHub = true;
        test_hub::FakeHub hub;
        localservice::serveRandomCheckpoint(hub, "base");
        hub.failListingsWith(503);
        App::Environment environment;
        environment.microphoneFile = testsupport::sharedData("speech/jfk_16k_mono.wav");
        environment.fastMicrophoneFile = true;
        environment.microphoneAuthorized = [] { return true; };
        environment.accessibilityTrusted = [] { return true; };
        environment.localService.recognizers = factory;
        environment.languages = &languages;
        environment.languageSuggestions = languageSuggestions;
        environment.runAlert = [this](const App::Alert& a) {
            alerts.push_back(a);
            return 0;
        };
        environment.keychainService = "zeduv.test";
        environment.modelRetryDelay = c.retryDelay;
        app = std::make_unique<App>(environment);
        app->setupServices();
        ASSERT_TRUE(Dispatch::main().runUntil([&] { return !alerts.empty(); }, 10s));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, "Could not load the Base model");
        EXPECT_FALSE(app->transcriptionService()->hasRecognizer());
        if (!c.press) {
            // Failing again (the pause grows) without another alert.
            ASSERT_TRUE(Dispatch::main().runUntil([&] { return factory->downloads >= 2; }, 10s));
            ASSERT_TRUE(Dispatch::main().runUntil([&] { return !app->transcriptionService()->state().isLoading(); }, 10s));
        } else {
            Dispatch::main().runFor(200ms);
            EXPECT_EQ(factory->downloads.load(), 1) << "the next try waits for the press";
        }
        hub.failListingsWith(0);
        if (c.press) {
            app->hotkeyManager()->onRecordingStart();
            EXPECT_FALSE(app->recordingCoordinator()->isRecording()) << "this press only starts the download";
        }
        ASSERT_TRUE(Dispatch::main().runUntil([&] { return app->transcriptionService()->hasRecognizer(); }, 30s));
        EXPECT_EQ(app->currentStatusText(), zeduv::L("status.ready"));
        EXPECT_EQ(alerts.size(), 1u) << "the failure was told once";
        dictate();
        EXPECT_EQ(board->pasted.back(), "Ask not what your country can do for you. ");
        app.reset();
    }
}

// A long local dictation whose every window fails: the user is told it failed (not that
// there was no speech), the recording waits in the history, and a retry from the card
// transcribes it once the recognizer works again.
TEST_F(AppTest, ADictationWhoseEveryWindowFailsIsKeptAndARetryTranscribesIt) {
    factory->recognizer->window = 3 * 16000;
    factory->recognizer->failEveryWindow = true;
    launch();
    app->hotkeyManager()->onRecordingStart();
    ASSERT_TRUE(app->recordingCoordinator()->isRecording());
    // The whole file: several windows of the recognizer.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return app->recorder()->capturedSampleCount() >= 10 * 16000; }, 10s));
    app->hotkeyManager()->onRecordingStop();
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return !app->transcriptionHistory()->allEntries().empty(); }, 10s));

    EXPECT_TRUE(logged("❌ Transcription failed: local 2: "));
    EXPECT_TRUE(logged(" window(s) could not be decoded and the others gave no text")) << "a dictation of several windows";
    EXPECT_FALSE(logged("No speech detected"));
    EXPECT_EQ(app->currentStatusText(), zeduv::L("status.transcriptionKept"));
    EXPECT_TRUE(board->pasted.empty());
    auto entry = app->transcriptionHistory()->allEntries()[0];
    EXPECT_EQ(entry.text, "");
    EXPECT_EQ(entry.transcriptionFailed, true);
    ASSERT_TRUE(app->transcriptionHistory()->audioURL(entry));

    factory->recognizer->failEveryWindow = false;
    // The strip is made of widgets.
    static int argc = 1;
    static char name[] = "test_zeduv_coordinator";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> qt;
    if (!QCoreApplication::instance()) qt = std::make_unique<QApplication>(argc, argv);
    zeduv::HistoryWindowController strip(*app->transcriptionHistory());
    zeduv::supplyHistoryWindow(strip, *app);
    strip.retryTranscription(entry);
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return logged("🔄 Retry succeeded"); }, 10s));
    entry = app->transcriptionHistory()->allEntries()[0];
    EXPECT_EQ(entry.transcriptionFailed, std::nullopt);
    EXPECT_EQ(entry.text.rfind("Ask not what your country can do for you.", 0), 0u) << entry.text;
}

// Quitting while the user dictates stops the recording and delivers it before the process
// ends; a transcription still running when the wait is over leaves its recording in the
// history, and its late result changes nothing.
TEST_F(AppTest, QuittingFinishesTheDictationInFlightOrKeepsItsRecording) {
    launch();
    app->hotkeyManager()->onRecordingStart();
    ASSERT_TRUE(app->recordingCoordinator()->isRecording());
    Dispatch::main().runFor(100ms);
    app->applicationWillTerminate();
    EXPECT_FALSE(app->recordingCoordinator()->isRecording());
    EXPECT_TRUE(logged("🎤 Quitting during a recording: it is stopped and transcribed first"));
    EXPECT_EQ(board->pasted, std::vector<std::string>{"Ask not what your country can do for you. "});
    ASSERT_EQ(app->transcriptionHistory()->allEntries().size(), 1u);
    EXPECT_FALSE(app->recordingCoordinator()->hasUnfinishedWork());

    factory->recognizer->hold = true;
    app->hotkeyManager()->onRecordingStart();
    Dispatch::main().runFor(100ms);
    app->hotkeyManager()->onRecordingStop();
    const auto start = std::chrono::steady_clock::now();
    app->applicationWillTerminate();
    EXPECT_GE(std::chrono::steady_clock::now() - start, App::quitDictationWait);
    EXPECT_TRUE(logged("⚠️ Quit before 1 dictation(s) were finished: they are in the history"));
    auto entries = app->transcriptionHistory()->allEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].transcriptionFailed, true);
    EXPECT_TRUE(app->transcriptionHistory()->audioURL(entries[0]));

    factory->recognizer->hold = false;
    Dispatch::main().runFor(300ms);
    EXPECT_EQ(app->transcriptionHistory()->allEntries().size(), 2u);
    EXPECT_EQ(board->pasted.size(), 1u);
}

// A settings file the store cannot use is set aside when it loads; the application tells of it
// with one alert naming where the old file was kept, and the next start, which reads the
// settings saved since, says nothing.
TEST(AppSettingsSetAside, OneAlertNamesTheKeptFileAndTheNextStartIsQuiet) {
    zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(std::filesystem::path(ZEDUV_BUNDLE_DIR)));
    zeduv::Localization::shared().clearCache();
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> plant;
    };
    const std::vector<Case> cases = {
        {"a folder at the settings path", [](const auto& file) { std::filesystem::create_directories(file); }},
        {"a file that is not JSON",
         [](const auto& file) {
             std::filesystem::create_directories(file.parent_path());
             std::ofstream(file) << "{\"selectedModel\": ";
         }},
        {"a file nested 100,000 levels deep",
         [](const auto& file) {
             std::filesystem::create_directories(file.parent_path());
             std::ofstream(file) << "{\"selectedModel\": " << std::string(100000, '[') << std::string(100000, ']') << "}";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome home;
        const auto folder = platform::core::Paths::configuration();
        c.plant(folder / "defaults.json");
        std::vector<App::Alert> alerts;
        // One start of the process: the settings are read from their file again.
        auto start = [&] {
            platform::core::Defaults::setStandard(nullptr);
            return std::make_unique<App>(keepingAlerts(alerts));
        };

        auto app = start();
        app->tellOfSetAsideSettings();
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "defaults.json") kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u) << "the unusable file is kept beside the settings";
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], (App::Alert{zeduv::L("alert.settingsSetAside.title"),
                                         zeduv::formatText(zeduv::L("alert.settingsSetAside.message"),
                                                           {kept[0].string()}),
                                         {zeduv::L("alert.ok")}}));
        app->tellOfSetAsideSettings();
        EXPECT_EQ(alerts.size(), 1u) << "told once";

        platform::core::Defaults::standard().setString("selectedModel", "tiny");
        app = start();
        app->tellOfSetAsideSettings();
        EXPECT_EQ(alerts.size(), 1u) << "not again at the next start";
        EXPECT_EQ(platform::core::Defaults::standard().string("selectedModel"), "tiny");
    }
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
}

// A data file that cannot be read is kept aside when its store opens; the user is told once
// of each, with where the old file went, and the next start says nothing.
TEST_F(AppTest, EachDamagedDataFileIsToldOnceNamingItsKeptCopy) {
    const auto folder = platform::core::Paths::applicationSupport();
    const std::vector<std::string> names = {"history.json", "vocabulary.json", "replacements.json", "styles.json"};
    std::filesystem::create_directories(folder);
    for (const auto& name : names) std::ofstream(folder / name) << "{\"damaged\": ";
    launch();
    Dispatch::main().runFor(100ms);
    ASSERT_EQ(alerts.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind(names[i] + ".unreadable-", 0) == 0) kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u);
        std::ifstream in(kept[0]);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"damaged\": ") << "kept as it was";
        EXPECT_EQ(alerts[i], (App::Alert{zeduv::L("alert.storeSetAside.title"),
                                         zeduv::formatText(zeduv::L("alert.storeSetAside.message"),
                                                           {names[i], kept[0].string()}),
                                         {zeduv::L("alert.ok")}}));
    }
    app.reset();
    alerts.clear();
    launch();
    Dispatch::main().runFor(100ms);
    EXPECT_TRUE(alerts.empty()) << "the next start is quiet";
}

// Data files the user's permissions keep Zeduv from reading are no damage: they stay as they
// are, are never written over (a change then fails), and the user is told once of each, with
// the file and the reason. In a folder Zeduv may read but not write, the first change that
// cannot be saved is told once per file.
TEST_F(AppTest, DataFilesThatMayNotBeReadOrSavedAreToldOnceAndLeftAsTheyAre) {
    namespace fs = std::filesystem;
    const auto folder = platform::core::Paths::applicationSupport();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"history.json", R"({"version": 2, "entries": [], "folders": []})"},
        {"vocabulary.json", R"(["Zeduv"])"},
        {"replacements.json", "[]"},
        {"styles.json", R"({"version": 1, "selectedStyleID": "builtin.none", "customStyles": []})"}};
    struct Case {
        const char* what;
        bool lockFolder;  // else each file is of mode 000
        const char* key;
        std::size_t toldAtLaunch;
    };
    for (const Case& c : {Case{"files of mode 000", false, "alert.storeUnreadable", files.size()},
                          Case{"a read-only folder", true, "alert.storeUnwritable", 0}}) {
        SCOPED_TRACE(c.what);
        fs::create_directories(folder);
        for (const auto& [name, text] : files) std::ofstream(folder / name) << text;
        fs::create_directories(folder / "audio");
        std::ofstream(folder / "audio" / "kept.wav") << "RIFF";
        for (const auto& [name, text] : files)
            if (!c.lockFolder) fs::permissions(folder / name, fs::perms::none);
        if (c.lockFolder) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        {
            testsupport::FileModesApply modes;
            launch();
            Dispatch::main().runFor(100ms);
            ASSERT_EQ(alerts.size(), c.toldAtLaunch);
            for (std::size_t i = 0; i < alerts.size(); ++i)
                EXPECT_EQ(alerts[i], (App::Alert{zeduv::L(std::string(c.key) + ".title"),
                                                 zeduv::formatText(zeduv::L(std::string(c.key) + ".message"),
                                                                   {(folder / files[i].first).string(),
                                                                    "Permission denied"}),
                                                 {zeduv::L("alert.ok")}}));
            alerts.clear();
            for (const char* word : {"Ostrava", "Brno"})
                EXPECT_FALSE(app->vocabulary()->add(word).isSaved()) << "a change that is not kept says so";
            Dispatch::main().runFor(100ms);
            if (c.lockFolder) {
                ASSERT_EQ(alerts.size(), 1u) << "the first failed save is told, once";
                EXPECT_EQ(alerts[0].title, zeduv::L("alert.storeUnwritable.title"));
                EXPECT_EQ(alerts[0].message, zeduv::formatText(zeduv::L("alert.storeUnwritable.message"),
                                                               {(folder / "vocabulary.json").string(),
                                                                "Permission denied"}));
            } else {
                EXPECT_TRUE(alerts.empty()) << "an unread file was told already";
            }
            app.reset();
            alerts.clear();
        }
        fs::permissions(folder, fs::perms::owner_all);
        for (const auto& [name, text] : files) {
            SCOPED_TRACE(name);
            fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write);
            std::ifstream in(folder / name);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << "left as it was";
        }
        if (!c.lockFolder) {
            EXPECT_TRUE(fs::exists(folder / "audio" / "kept.wav")) << "the recordings of an unread history stay";
        }
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".unreadable-"), std::string::npos)
                << "nothing called damaged: " << entry.path();
        fs::remove_all(folder);
    }
}

// A settings file the user's permissions keep Zeduv from reading, or a settings folder it may
// not write to, is no damage: the file is left as it is and the user is told once which file
// and why. (The test gives up root's override of file modes while the store works.)
TEST(AppSettingsAccess, SettingsThatMayNotBeReadOrSavedAreToldOnceAndLeftAsTheyAre) {
    namespace fs = std::filesystem;
    Dispatch::main().adoptCurrentThread();
    zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(fs::path(ZEDUV_BUNDLE_DIR)));
    zeduv::Localization::shared().clearCache();
    struct Case {
        const char* what;
        bool lockFolder;  // else the file
        const char* key;
    };
    for (const Case& c : {Case{"mode 000 settings", false, "alert.settingsUnreadable"},
                          Case{"a read-only settings folder", true, "alert.settingsUnwritable"}}) {
        SCOPED_TRACE(c.what);
        testsupport::TempHome home;
        const auto folder = platform::core::Paths::configuration();
        const auto file = folder / "defaults.json";
        fs::create_directories(folder);
        std::ofstream(file) << "{\"selectedModel\": \"tiny\"}";
        fs::permissions(c.lockFolder ? folder : file, c.lockFolder ? fs::perms::owner_read | fs::perms::owner_exec
                                                                    : fs::perms::none);
        std::vector<App::Alert> alerts;
        {
            testsupport::FileModesApply modes;
            platform::core::Defaults::setStandard(nullptr);
            App app(keepingAlerts(alerts));
            app.tellOfSetAsideSettings();  // at launch
            platform::core::Defaults::standard().setString("selectedModel", "small");
            platform::core::Defaults::standard().setString("selectedModel", "medium");
            Dispatch::main().runFor(50ms);
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], (App::Alert{zeduv::L(std::string(c.key) + ".title"),
                                             zeduv::formatText(zeduv::L(std::string(c.key) + ".message"),
                                                               {file.string(), "Permission denied"}),
                                             {zeduv::L("alert.ok")}}));
        }
        fs::permissions(folder, fs::perms::owner_all);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"selectedModel\": \"tiny\"}");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "nothing set aside";
    }
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
}

TEST(AppText, StatusTextsOfTheLocalService) {
    zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(std::filesystem::path(ZEDUV_BUNDLE_DIR)));
    zeduv::Localization::shared().clearCache();
    const std::string thirty(30, 'e');
    struct Case {
        ServiceState state;
        std::string text;
    };
    const std::vector<Case> cases = {
        {ServiceState::loading("base"), "Loading Base…"},
        {ServiceState::loading("base", 0.999), "Downloading Base: 99%"},
        {ServiceState::loading("custom-v2", 0.5), "Downloading custom-v2: 50%"},
        {ServiceState::error(thirty), "Error: " + thirty},
        {ServiceState::error(thirty + " and on"), "Error: " + thirty + " and on"},
        {ServiceState::error("ééééééééééééééééééééééééééééééé"), "Error: ééééééééééééééééééééééééééééééé"},
        {ServiceState::idle(), "Initializing…"},
        {ServiceState::ready(), "Ready"},
    };
    for (const auto& c : cases) EXPECT_EQ(App::statusText(c.state), c.text) << c.state.description();
}

TEST(AppText, ConnectionFailuresGetTheNetworkMessage) {
    const std::string network = zeduv::L("alert.networkError.message");
    EXPECT_EQ(App::friendlyMessage("The request timed out."), network);
    EXPECT_EQ(App::friendlyMessage("downloadError: 503"), network);
    EXPECT_EQ(App::friendlyMessage("Couldn't resolve host name"), network);
    EXPECT_EQ(App::friendlyMessage("The Request Timed Out."), "The Request Timed Out.");
    EXPECT_EQ(App::friendlyMessage("Model file not found at /x"), "Model file not found at /x");
}
