/*
 * Builds the dictation services once launched and wires the hot keys, the menu, the settings
 * window, the model loads, device changes, cloud errors and storage problems into them. Deferred
 * callbacks hold weak copies of self_, which the destructor resets first, so a callback that
 * arrives late does nothing. Launch queues the set-up on the main queue. setupServices then makes
 * the services, wires their callbacks and starts the initial model load, with retries that back
 * off. The Environment's hooks, when set, replace the real alerts, permission checks, languages
 * and test microphone.
 */
#include "Zeduv/App/App.h"

#include "Zeduv/App/AlertBox.h"
#include "Zeduv/Settings/SettingsWindow.h"

#include "Zeduv/Foundation/AccessibilitySettings.h"
#include "Zeduv/Styles/StylesWindowOpener.h"
#include "Zeduv/Foundation/AppVersion.h"
#include "Zeduv/Dictation/EscapeKeyMonitor.h"
#include "Zeduv/Dictation/FocusedFieldReader.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Dictation/ModifierKey.h"
#include "Zeduv/Onboarding/PasteAccessibilityAlert.h"
#include "Zeduv/Dictation/RouterTranscription.h"
#include "Zeduv/Engines/SpeechGate.h"
#include "Zeduv/Dictation/TemporaryPaste.h"
#include "Zeduv/Engines/TranscriptionServiceSource.h"
#include "kit/ChunkPlanner.h"
#include "kit/CloudTransport.h"
#include "kit/ConfidenceThresholds.h"
#include "kit/TimingLog.h"
#include "kit/TranscriptionLanguageStore.h"
#include "Zeduv/Lexicon/SystemLanguageProbe.h"
#include "platform/audio/FileCaptureSource.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "Zeduv/Foundation/AppVersion.h"
#include "Zeduv/Menu/AppMenu.h"
#include "Zeduv/Menu/ChromaStatusMenuWindow.h"
#include "Zeduv/Models/CloudKeyAlert.h"
#include "Zeduv/Models/ModelSettingsViewController.h"
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include "Zeduv/Web/PulseService.h"
#include "Zeduv/Menu/StatusTray.h"
#include "Zeduv/App/HistoryWindowWiring.h"
#include "Zeduv/Web/UpdaterManager.h"
#include "Zeduv/Settings/SettingsDelegate.h"
#include "Zeduv/Overlay/QuickAccessOverlay.h"
#include "Zeduv/Overlay/QuickAccessWiring.h"
#include "Zeduv/App/QuickAccessAppWiring.h"
#include "Zeduv/Onboarding/OnboardingWindowController.h"
#include "platform/desktop/Permissions.h"

#include <QLabel>

#include <charconv>
#include <cstdlib>

namespace zeduv {

namespace Log = platform::core::Log;
namespace Emoji = platform::core::Emoji;
namespace Dispatch = platform::core::Dispatch;
using platform::core::CancellationToken;
using platform::core::Defaults;

namespace {

// The Defaults key that holds the marker of the last cloud key alert shown; runCloudKeyAlert
// compares against it so the same key and reason are not shown twice.
constexpr const char* cloudKeyAlertShownForKey = "cloudKeyAlertShownFor";
// Handed to the router as its cloud length limit, 600 seconds.
constexpr double cloudLengthLimitSeconds = 600;
// Handed to the router as the local head start, 1.5 seconds.
constexpr double localHeadStartSeconds = 1.5;

// Uses to_chars, so the decimal point does not depend on the locale; 3.26 gives "3.3", and a
// conversion error gives "?".
std::string oneDecimal(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(buffer, end) : "?";
}

// Built once by the immediately called lambda: 39 copies of the box-drawing character, used above
// and below the log banners.
const std::string& rule() {
    static const std::string line = [] {
        std::string s;
        for (int i = 0; i < 39; ++i) s += "═";
        return s;
    }();
    return line;
}

}  // namespace

// An empty ZEDUV_TEST_MICROPHONE_FILE counts as unset. ZEDUV_ONBOARDING forces onboarding whenever
// it is defined, even empty. The cloud key alert here always shows the panel.
App::Environment App::Environment::fromProcess() {
    Environment environment;
    if (const char* file = std::getenv("ZEDUV_TEST_MICROPHONE_FILE"); file && *file)
        environment.microphoneFile = std::filesystem::path(file);
    environment.presentCloudKeyAlert = [](kit::CloudKeyAlertReason reason) { CloudKeyAlert::presentPanel(reason); };
    environment.forceOnboarding = std::getenv("ZEDUV_ONBOARDING") != nullptr;
    return environment;
}

App::App(QObject* parent) : App(Environment::fromProcess(), parent) {}

// vadBox_ takes the environment's loader when set, else the bundled model loader. self_ holds this
// pointer so that callbacks can check through weak copies that the App still exists.
App::App(Environment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      groqKeyStore_(std::make_shared<GroqKeyStore>(environment_.keychainService)),
      vadBox_(std::make_shared<VADBox>(environment_.vadLoader ? environment_.vadLoader : VADBox::bundledModelLoader())),
      self_(std::make_shared<App*>(this)) {
    // A settings save that meets the file's permissions is told when it happens.
    std::weak_ptr<App*> weak = self_;
    // The handler only posts to the main queue. The weak copy makes a report that comes after
    // destruction do nothing.
    Defaults::standard().setOnAccessProblem([weak] {
        Dispatch::main().async([weak] {
            if (auto self = weak.lock()) (*self)->tellOfSetAsideSettings();
        });
    });
}

// Resetting self_ first makes every queued block holding a weak copy find it expired. The pending
// retry is cancelled before it can fire.
App::~App() {
    self_.reset();
    if (pendingModelRetry_) pendingModelRetry_->cancel();
    if (hotkeyManager_) hotkeyManager_->cleanup();
    // The detector may still be loading on its own thread: it must not outlive the
    // application, which may be the last thing before the process ends.
    if (vadBox_) vadBox_->value();
}

// An application-wide question with no owner window; returns the chosen button index.
int App::runAlert(const Alert& alert) { return askAlert(alert, nullptr); }

// The environment's runAlert, when set, replaces the message box and ignores the window the alert
// concerns.
int App::askAlert(const Alert& alert, QWidget* concerns) {
    return environment_.runAlert ? environment_.runAlert(alert) : AlertBox::ask(alert, concerns);
}

// With the environment's runAlert a notice goes to that hook too, and its answer is dropped;
// otherwise the box shows without blocking.
void App::noticeAlert(const Alert& alert, QWidget* concerns) {
    if (environment_.runAlert)
        environment_.runAlert(alert);
    else
        AlertBox::notify(alert, concerns);
}

// Null when there is no controller or its window is hidden, so alerts then become
// application-wide.
QWidget* App::visibleSettingsWindow() const {
    QWidget* window = settingsWindowController_ ? settingsWindowController_->window() : nullptr;
    return window && window->isVisible() ? window : nullptr;
}

// Without a hook the microphone counts as authorized.
bool App::microphoneAuthorized() const {
    return environment_.microphoneAuthorized ? environment_.microphoneAuthorized() : true;
}

bool App::accessibilityTrusted() const {
    // Dictation needs synthetic key strokes for the paste; without the accessibility bus the
    // caret context is simply unknown.
    return environment_.accessibilityTrusted ? environment_.accessibilityTrusted()
                                             : platform::desktop::Permissions::canPostKeys();
}

// The environment's store when set, else the shared one; the reference outlives the call in both
// cases.
kit::TranscriptionLanguageStore& App::languages() const {
    return environment_.languages ? *environment_.languages : kit::TranscriptionLanguageStore::shared();
}

std::string App::modelDisplayName(const std::string& name) const { return TranscriptionServiceSource::displayName(name); }

// ---- Launch and termination ----

void App::toggleStatusMenu() {
    // Before setupServices there is no menu, so an earlier click is ignored.
    if (!appMenu_) return;
    if (!statusMenuWindow_) {  // made at the first click: a process without a tray never needs it
        statusMenuWindow_ = std::make_unique<ChromaStatusMenuWindow>();
        statusMenuWindow_->setCallbacks(appMenu_->panelCallbacks());
    }
    // The tray's anchor when a tray exists, else a 1×1 rectangle at the cursor.
    const QRect anchor = statusTray_ ? statusTray_->anchor() : QRect(QCursor::pos(), QSize(1, 1));
    // The context is built by the lambda at toggle time, so the panel shows the state of the
    // moment it opens.
    statusMenuWindow_->toggle(anchor, [this] { return appMenu_->buildContext(); });
}

// Fonts come first, and the tray is made only once. The set-up is posted, so it runs from the
// event loop after this call returns; the settings report follows it in the same block.
void App::applicationDidFinishLaunching() {
    VLFont::registerFonts();  // before any window shows display text
    if (!statusTray_) statusTray_ = std::make_unique<StatusTray>();
    std::weak_ptr<App*> weak = self_;
    Dispatch::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        (*self)->setupServicesOrOnboard();
        (*self)->tellOfSetAsideSettings();
    });
}

