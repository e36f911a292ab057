#pragma once
// The first-run window: six steps (welcome, permissions, local model, languages, cloud key,
// ready) in the step host, a model download through the local transcription service while
// the user goes on, and on completion the picked languages stored. Completing or closing it
// hands control back to the owner. A normal window with a taskbar entry (the desktop has no
// activation policies), 780 × 560, close button only, always dark, dragged by its background.
// On a screen too small for that size with its title bar (a small screen at a large scale)
// it opens as large as the screen allows, the steps scrolling within.
#include "Zeduv/Contracts/OnboardingStepViewController.h"
#include "Zeduv/Engines/ServiceState.h"
#include "Zeduv/Onboarding/OnboardingForeignSteps.h"
#include "Zeduv/Onboarding/OnboardingModelService.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class TranscriptionLanguageStore;
}
namespace platform::core {
class Defaults;
}

namespace zeduv {

class GroqKeyStore;
class OnboardingViewController;
class TranscriptionService;

// How the window makes each of its six steps. A maker left empty leaves its step out.
struct OnboardingStepMakers {
    using Make = std::function<std::unique_ptr<OnboardingStepViewController>()>;
    Make welcome;
    Make permissions;
    std::function<std::unique_ptr<OnboardingModelStep>()> model;
    std::function<std::unique_ptr<OnboardingLanguageStep>()> language;
    std::function<std::unique_ptr<OnboardingStepViewController>(std::shared_ptr<GroqKeyStore>)> groqKey;
    Make ready;

    // The window's own: welcome, permissions and ready here, the model, language and
    // cloud-key steps from the rooms that build them.
    static OnboardingStepMakers standard();
};

// The window: its close goes to the controller; a drag on its background (past the
// platform's drag distance) moves it, a plain click does nothing.
class OnboardingWindow : public QWidget {
    Q_OBJECT
public:
    OnboardingWindow();
    std::function<void()> onClose;
    // Hands the move to the window manager (tests count the calls).
    std::function<void()> startMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPointF> pressedAt_;  // global position of a background press not yet a drag
};

class OnboardingWindowController {
public:
    struct Options {
        OnboardingStepMakers makers = OnboardingStepMakers::standard();
        // Where "selectedModel" is written and the language picks are stored; null: the
        // process's own.
        platform::core::Defaults* defaults = nullptr;
        kit::TranscriptionLanguageStore* languages = nullptr;
    };

    explicit OnboardingWindowController(std::shared_ptr<GroqKeyStore> groqKeyStore);
    OnboardingWindowController(std::shared_ptr<GroqKeyStore> groqKeyStore, Options options);
    ~OnboardingWindowController();
    OnboardingWindowController(const OnboardingWindowController&) = delete;
    OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

    // The local service, set by the owner before showOnboarding; the download goes through it.
    void setTranscriptionService(std::shared_ptr<TranscriptionService> service);
    // Tests: the download's service without a real one.
    void setModelService(std::shared_ptr<OnboardingModelService> service) { modelService_ = std::move(service); }

    // Hands the model step its service and callbacks and shows the window in front (again
    // when it is open already).
    void showOnboarding();

    std::function<void(const std::string&)> onModelSelect;
    std::function<void()> onComplete;
    std::function<void()> onDismiss;
    std::function<void(const ServiceState&)> onServiceStateChange;

    OnboardingWindow* window() const { return window_; }
    OnboardingViewController* containerVC() const { return containerVC_; }
    OnboardingModelStep* modelStep() const { return modelStep_.get(); }
    OnboardingLanguageStep* languageStep() const { return languageStep_.get(); }
    bool completedNormally() const { return completedNormally_; }

    // The host's end of the last step (public for the owner's tests).
    void completeOnboarding();

private:
    static QSize designSize();
    void centreOnScreen();
    void fitToScreen();
    void setupContent();
    void startModelDownload(const std::string& name);
    void handleDownloadState(const ServiceState& state);
    void windowWillClose();
    platform::core::Defaults& defaults() const;
    kit::TranscriptionLanguageStore& languages() const;

    Options options_;
    std::shared_ptr<GroqKeyStore> groqKeyStore_;
    std::shared_ptr<TranscriptionService> transcriptionService_;
    std::shared_ptr<OnboardingModelService> modelService_;
    QPointer<OnboardingWindow> window_;
    OnboardingViewController* containerVC_ = nullptr;
    std::vector<std::unique_ptr<OnboardingStepViewController>> ownSteps_;
    std::unique_ptr<OnboardingModelStep> modelStep_;
    std::unique_ptr<OnboardingLanguageStep> languageStep_;
    std::optional<std::string> downloadingModel_;
    bool completedNormally_ = false;
    std::shared_ptr<OnboardingWindowController*> self_;
};

}  // namespace zeduv
