#pragma once
// The application delegate: owns the services for the life of the process, builds them in
// one fixed order, connects their callbacks and presents the local model's state. Main
// thread only.
//
// The windows, menus and overlays (status item, settings, onboarding, history, styles,
// quick-access orb, usage ping) are added by their own work; until then their set-up steps
// are simply absent. docs/app.md lists which.
#include "Zeduv/Foundation/Alert.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Audio/AudioDeviceManager.h"
#include "Zeduv/Audio/AudioDucker.h"
#include "Zeduv/Audio/AudioRecorder.h"
#include "Zeduv/Engines/ChunkedTranscriber.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Rewriting/FormattingService.h"
#include "Zeduv/Rewriting/GroqFormattingEngine.h"
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Engines/GroqTranscriptionEngine.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/IncompleteTranscripts.h"
#include "Zeduv/Engines/LocalModelError.h"
#include "Zeduv/Engines/LocalTranscriptionEngine.h"
#include "Zeduv/Dictation/RecordingCoordinator.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Engines/ServiceState.h"
#include "Zeduv/Dictation/TextInserter.h"
#include "Zeduv/Engines/TranscriptionService.h"
#include "Zeduv/Engines/VADBox.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "kit/CloudKeyAlertReason.h"
#include "kit/DictationProbe.h"
#include "kit/TranscriptPostProcessor.h"
#include "kit/TranscriptionLanguageStore.h"
#include "kit/TranscriptionHistory.h"
#include "kit/TranscriptionRouter.h"
#include "platform/core/CancellationToken.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace zeduv {

class AppMenu;
class ChromaStatusMenuWindow;
class OnboardingWindowController;
class PulseService;
class SettingsWindowController;
class QuickAccessOverlay;
class StatusTray;
class StylesWindowOpener;
class UpdaterManager;