// One alert for a settings file set aside, then one alert per access problem, drained until
// takeAccessProblem gives none. The access-problem handler calls this again, so later problems are
// told as well.
void App::tellOfSetAsideSettings() {
    auto& settings = platform::core::Defaults::standard();
    if (auto aside = settings.takeSetAside()) {
        // Shows where the unreadable file was kept, or its own path when no copy was kept.
        const std::string kept = aside->keptAs ? aside->keptAs->string() : aside->file.string();
        runAlert({L("alert.settingsSetAside.title"), formatText(L("alert.settingsSetAside.message"), {kept}),
                  {L("alert.ok")}});
    }
    while (auto problem = settings.takeAccessProblem()) {
        const bool unreadable = problem->kind == Defaults::AccessProblem::Kind::unreadable;
        const std::string key = unreadable ? "alert.settingsUnreadable" : "alert.settingsUnwritable";
        runAlert({L(key + ".title"), formatText(L(key + ".message"), {problem->file.string(), problem->reason}),
                  {L("alert.ok")}});
    }
}

// Dereferences all four stores without checks, so it may only run after setupServices has made
// them; it is queued from there. A store with nothing kept aside gets no alert.
void App::tellOfSetAsideStores() {
    const std::vector<std::pair<std::filesystem::path, std::optional<std::filesystem::path>>> stores = {
        {transcriptionHistory_->fileURL(), transcriptionHistory_->unreadableFileKeptAt()},
        {vocabulary_->fileURL(), vocabulary_->unreadableFileKeptAt()},
        {replacements_->fileURL(), replacements_->unreadableFileKeptAt()},
        {aiStylesService_->fileURL(), aiStylesService_->unreadableFileKeptAt()},
    };
    for (const auto& [file, kept] : stores) {
        if (!kept) continue;
        runAlert({L("alert.storeSetAside.title"),
                  formatText(L("alert.storeSetAside.message"), {file.filename().string(), kept->string()}),
                  {L("alert.ok")}});
    }
    // The access problems of the stores come after the set-aside alerts.
    tellOfStoreAccessProblems();
}

// Skips stores not yet made, so before setupServices the list is empty.
std::vector<platform::core::StoreAccess*> App::storeAccesses() const {
    std::vector<platform::core::StoreAccess*> accesses;
    if (transcriptionHistory_) accesses.push_back(&transcriptionHistory_->access());
    if (vocabulary_) accesses.push_back(&vocabulary_->access());
    if (replacements_) accesses.push_back(&replacements_->access());
    if (aiStylesService_) accesses.push_back(&aiStylesService_->access());
    return accesses;
}

// Each store's problems are drained one alert at a time until take gives none.
void App::tellOfStoreAccessProblems() {
    for (auto* access : storeAccesses()) {
        while (auto problem = access->take()) {
            const bool unreadable = problem->kind == platform::core::AccessProblem::Kind::unreadable;
            const std::string key = unreadable ? "alert.storeUnreadable" : "alert.storeUnwritable";
            runAlert({L(key + ".title"), formatText(L(key + ".message"), {problem->file.string(), problem->reason}),
                      {L("alert.ok")}});
        }
    }
}

// The order matters: no new recording, then finishing the ones in flight, then restoring other
// audio, then flushing the timing log.
void App::applicationWillTerminate() {
    // No new recording starts from here on.
    if (hotkeyManager_) hotkeyManager_->cleanup();
    // This runs before the ducked audio is restored, so a dictation being finished still records
    // with other audio lowered.
    finishDictationsBeforeQuit();
    // Other audio comes back even when the process ends in the middle of a recording.
    if (audioDucker_) audioDucker_->restoreImmediately();
    // Let a timing record of the last dictation reach its file.
    kit::TimingLog::shared().waitUntilIdle();
}

// ---- Service set-up ----

void App::setupServices() {
    // A second call does nothing, so the services and callbacks are made at most once.
    if (isSetUp()) return;
    std::weak_ptr<App*> weak = self_;
    // Wraps an action so it receives the App only while the App exists; after that the call is
    // dropped and returns nothing.
    auto withApp = [weak](auto&& action) {
        return [weak, action](auto&&... args) {
            if (auto self = weak.lock()) action(**self, std::forward<decltype(args)>(args)...);
        };
    };
    // Like withApp, but for callbacks that return a value: `otherwise` is returned once the App is
    // gone.
    auto withAppResult = [weak](auto&& action, auto otherwise) {
        return [weak, action, otherwise]() {
            auto self = weak.lock();
            return self ? action(**self) : otherwise;
        };
    };

    Log::line("");
    Log::line(rule());
    Log::line("  🎙️  Zeduv - Voice to Text");
    Log::line(rule());
    Log::line("");

    // The transcription service is kept when one is already present; only a missing one is created
    // here.
    transcriptionHistory_ = std::make_shared<kit::TranscriptionHistory>();
    if (!transcriptionService_) transcriptionService_ = TranscriptionService::create(vadBox_, environment_.localService);
    vocabulary_ = std::make_shared<Vocabulary>();
    replacements_ = std::make_shared<Replacements>();
    // The rules are read anew on each call through a weak pointer, and once the replacements are
    // gone the list is empty.
    transcriptPostProcessor_ = std::make_shared<kit::TranscriptPostProcessor>(
        [replacements = std::weak_ptr<Replacements>(replacements_)] {
            auto r = replacements.lock();
            return r ? r->rules() : std::vector<kit::ReplacementRule>{};
        });
    // A raw pointer; vocabulary_ is owned by the App and lives as long as the service's use of it
    // here.
    transcriptionService_->setVocabulary(vocabulary_.get());
    quickAccess_ = std::make_unique<QuickAccessOverlay>();

    // With a test microphone file, capture reads that file, fast or at real-time pace, instead of
    // a device.
    if (environment_.microphoneFile) {
        auto file = *environment_.microphoneFile;
        auto pacing = environment_.fastMicrophoneFile ? platform::audio::FileCaptureSource::Pacing::fast
                                                      : platform::audio::FileCaptureSource::Pacing::realTime;
        // Each call opens the file anew. An unreadable file is logged and replaced by a source
        // with no samples, so recording goes on with no audio.
        recorder_ = std::make_shared<AudioRecorder>([file, pacing]() -> std::unique_ptr<platform::audio::CaptureSource> {
            auto source = platform::audio::FileCaptureSource::open(file, pacing);
            if (source) return std::move(*source);
            Log::event(Emoji::warning, "The test microphone file cannot be read: " + file.string());
            return std::make_unique<platform::audio::FileCaptureSource>(platform::audio::PcmAudio{});
        });
    } else {
        recorder_ = std::make_shared<AudioRecorder>();
    }
    textInserter_ = std::make_shared<TextInserter>();
    audioDucker_ = std::make_shared<AudioDucker>();
    aiStylesService_ = std::make_shared<AIStylesService>();
    audioDeviceManager_ = std::make_shared<AudioDeviceManager>();
    // The device list is filled before the listener is installed, so the first change is compared
    // against a known list.
    audioDeviceManager_->refreshDevices();
    audioDeviceManager_->installDeviceListener();

    // Every cloud call reads the key anew, so a key stored or deleted applies at once.
    auto keyReader = [store = groqKeyStore_] { return store->key(); };
    // The formatting and cloud transcription engines share one key reader and the shared
    // transport.
    formattingEngine_ = std::make_shared<GroqFormattingEngine>(keyReader, kit::CloudTransport::shared());
    formattingService_ = std::make_shared<FormattingService>(*aiStylesService_, formattingEngine_, vocabulary_.get());
    localEngine_ = std::make_shared<LocalTranscriptionEngine>(transcriptionService_);
    // A transcript the local engine reports as incomplete is marked here, and
    // coordinator.isIncompleteTranscript takes the mark later.
    localEngine_->setOnIncompleteTranscript(
        [marks = incompleteTranscripts_](const LocalTranscript& transcript) { marks->mark(transcript.text); });
    dictationProbe_ = std::make_shared<kit::DictationProbe>();
    // Availability learns whether a key exists and its masked form from the store on each query,
    // and keeps its state in the standard defaults.
    cloudAvailability_ = std::make_shared<CloudAvailability>([store = groqKeyStore_] { return store->hasKey(); },
                                                             [store = groqKeyStore_] { return store->masked(); },
                                                             Defaults::standard());
    // The outcome callback runs on the uploading thread, so it posts to the main queue before
    // cloudOutcome touches App state.
    cloudEngine_ = std::make_shared<GroqTranscriptionEngine>(
        keyReader, kit::CloudTransport::shared(), transcriptionService_->hallucinationFilter(),
        kit::ConfidenceThresholds::cloud, [weak](std::optional<kit::CloudTranscriptionError> error) {
            // Called on the uploading thread.
            Dispatch::main().async([weak, error] {
                if (auto self = weak.lock()) (*self)->cloudOutcome(error);
            });
        });
    // The gate reports each voice-detection time in milliseconds to the dictation probe.
    auto speechGate = makeSpeechGate(vadBox_, [probe = dictationProbe_](double ms) { probe->noteVAD(ms); });
    // The router gets the cloud and local engines, the speech gate, the 600 s limit, the
    // coordinator's sample rate and the 1.5 s local head start.
    transcriptionRouter_ = std::make_shared<const kit::TranscriptionRouter>(
        cloudEngine_, localEngine_, speechGate, cloudLengthLimitSeconds, RecordingCoordinator::sampleRate,
        localHeadStartSeconds);
    // Chunked transcription uses only the cloud engine, with chunks planned from the chunk-length
    // setting at the coordinator's sample rate.
    chunkedTranscriber_ = std::make_shared<ChunkedTranscriber>(
        cloudEngine_, kit::ChunkPlanner{RecordingCoordinator::chunkSecondsSetting(), RecordingCoordinator::sampleRate},
        makePauseProbabilities(vadBox_), speechGate);
    hotkeyManager_ = std::make_shared<HotkeyManager>();

    // The status menu's controller and the update check.
    appMenu_ = std::make_unique<AppMenu>(statusTray_ ? &statusTray_->iconManager() : nullptr);
    appMenu_->onQuit = [] { QCoreApplication::quit(); };
    appMenu_->aiStylesService = aiStylesService_;
    // Built once with the styles service, then rebuilt below once the update and key hooks are
    // set.
    appMenu_->rebuildMenu();
    UpdaterManager::Environment updaterEnvironment;
    // An update alert after the App is gone answers 0, the first button.
    updaterEnvironment.runAlert = [weak](const Alert& alert) {
        auto self = weak.lock();
        return self ? (*self)->runAlert(alert) : 0;
    };
    updaterManager_ = std::make_unique<UpdaterManager>(nullptr, std::move(updaterEnvironment));
    // A raw pointer to the updater, which the App owns.
    appMenu_->onCheckForUpdates = [updater = updaterManager_.get()] { updater->checkForUpdates(); };
    appMenu_->hasKey = [store = groqKeyStore_] { return store->hasKey(); };
    appMenu_->rebuildMenu();
    if (statusTray_)
        statusTray_->onLeftClick = [weak] {
            if (auto self = weak.lock()) (*self)->toggleStatusMenu();
        };

    // The settings window over the services, opened from the menu (Zeduv/Settings/SettingsDelegate.h).
    SettingsServices settings{transcriptionService_, audioDucker_, audioDeviceManager_, hotkeyManager_, vocabulary_,
                              replacements_, transcriptionHistory_, aiStylesService_};
    // Settings callbacks go through withApp, so a click after the App is gone does nothing.
    settings.onModelSelect = withApp([](App& app, const std::string& name) { app.handleModelSelect(name); });
    settings.onModelDelete = withApp([](App& app, const std::string& name) { app.handleModelDelete(name); });
    settings.onModelCancel = withApp([](App& app, const std::string& name) { app.handleModelCancel(name); });
    settings.onAppLanguageChanged = withApp([](App& app) { app.interfaceLanguageChanged(); });
    // Gives a null pointer once the App is gone.
    settings.cloudAvailabilityRef = withAppResult([](App& app) { return app.cloudAvailability_; }, std::shared_ptr<CloudAvailability>());
    // A pane alert after the App is gone answers the last button index: 2 with three buttons, and
    // -1 with none.
    settingsWindowController_ = SettingsDelegate::makeController(std::move(settings), appMenu_.get(), [weak](const PaneAlert& alert) {
        auto self = weak.lock();
        return self ? (*self)->runAlert(alert) : static_cast<int>(alert.buttons.size()) - 1;
    });

    // Shared by the coordinator and the router callback for the local model's label.
    auto localSource = std::make_shared<TranscriptionServiceSource>(transcriptionService_);
    RecordingCoordinator::Desktop desktop;
    desktop.caretPlan = [] { return FocusedFieldReader::plan(); };
    // Warmed up once here, before the first caret plan is asked for.
    FocusedFieldReader::warmUp();
    desktop.watchEscape = [](RecordingCoordinator::Action onEscape) -> std::shared_ptr<void> {
        return EscapeKeyMonitor::start(std::move(onEscape));
    };
    recordingCoordinator_ = RecordingCoordinator::create(recorder_, localSource, transcriptionHistory_, textInserter_,
                                                         quickAccess_->dictationOverlay(), audioDucker_, desktop);
    auto& coordinator = *recordingCoordinator_;
    // The text is kept for later refreshes and mirrored into the menu.
    coordinator.onStatusChange = withApp([](App& app, const std::string& text) {
        app.statusText_ = text;
        if (app.appMenu_) app.appMenu_->updateStatusText(text);
    });
    // The icon and the hot-key manager follow the recording state.
    coordinator.onRecordingStateChange = withApp([](App& app, bool recording) {
        if (app.appMenu_) app.appMenu_->updateStatusIcon(recording, false, std::nullopt);
        if (app.hotkeyManager_) app.hotkeyManager_->setRecordingState(recording);
        // A device change during the recording: rebuild once its samples have been taken.
        if (!recording && app.captureRebuildPending_) {
            std::weak_ptr<App*> weakApp = app.self_;
            // Posted rather than done at once. The block checks again that a rebuild is still
            // pending and that no new recording has started before it runs.
            Dispatch::main().async([weakApp] {
                auto self = weakApp.lock();
                if (self && (*self)->captureRebuildPending_ && !(*self)->recordingCoordinator_->isRecording())
                    (*self)->rebuildCaptureEngine();
            });
        }
    });
    // Escape during a recording stops it and transcribes, as the stop key does.
    coordinator.onEscapeDuringRecording = withApp([](App& app) { app.stopRecording(); });
    // A dictation meeting an unloaded model starts a new load attempt unless one is running.
    coordinator.onModelNotReady = withApp([](App& app) { app.retryModelLoad(); });
    coordinator.formattingService = formattingService_;
    coordinator.stylesService = aiStylesService_;
    coordinator.formattingHasFullAccess = [store = groqKeyStore_] { return store->hasKey(); };
    coordinator.cloudAvailability = cloudAvailability_;
    coordinator.vocabulary = vocabulary_;
    coordinator.postProcessor = transcriptPostProcessor_;
    std::weak_ptr<CloudAvailability> availability = cloudAvailability_;
    // The router transcribes; cloud is chosen only while availability exists and reports cloud
    // active, and the local model label is read at call time.
    coordinator.transcribe = makeRouterTranscribe(
        transcriptionRouter_,
        [availability] {
            auto a = availability.lock();
            return a && a->isCloudActive();
        },
        [localSource] { return localSource->modelLabel(); });
    // take consumes the mark, so a text is reported incomplete once per mark.
    coordinator.isIncompleteTranscript = [marks = incompleteTranscripts_](const std::string& text) {
        return marks->take(text);
    };
    // Outcomes are dropped once availability is gone.
    coordinator.onEngineOutcome = [availability](const kit::EngineAttribution& attribution) {
        if (auto a = availability.lock()) a->recordOutcome(attribution);
    };

    // The usage ping: counted at every dictation, sent now and every two hours (only when an
    // endpoint is configured).
    pulseService_ = std::make_unique<PulseService>(nullptr, AppVersion::shortVersion());
    // The settings window gets a raw pointer to the pulse service, which the App owns.
    if (settingsWindowController_) settingsWindowController_->services.pulseService = pulseService_.get();
    coordinator.onDictationCounted = [pulse = pulseService_.get()](bool cloud, bool styled) {
        pulse->countDictation(cloud, styled);
    };
    // Sent once now, then on the timer.
    pulseService_->sendIfDue();
    // 7200 seconds, two hours.
    pulseTimer_.setInterval(std::chrono::seconds(7200));
    // Connected with this App as the context, so Qt removes the connection when the App is
    // destroyed.
    QObject::connect(&pulseTimer_, &QTimer::timeout, this, [pulse = pulseService_.get()] { pulse->sendIfDue(); });
    pulseTimer_.start();

    coordinator.dictationProbe = dictationProbe_;
    coordinator.chunker = chunkedTranscriber_;
    coordinator.isCloudEngineActive = [availability] {
        auto a = availability.lock();
        return a && a->isCloudActive();
    };
    // Lets the coordinator warm the cloud session ahead of an upload.
    coordinator.warmCloudSession = [engine = cloudEngine_] { engine->warmSession(); };
    // Gives "" once the App is gone.
    coordinator.currentLanguage = withAppResult([](App& app) { return app.languages().selectedLanguage(); }, std::string());

    // These are static hooks, set for the whole process rather than per App.
    TemporaryPaste::onAccessibilityBlocked = [] { PasteAccessibilityAlert::showIfNeeded(); };
    // "Open Settings" where the desktop has an accessibility panel; elsewhere no such button.
    if (auto panel = AccessibilitySettings::command())
        PasteAccessibilityAlert::onOpenSettings = [panel = *panel] { AccessibilitySettings::open(panel); };
    else
        PasteAccessibilityAlert::onOpenSettings = nullptr;
    // Clearing the flag lets the next blocked paste warn again.
    TemporaryPaste::onAccessibilityRestored = [] { PasteAccessibilityAlert::warned = false; };

    // Push-to-talk and hands-free differ only at start; both stop keys stop and transcribe.
    hotkeyManager_->onRecordingStart = withApp([](App& app) { app.startRecording(false); });
    hotkeyManager_->onRecordingStop = withApp([](App& app) { app.stopRecording(); });
    hotkeyManager_->onHandsFreeStart = withApp([](App& app) { app.startRecording(true); });
    hotkeyManager_->onHandsFreeStop = withApp([](App& app) { app.stopRecording(); });
    hotkeyManager_->onRecordingDiscard = withApp([](App& app) {
        if (app.recordingCoordinator_) app.recordingCoordinator_->discardRecording();
    });

    // Up to five suggested language codes come from the environment's hook when set, else from the
    // system probe.
    const std::size_t suggestionLimit = 5;
    languages().migrateAwayFromAuto(environment_.languageSuggestions
                                        ? environment_.languageSuggestions(suggestionLimit)
                                        : SystemLanguageProbe::suggestedCodes(suggestionLimit));
    languages().migrateOrphanActive();

    wireHistoryWindow(*this);
    wireQuickAccess(*this);  // the language and style hot keys, before they are installed
    // Installed only now, after the quick-access keys were wired above.
    hotkeyManager_->setup();
    // The selected device is set before the engine is prepared. The engine is prepared here only
    // when the microphone is authorized.
    recorder_->setInputDeviceID(audioDeviceManager_->selectedDeviceID());
    if (microphoneAuthorized()) (void)recorder_->preparedEngine();
    audioDeviceManager_->onDevicesChanged = withApp([](App& app) { app.devicesChanged(); });
    // State changes reach handleServiceStateChange only while the App exists.
    transcriptionService_->setOnStateChange(
        withApp([](App& app, const ServiceState& state) { app.handleServiceStateChange(state); }));
    // Style alerts after the App is gone answer 0.
    stylesWindowOpener_ = std::make_unique<StylesWindowOpener>(aiStylesService_, cloudAvailability_, [weak](const Alert& alert) {
        auto self = weak.lock();
        return self ? (*self)->runAlert(alert) : 0;
    });
    // "Get key" in the styles window opens the model section of settings, when there is a settings
    // controller.
    if (auto* settings = settingsWindowController_.get())
        stylesWindowOpener_->onGetKey = [settings] { settings->showSettings(SettingsSection::model); };
    recordingCoordinator_->showPromptTooLongAlert = StylesWindowOpener::showPromptTooLongAlert;
    // The load starts before the orb is set up, so the orb sees whether a recognizer is ready and
    // no load is running.
    loadInitialModel();
    quickAccess_->setupOrb(transcriptionService_->hasRecognizer() && !transcriptionService_->state().isLoading());

    // A save that meets a data file's permissions is told when it happens.
    for (auto* access : storeAccesses())
        access->setOnProblem([weak] {
            // Posted, so the report reaches the main thread and is dropped once the App is gone.
            Dispatch::main().async([weak] {
                if (auto self = weak.lock()) (*self)->tellOfStoreAccessProblems();
            });
        });
    // The files that could not be read, once the set-up is done.
    Dispatch::main().async([weak] {
        // Queued after the set-up; by then all four stores tellOfSetAsideStores reads exist.
        if (auto self = weak.lock()) (*self)->tellOfSetAsideStores();
    });
}