class App : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultModelRetryDelay{30'000};
    static constexpr std::chrono::milliseconds maxModelRetryDelay{600'000};
    // One modal alert (Zeduv/Foundation/Alert.h).
    using Alert = zeduv::Alert;

    // What the process takes from its surroundings; tests and developer runs replace parts.
    struct Environment {
        // The microphone: none reads the sound server; a file plays it at the speed of
        // speech at every recording (ZEDUV_TEST_MICROPHONE_FILE).
        std::optional<std::filesystem::path> microphoneFile;
        // Answers the permission questions; by default the recorder's microphone answer and
        // the desktop's synthetic-key and accessibility facilities.
        std::function<bool()> microphoneAuthorized;
        std::function<bool()> accessibilityTrusted;
        // What the local service is built over (a stand-in recognizer in tests).
        TranscriptionService::Dependencies localService;
        // Loads the voice-activity detector; by default the bundled model.
        VADBox::Loader vadLoader;
        // Shows an alert; by default a message box.
        std::function<int(const Alert&)> runAlert;
        // Shows the cloud-key alert for a rejected key or a rate limit; by default the modal
        // card of CloudKeyAlert (absent: only the console says it).
        std::function<void(kit::CloudKeyAlertReason)> presentCloudKeyAlert;
        // The transcription languages; null: TranscriptionLanguageStore::shared().
        kit::TranscriptionLanguageStore* languages = nullptr;
        // The languages suggested for the store's migration away from "auto", at most the
        // given number; none: SystemLanguageProbe (locale, keyboard input sources).
        std::function<std::vector<std::string>(std::size_t limit)> languageSuggestions;
        // Fast: the microphone file is delivered at once (tests); otherwise in real time.
        bool fastMicrophoneFile = false;
        // The keyring service of the cloud key.
        std::string keychainService = GroqKeyStore::defaultService;
        // Onboarding opens at launch even when both permissions are granted (ZEDUV_ONBOARDING).
        bool forceOnboarding = false;
        // After the selected model failed to load (a download from an unreachable hub, say),
        // the first wait before it is tried again; each failure doubles it, up to
        // maxModelRetryDelay. A press of the key meanwhile tries at once.
        std::chrono::milliseconds modelRetryDelay = defaultModelRetryDelay;

        // The defaults with the environment's switches read.
        static Environment fromProcess();
    };

    explicit App(QObject* parent = nullptr);
    App(Environment environment, QObject* parent = nullptr);
    ~App() override;

    // Called once the event loop runs: sets the services up.
    void applicationDidFinishLaunching();
    // Tells the user, once, that the settings file could not be used and was set aside, or
    // that its permissions keep Zeduv from reading or saving it.
    void tellOfSetAsideSettings();
    // Tells the user, once per file, of the data files (history, vocabulary, replacements,
    // styles) that could not be read at set-up and were kept aside.
    void tellOfSetAsideStores();
    // Tells the user, once per file and kind, of a data file its permissions keep Zeduv from
    // reading (it is then left as it is) or saving.
    void tellOfStoreAccessProblems();
    // Called before the process ends: releases the global key hooks and finishes the
    // dictations in flight (see finishDictationsBeforeQuit).
    void applicationWillTerminate();
    // How long a quit waits for dictations in flight before it keeps their recordings.
    static constexpr std::chrono::milliseconds quitDictationWait{5000};

    // Builds and connects every service, once.
    void setupServices();

    // ---- Onboarding (Zeduv/App/AppOnboarding.cpp) ----
    // At launch: the services at once when both permissions are granted and onboarding is not
    // asked for; otherwise onboarding, whose completion or dismissal sets them up.
    void setupServicesOrOnboard();
    // Opens onboarding, or brings its window to the front when it is open.
    void showOnboarding();
    OnboardingWindowController* onboardingWindow() const { return onboardingWindow_.get(); }

    // The local service's state in the status text (and, once they exist, the menu-bar
    // icon, the orb and the model pane).
    void handleServiceStateChange(const ServiceState& state);
    void handleModelSelect(const std::string& name);
    void handleModelDelete(const std::string& name);
    void handleModelCancel(const std::string& name);
    void showModelErrorAlert(const std::string& name, const LocalModelError& error);
    void showInitializationErrorAlert(const std::string& name, const LocalModelError& error);
    void showPermissionRequiredAlert();
    // The network text for errors that come from the connection, else the description.
    static std::string friendlyMessage(const std::string& description);
    // The status text of a service state (status.loading, status.downloading, ...).
    static std::string statusText(const ServiceState& state);

    // The cloud-key alert for an error, at most once per masked key and kind in a row.
    void runCloudKeyAlert(kit::CloudKeyAlertReason reason);

    // ---- What set-up built (absent before it) ----
    const std::string& currentStatusText() const { return statusText_; }
    bool isSetUp() const { return recordingCoordinator_ != nullptr; }
    const std::shared_ptr<RecordingCoordinator>& recordingCoordinator() const { return recordingCoordinator_; }
    const std::shared_ptr<TranscriptionService>& transcriptionService() const { return transcriptionService_; }
    const std::shared_ptr<VADBox>& vadBox() const { return vadBox_; }
    const std::shared_ptr<kit::TranscriptionHistory>& transcriptionHistory() const { return transcriptionHistory_; }
    const std::shared_ptr<CloudAvailability>& cloudAvailability() const { return cloudAvailability_; }
    const std::shared_ptr<const kit::TranscriptionRouter>& transcriptionRouter() const { return transcriptionRouter_; }
    const std::shared_ptr<HotkeyManager>& hotkeyManager() const { return hotkeyManager_; }
    const std::shared_ptr<AudioRecorder>& recorder() const { return recorder_; }
    const std::shared_ptr<TextInserter>& textInserter() const { return textInserter_; }
    const GroqKeyStore& groqKeyStore() const { return *groqKeyStore_; }
    StatusTray* statusTray() const { return statusTray_.get(); }
    AppMenu* appMenu() const { return appMenu_.get(); }
    ChromaStatusMenuWindow* statusMenuWindow() const { return statusMenuWindow_.get(); }
    // A left click on the tray icon: opens the status menu, or closes the open one.
    void toggleStatusMenu();
    UpdaterManager* updaterManager() const { return updaterManager_.get(); }
    PulseService* pulseService() const { return pulseService_.get(); }
    SettingsWindowController* settingsWindowController() const { return settingsWindowController_.get(); }
    QuickAccessOverlay* quickAccess() const { return quickAccess_.get(); }
    // What the quick-access wiring uses (Zeduv/App/QuickAccessAppWiring.cpp).
    const std::shared_ptr<Vocabulary>& vocabulary() const { return vocabulary_; }
    const std::shared_ptr<Replacements>& replacements() const { return replacements_; }
    const std::shared_ptr<AIStylesService>& aiStylesService() const { return aiStylesService_; }
    kit::TranscriptionLanguageStore& transcriptionLanguages() const { return languages(); }
    StylesWindowOpener* stylesWindowOpener() const { return stylesWindowOpener_.get(); }
    // An alert that asks (permissions, settings set aside, updates): the whole application
    // waits for the answer.
    int runAlert(const Alert& alert);

private:
    // The permission records of the data stores set-up built.
    std::vector<platform::core::StoreAccess*> storeAccesses() const;
    // An alert about something a window shows (a model of the settings window): it asks over
    // that window only, or over the whole application without one.
    int askAlert(const Alert& alert, QWidget* concerns);
    // An alert that only tells (a model that did not load): it blocks no window, and stays over
    // the window it concerns when there is one.
    void noticeAlert(const Alert& alert, QWidget* concerns);
    // The settings window while it is on screen, else none.
    QWidget* visibleSettingsWindow() const;
    void startRecording(bool handsFree);
    void stopRecording();
    // A running recording stops as if its key were released; the main queue then runs until
    // every dictation is in the history and its paste has settled, for quitDictationWait at
    // most; what is still unfinished is kept in the history with its recording.
    void finishDictationsBeforeQuit();
    void cloudOutcome(std::optional<kit::CloudTranscriptionError> error);
    // Loads the selected model unless it is loaded or loading. After a failure it is tried
    // again later (scheduleModelRetry); only the first failure in a row shows the alert.
    void loadInitialModel();
    // The selected model, again, when none is loaded or loading.
    void retryModelLoad();
    void scheduleModelRetry();
    std::string modelDisplayName(const std::string& name) const;
    bool microphoneAuthorized() const;
    bool accessibilityTrusted() const;
    void devicesChanged();
    // The interface language changed in the settings: the menu and the status text again.
    void interfaceLanguageChanged();
    void rebuildCaptureEngine();
    kit::TranscriptionLanguageStore& languages() const;

    Environment environment_;
    std::shared_ptr<GroqKeyStore> groqKeyStore_;
    std::shared_ptr<VADBox> vadBox_;

    std::shared_ptr<kit::TranscriptionHistory> transcriptionHistory_;
    std::shared_ptr<TranscriptionService> transcriptionService_;
    std::shared_ptr<Vocabulary> vocabulary_;
    std::shared_ptr<Replacements> replacements_;
    std::shared_ptr<kit::TranscriptPostProcessor> transcriptPostProcessor_;
    std::shared_ptr<AudioRecorder> recorder_;
    std::shared_ptr<TextInserter> textInserter_;
    std::shared_ptr<AudioDucker> audioDucker_;
    std::shared_ptr<AIStylesService> aiStylesService_;
    std::shared_ptr<AudioDeviceManager> audioDeviceManager_;
    std::shared_ptr<GroqFormattingEngine> formattingEngine_;
    std::shared_ptr<FormattingService> formattingService_;
    std::shared_ptr<LocalTranscriptionEngine> localEngine_;
    std::shared_ptr<IncompleteTranscripts> incompleteTranscripts_ = std::make_shared<IncompleteTranscripts>();
    std::shared_ptr<kit::DictationProbe> dictationProbe_;
    std::shared_ptr<CloudAvailability> cloudAvailability_;
    std::shared_ptr<GroqTranscriptionEngine> cloudEngine_;
    std::shared_ptr<const kit::TranscriptionRouter> transcriptionRouter_;
    std::shared_ptr<ChunkedTranscriber> chunkedTranscriber_;
    std::shared_ptr<HotkeyManager> hotkeyManager_;
    std::shared_ptr<RecordingCoordinator> recordingCoordinator_;

    std::unique_ptr<StatusTray> statusTray_;
    std::unique_ptr<AppMenu> appMenu_;
    std::unique_ptr<ChromaStatusMenuWindow> statusMenuWindow_;
    std::unique_ptr<UpdaterManager> updaterManager_;
    std::unique_ptr<PulseService> pulseService_;
    std::unique_ptr<SettingsWindowController> settingsWindowController_;
    std::unique_ptr<QuickAccessOverlay> quickAccess_;  // the status pill and the orb
    std::unique_ptr<StylesWindowOpener> stylesWindowOpener_;
    QTimer pulseTimer_;
    std::unique_ptr<OnboardingWindowController> onboardingWindow_;

    std::string statusText_;
    // The wait before the next try of a model that failed to load (zero: none failed), and
    // the pending try.
    std::chrono::milliseconds nextModelRetryDelay_{0};
    std::optional<platform::core::CancellationToken> pendingModelRetry_;
    // The cloud-key alert waiting in the coordinator, by kind.
    std::optional<kit::CloudKeyAlertReason> pendingAlertReason_;
    // A device change seen while recording: the capture engine is rebuilt at the stop.
    bool captureRebuildPending_ = false;
    // Callbacks reach the delegate through this, weakly.
    std::shared_ptr<App*> self_;
};

}  // namespace zeduv