// The model is the saved selection, else the default. If a load is already running, or the loaded
// model is that one, only the status is refreshed and no new load starts.
void App::loadInitialModel() {
    auto& defaults = Defaults::standard();
    std::string name = defaults.string(TranscriptionService::selectedModelKey).value_or(TranscriptionService::defaultModel);
    auto& service = *transcriptionService_;
    if (service.state().isLoading() || (service.hasRecognizer() && service.currentModel() == name)) {
        handleServiceStateChange(service.state());
        return;
    }
    // Registered as the service's loading task, so handleModelCancel can cancel this load.
    CancellationToken token;
    service.setLoadingTask(token);
    auto started = std::chrono::steady_clock::now();
    std::weak_ptr<App*> weak = self_;
    service.initialize(
        name,
        [weak, name, started](const TranscriptionService::LoadResult& result) {
            auto self = weak.lock();
            if (!self) return;
            App& app = **self;
            // Success resets the retry delay to zero, so the next failure is again the first and
            // shows an alert.
            if (result) {
                double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                // Names the push-to-talk key from the hot-key manager's selected modifier code, or
                // from nothing when there is no manager.
                const std::string key = KeyNames::pushToTalk(
                    app.hotkeyManager_ ? std::optional<std::int64_t>(app.hotkeyManager_->selectedModifierKeyCode) : std::nullopt);
                Log::line("");
                Log::line(rule());
                Log::line("  ✅ Ready! (loaded in " + oneDecimal(seconds) + "s)");
                Log::line("  🌐 Press " + key + " to record");
                Log::line("  🤖 Model: " + app.modelDisplayName(app.transcriptionService_->currentModel()));
                Log::line("  🌍 Language: " + app.languages().selectedLanguage());
                Log::line(rule());
                Log::line("");
                app.nextModelRetryDelay_ = std::chrono::milliseconds(0);
            } else if (result.error().isCancelled()) {
                Log::line("⏹ Initial model load cancelled by user");
            } else {
                Log::event(Emoji::failure, "Failed to initialize: " + result.error().localizedDescription());
                // Told once; the tries that follow on their own only log.
                const bool firstFailure = app.nextModelRetryDelay_.count() == 0;
                app.scheduleModelRetry();
                if (firstFailure) app.showInitializationErrorAlert(name, result.error());
            }
        },
        token);
}

// Clears the backoff when a recognizer exists. It starts a load only when none is running and no
// recognizer exists, so a retry after a manual switch does nothing.
void App::retryModelLoad() {
    if (!transcriptionService_) return;
    const auto& service = *transcriptionService_;
    if (service.hasRecognizer()) nextModelRetryDelay_ = std::chrono::milliseconds(0);  // another load worked
    if (service.state().isLoading() || service.hasRecognizer()) return;
    Log::event(Emoji::download, "Trying the model again");
    loadInitialModel();
}

// Cancels any earlier pending retry so only one is queued. The delay starts at the environment's
// value and then doubles up to maxModelRetryDelay; with a 5 s start: 5, 10, 20 and so on.
void App::scheduleModelRetry() {
    if (pendingModelRetry_) pendingModelRetry_->cancel();
    nextModelRetryDelay_ = nextModelRetryDelay_.count() == 0
                               ? environment_.modelRetryDelay
                               : std::min(nextModelRetryDelay_ * 2, maxModelRetryDelay);
    CancellationToken token;
    pendingModelRetry_ = token;
    std::weak_ptr<App*> weak = self_;
    // The token lets the destructor and the next schedule cancel this retry.
    Dispatch::main().asyncAfter(
        nextModelRetryDelay_,
        [weak] {
            if (auto self = weak.lock()) (*self)->retryModelLoad();
        },
        token);
}

// ---- Recording ----

void App::startRecording(bool handsFree) {
    // Does nothing before set-up. A missing permission shows the alert instead of recording.
    if (!recordingCoordinator_) return;
    if (microphoneAuthorized() && accessibilityTrusted()) {
        // The selected device is read at each start, so a device chosen in settings applies to the
        // next dictation.
        recorder_->setInputDeviceID(audioDeviceManager_->selectedDeviceID());
        recordingCoordinator_->startRecording(handsFree);
    } else {
        showPermissionRequiredAlert();
    }
}

// Transcribes in the language selected at the moment of stopping.
void App::stopRecording() {
    if (recordingCoordinator_) recordingCoordinator_->stopRecordingAndTranscribe(languages().selectedLanguage());
}

// The local copy keeps the coordinator alive through the wait. A running recording is stopped
// first, then unfinished work gets up to quitDictationWait.
void App::finishDictationsBeforeQuit() {
    auto coordinator = recordingCoordinator_;
    if (!coordinator) return;
    if (coordinator->isRecording()) {
        Log::event(Emoji::recording, "Quitting during a recording: it is stopped and transcribed first");
        stopRecording();
    }
    if (!coordinator->hasUnfinishedWork()) return;
    Log::event(Emoji::timing, "Quitting: waiting up to " + std::to_string(quitDictationWait.count() / 1000) +
                                  "s for the dictations in flight");
    // The event loop has ended: Qt's events (the pasteboard's requests among them) and the
    // main queue are run here meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + quitDictationWait;
    // Done once the coordinator reports no unfinished work.
    auto done = [&] { return !coordinator->hasUnfinishedWork(); };
    // Each round runs Qt's pending events, then the main queue for up to 10 ms, until the work is
    // done or the deadline passes.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        Dispatch::main().runUntil(done, std::chrono::milliseconds(10));
    }
    // Whatever is still unfinished is kept, and the number kept is logged.
    if (const auto kept = coordinator->keepUnfinishedDictations(); kept > 0) {
        Log::event(Emoji::warning, "Quit before " + std::to_string(kept) +
                                       " dictation(s) were finished: they are in the history");
    }
}

// Settings learn of the change first. While recording, a rebuild is only marked pending, and the
// recording stops only when its own device is no longer listed. With no recorded device ID the
// recording goes on.
void App::devicesChanged() {
    SettingsDelegate::devicesChanged(settingsWindowController_.get());
    if (recordingCoordinator_ && recordingCoordinator_->isRecording()) {
        // A sink or another source coming or going (a Bluetooth profile switch, HDMI audio)
        // must not cut the dictation: the engine is rebuilt when the recording stops. Only
        // the loss of the device being recorded ends it, with what was captured so far.
        if (!captureRebuildPending_)
            Log::event(Emoji::recording, "Audio devices changed while recording: the microphone is set up again after this dictation");
        captureRebuildPending_ = true;
        const auto& recorded = recorder_->inputDeviceID();
        if (!recorded) return;
        for (const auto& device : audioDeviceManager_->inputDevices())
            if (device.deviceID == *recorded) return;
        Log::event(Emoji::warning, "The input device being recorded went away (" + *recorded +
                                       "); recording stopped with what was captured");
        stopRecording();
        return;
    }
    // Not recording: the capture engine is rebuilt at once.
    rebuildCaptureEngine();
}

// Rebuilding the menu and recomputing the status text brings both into the new interface language.
void App::interfaceLanguageChanged() {
    if (appMenu_) appMenu_->rebuildMenu();
    if (transcriptionService_) handleServiceStateChange(transcriptionService_->state());
}

// The flag is cleared first. A prepared engine is dropped, and a new one is prepared only when the
// microphone is authorized.
void App::rebuildCaptureEngine() {
    captureRebuildPending_ = false;
    if (recorder_->hasPreparedEngine()) recorder_->discardPreparedEngine();
    if (microphoneAuthorized()) (void)recorder_->preparedEngine();
}

// ---- Cloud key alerts ----

void App::cloudOutcome(std::optional<kit::CloudTranscriptionError> error) {
    // Availability learns every outcome, success included. After that only an error with a
    // coordinator can lead to an alert.
    if (cloudAvailability_) cloudAvailability_->noteCloudOutcome(error);
    if (error == kit::CloudTranscriptionError::keyringLocked)
        Log::event(Emoji::warning, "Keyring locked: the cloud key cannot be read, this dictation runs locally");
    if (!error || !recordingCoordinator_) return;
    // The remembered reason counts only while the coordinator still holds an alert closure. The
    // fold picks the reason to show; when none, or the one already pending, nothing changes.
    auto pending = recordingCoordinator_->pendingCloudKeyAlert ? pendingAlertReason_ : std::nullopt;
    auto reason = kit::foldPendingCloudKeyAlert(pending, *error);
    if (!reason || reason == pending) return;
    pendingAlertReason_ = reason;
    std::weak_ptr<App*> weak = self_;
    // Replaces any pending closure. When the coordinator calls it, the remembered reason is
    // cleared before the alert runs.
    recordingCoordinator_->pendingCloudKeyAlert = [weak, reason = *reason] {
        auto self = weak.lock();
        if (!self) return;
        (*self)->pendingAlertReason_.reset();
        (*self)->runCloudKeyAlert(reason);
    };
}

// The marker combines the masked key and the reason. A stored marker that equals it means this
// alert was shown already, so each key and reason pair is shown at most once.
void App::runCloudKeyAlert(kit::CloudKeyAlertReason reason) {
    auto marker = kit::cloudKeyAlertMarker(groqKeyStore_->masked(), reason);
    auto& defaults = Defaults::standard();
    if (defaults.string(cloudKeyAlertShownForKey) == marker) return;
    if (!environment_.presentCloudKeyAlert) {
        // No alert window to show: the console says it, and the marker stays unwritten so
        // that the alert still comes once there is a window for it.
        Log::event(Emoji::warning,
                   reason == kit::CloudKeyAlertReason::rejected
                       ? "Cloud key rejected by the service: dictations use the local model until the key is replaced"
                       : "Cloud rate limit reached: dictations use the local model for now");
        return;
    }
    environment_.presentCloudKeyAlert(reason);
    // Written once the alert was shown, never before.
    defaults.setString(cloudKeyAlertShownForKey, marker);
}

// ---- The local model ----

std::string App::statusText(const ServiceState& state) {
    // Picks the localized status text for the model state. Download progress is truncated to whole
    // percent, so 0.427 shows as 42.
    auto display = TranscriptionServiceSource::displayName(state.model());
    switch (state.kind()) {
        case ServiceState::Kind::loading:
            if (!state.progress()) return formatText(L("status.loading"), {display});
            return formatText(L("status.downloading"), {display, std::to_string(static_cast<int>(*state.progress() * 100))});
        case ServiceState::Kind::error:
            // Whole: the status menu wraps it, so the user can read why the model is not ready.
            return formatText(L("status.error"), {state.message()});
        case ServiceState::Kind::idle:
            return L("status.initializing");
        case ServiceState::Kind::ready:
            break;
    }
    return L("status.ready");
}

// Refreshes every view of the model state. With a known progress, loading shows a still icon at
// that progress; idle and loading without progress show the animated loading icon.
void App::handleServiceStateChange(const ServiceState& state) {
    statusText_ = statusText(state);
    if (quickAccess_) quickAccess_->serviceStateChanged(state);
    // The model pane is told only when it exists and is a ModelSettingsViewController.
    if (settingsWindowController_)
        if (auto* models = dynamic_cast<ModelSettingsViewController*>(settingsWindowController_->pane(SettingsSection::model)))
            models->updateServiceState(state);
    StatusBarIconManager* icon = statusTray_ ? &statusTray_->iconManager() : nullptr;
    if (appMenu_) appMenu_->updateStatusText(statusText_);
    using IconState = StatusBarIconManager::State;
    switch (state.kind()) {
        case ServiceState::Kind::idle:
        case ServiceState::Kind::loading:
            if (state.kind() == ServiceState::Kind::loading && state.progress()) {
                const IconState loading = IconState::loading(state.progress());
                if (appMenu_) appMenu_->currentIconState = loading;
                if (icon) {
                    icon->currentState = loading;
                    icon->stopAnimation();
                    icon->updateIcon();
                }
            } else {
                if (appMenu_) appMenu_->currentIconState = IconState::loading();
                if (icon) {
                    icon->currentState = IconState::loading();
                    icon->startAnimation();
                    icon->updateIcon();
                }
            }
            break;
        case ServiceState::Kind::ready:
            // Ready and error both reset the recording indicator and differ only in the error
            // flag.
            if (appMenu_) appMenu_->updateStatusIcon(false, false, std::nullopt);
            break;
        case ServiceState::Kind::error:
            if (appMenu_) appMenu_->updateStatusIcon(false, true, std::nullopt);
            break;
    }
}

// Switching is refused while a load runs. The token is registered so the switch can be cancelled,
// and the model list is refreshed after any outcome.
void App::handleModelSelect(const std::string& name) {
    auto& service = *transcriptionService_;
    if (service.state().isLoading()) {
        Log::event(Emoji::warning, "Cannot switch model while loading");
        return;
    }
    auto display = modelDisplayName(name);
    Log::event(Emoji::modelSwitch, "Switching to model: " + display);
    CancellationToken token;
    service.setLoadingTask(token);
    std::weak_ptr<App*> weak = self_;
    service.switchModel(
        name,
        [weak, name, display](const TranscriptionService::LoadResult& result) {
            auto self = weak.lock();
            if (!self) return;
            if (result) {
                Log::event(Emoji::success, "Model switched to: " + display);
            } else if (result.error().isCancelled()) {
                Log::line("⏹ Model switch to " + display + " cancelled by user");
            } else {
                Log::event(Emoji::failure, "Failed to switch model: " + result.error().localizedDescription());
                (*self)->showModelErrorAlert(name, result.error());
            }
            if (auto* settings = (*self)->settingsWindowController()) settings->refreshModelList();
        },
        token);
}

// Index 0 is Delete, so Cancel (1) or closing the box (-1) ends here. The question belongs to the
// settings window when it is visible.
void App::handleModelDelete(const std::string& name) {
    auto display = modelDisplayName(name);
    Alert confirm{formatText(L("alert.deleteModel.title"), {display}), L("alert.deleteModel.message"),
                  {L("alert.delete"), L("alert.cancel")}};
    if (askAlert(confirm, visibleSettingsWindow()) != 0) return;
    auto result = transcriptionService_->deleteModel(name);
    if (result) {
        Log::event(Emoji::removal, "Model deleted: " + display);
    } else {
        Log::event(Emoji::failure, "Failed to delete model: " + result.error().localizedDescription());
    }
    if (settingsWindowController_) settingsWindowController_->refreshModelList();
}

// The name is used only for the log; whatever loading task is registered is cancelled and then
// cleared.
void App::handleModelCancel(const std::string& name) {
    Log::line("⏹ Cancelling load of: " + name);
    if (const auto& task = transcriptionService_->loadingTask()) task->cancel();
    transcriptionService_->setLoadingTask(std::nullopt);
}

// The note about the previous model is added only when a recognizer exists and no load is running.
// A notice, it blocks nothing.
void App::showModelErrorAlert(const std::string& name, const LocalModelError& error) {
    auto message = friendlyMessage(error.localizedDescription());
    const auto& service = *transcriptionService_;
    if (service.hasRecognizer() && !service.state().isLoading()) message += "\n\n" + L("alert.previousModelRestored");
    noticeAlert({formatText(L("alert.failedToLoad"), {modelDisplayName(name)}), message, {L("alert.ok")}},
                visibleSettingsWindow());
}

// Without an owner the notice concerns the whole application and stays in front of its windows.
void App::showInitializationErrorAlert(const std::string& name, const LocalModelError& error) {
    noticeAlert({formatText(L("alert.failedToLoad"), {modelDisplayName(name)}),
                 formatText(L("alert.loadError.message"), {friendlyMessage(error.localizedDescription())}),
                 {L("alert.ok")}},
                nullptr);
}

// A case-sensitive substring match. Any phrase found replaces the whole description with the
// generic network message, so "...request timed out." becomes that message, and anything else
// passes through unchanged.
std::string App::friendlyMessage(const std::string& description) {
    // The phrases of connection failures: the platform's own, then those of our HTTP layer.
    static const char* const network[] = {
        "downloadError",
        "Internet connection appears to be offline",
        "network connection was lost",
        "could not be found",
        "request timed out",
        "Couldn't resolve host name",
        "Couldn't connect to server",
        "Timeout was reached",
    };
    for (const char* phrase : network)
        if (description.find(phrase) != std::string::npos) return L("alert.networkError.message");
    return description;
}

// Three cases: microphone allowed but keys blocked, both missing, or only the microphone missing.
// Nothing shows when both are granted.
void App::showPermissionRequiredAlert() {
    bool microphone = microphoneAuthorized();
    bool keys = accessibilityTrusted();
    if (microphone && keys) return;
    // The desktop has no settings page for these: the texts say what to do instead.
    if (microphone) {
        runAlert({L("alert.permissionsRequired.access.title"), L("alert.permissionsRequired.access.message"), {L("alert.ok")}});
    } else if (!keys) {
        runAlert({L("alert.permissionsRequired.title"), L("alert.permissionsRequired.both"), {L("alert.ok")}});
    } else {
        runAlert({L("alert.permissionsRequired.mic.title"), L("alert.permissionsRequired.mic.message"), {L("alert.ok")}});
    }
}

}  // namespace zeduv
