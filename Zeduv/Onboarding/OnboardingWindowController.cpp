/*
 * Builds and runs the onboarding window. The controller creates a window holding a scroll area
 * around OnboardingViewController, builds the steps through OnboardingStepMakers and owns them,
 * and wires the model step's callbacks in showOnboarding. A download runs from startModelDownload
 * through the model service's state callback into handleDownloadState, and from there to the model
 * step. The end of the last step runs completeOnboarding, which stores the picked languages,
 * closes the window and calls onComplete; a close before that calls onDismiss instead. Callbacks
 * hold a weak pointer to self_, so any that fire after the controller is gone do nothing.
 */
#include "Zeduv/Onboarding/OnboardingWindowController.h"

#include "Zeduv/Engines/TranscriptionService.h"
#include "Zeduv/Models/GroqKeyStepVC.h"
#include "Zeduv/Models/ModelStepVC.h"
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "Zeduv/Onboarding/LanguageStepVC.h"

#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLScroller.h"
#include "Zeduv/Interface/WindowFrameFit.h"
#include "Zeduv/Onboarding/OnboardingViewController.h"
#include "Zeduv/Onboarding/PermissionsStepVC.h"
#include "Zeduv/Onboarding/ReadyStepVC.h"
#include "Zeduv/Onboarding/WelcomeStepVC.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Defaults.h"
#include "platform/core/Logging.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace zeduv {

namespace {

// The model step of the engine room, as the window talks to it.
class ModelStepAdapter : public OnboardingModelStep {
public:
    // The host drives the step through this reference; the remaining methods forward to the model
    // step.
    OnboardingStepViewController& step() override { return step_; }
    void setTranscriptionService(std::shared_ptr<TranscriptionService> service) override {
        step_.setTranscriptionService(std::move(service));
    }
    void setOnModelSelected(std::function<void(const std::string&)> callback) override {
        step_.onModelSelected = std::move(callback);
    }
    void setOnStartDownload(std::function<void(const std::string&)> callback) override {
        step_.onStartDownload = std::move(callback);
    }
    void updateDownloadProgress(const std::string& name, std::optional<double> progress) override {
        step_.updateDownloadProgress(name, progress);
    }
    void markModelReady(const std::string& name) override { step_.markModelReady(name); }
    void downloadFailed(const std::string& name, const std::string& message) override {
        step_.downloadFailed(name, message);
    }

private:
    // Held by value, so the model step lives exactly as long as the adapter that setupContent
    // keeps in modelStep_.
    ModelStepVC step_;
};

// The language room's step.
class LanguageStepAdapter : public OnboardingLanguageStep {
public:
    OnboardingStepViewController& step() override { return step_; }
    std::vector<std::string> picked() const override { return step_.picked(); }

private:
    // Held by value, like the model step, and kept in languageStep_.
    LanguageStepVC step_;
};

}  // namespace

OnboardingStepMakers OnboardingStepMakers::standard() {
    OnboardingStepMakers makers;
    makers.welcome = [] { return std::make_unique<WelcomeStepVC>(); };
    makers.permissions = [] { return std::make_unique<PermissionsStepVC>(); };
    makers.model = [] { return std::make_unique<ModelStepAdapter>(); };
    makers.language = [] { return std::make_unique<LanguageStepAdapter>(); };
    makers.groqKey = [](std::shared_ptr<GroqKeyStore> store) -> std::unique_ptr<OnboardingStepViewController> {
        // Without a key store this maker returns null, and setupContent then leaves the step out.
        if (!store) return nullptr;
        return std::make_unique<GroqKeyStepVC>(*store);  // over the shared cloud session
    };
    makers.ready = [] { return std::make_unique<ReadyStepVC>(); };
    return makers;
}

OnboardingWindow::OnboardingWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // Closing only hides the window; the controller's destructor deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The default drag starts the window system's own move through the native window handle.
    startMove = [this] {
        if (windowHandle()) windowHandle()->startSystemMove();
    };
}

void OnboardingWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VLColor::surface1().resolve(this));
}

void OnboardingWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // onClose runs only for an accepted close. It is copied first because it may drop this
    // window's owner.
    if (event->isAccepted() && onClose) {
        auto close = onClose;
        close();
    }
}

void OnboardingWindow::mousePressEvent(QMouseEvent* event) {
    // Presses that no control took reach the window: its background moves it once dragged.
    if (event->button() == Qt::LeftButton) {
        // The press is only recorded; a move must pass the drag distance before the window moves.
        pressedAt_ = event->globalPosition();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OnboardingWindow::mouseMoveEvent(QMouseEvent* event) {
    if (pressedAt_ && (event->buttons() & Qt::LeftButton) &&
        (event->globalPosition() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        // Resetting first means one press starts at most one move.
        pressedAt_.reset();
        if (startMove) startMove();
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void OnboardingWindow::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a move ends the pending drag.
    if (event->button() == Qt::LeftButton) pressedAt_.reset();
    QWidget::mouseReleaseEvent(event);
}

OnboardingWindowController::OnboardingWindowController(std::shared_ptr<GroqKeyStore> groqKeyStore)
    : OnboardingWindowController(std::move(groqKeyStore), Options{}) {}

OnboardingWindowController::OnboardingWindowController(std::shared_ptr<GroqKeyStore> groqKeyStore, Options options)
    : options_(std::move(options)), groqKeyStore_(std::move(groqKeyStore)),
      self_(std::make_shared<OnboardingWindowController*>(this)) {
    window_ = new OnboardingWindow;
    window_->setWindowTitle(QStringLiteral("Zeduv"));
    // Always dark, whatever the desktop's appearance.
    Appearance::setChoice(window_, Appearance::Choice::dark);
    // Fixed at the host's design size, 780 × 560; fitToScreen may lower it later.
    window_->setFixedSize(designSize());
    // The window is created before anything is shown, so centring uses the design size.
    centreOnScreen();
    std::weak_ptr<OnboardingWindowController*> weak = self_;
    window_->onClose = [weak] {
        if (auto self = weak.lock()) (*self)->windowWillClose();
    };
    setupContent();
}

OnboardingWindowController::~OnboardingWindowController() {
    self_.reset();
    // A download that was started installed a state callback on the service, so that callback is
    // removed here.
    if (modelService_ && downloadingModel_) modelService_->setOnStateChange(nullptr);
    if (window_) {
        // The steps go with this controller; the window may still be inside its own close.
        containerVC_->releaseSteps();
        window_->onClose = nullptr;
        window_->hide();
        // Deleted later because this may run inside the window's own close handling.
        window_->deleteLater();
    }
}

platform::core::Defaults& OnboardingWindowController::defaults() const {
    // Injected stores come first; otherwise the standard defaults and the shared language store
    // are used, which lets tests run in isolation.
    return options_.defaults ? *options_.defaults : platform::core::Defaults::standard();
}

kit::TranscriptionLanguageStore& OnboardingWindowController::languages() const {
    return options_.languages ? *options_.languages : kit::TranscriptionLanguageStore::shared();
}

QSize OnboardingWindowController::designSize() {
    return {OnboardingViewController::viewWidth, OnboardingViewController::viewHeight};
}

void OnboardingWindowController::centreOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, an available area of 1920 × 1080 at the origin has centre (959, 539), so a
        // 780 × 560 window moves to (569, 259).
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
}

// The design size where the screen holds it with the window manager's frame; else as much of
// it as the screen's available area holds, the steps scrolling within, and the title bar on
// the screen. Not resizable either way.
void OnboardingWindowController::fitToScreen() {
    window_->setFixedSize(designSize());
    WindowFrameFit::keepOnScreen(*window_);
    // keepOnScreen may shrink the window; fixing the result makes it both the least and the
    // greatest size.
    window_->setFixedSize(window_->size());
}

void OnboardingWindowController::setupContent() {
    // The host takes the window's height down to its compact height; a window made lower
    // still by a small screen scrolls it.
    auto* scroll = new QScrollArea(window_);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area sizes the host to its viewport within the host's limits, so heights from 460
    // to 560 fit without scrolling and anything lower scrolls.
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    VLScroller::install(scroll);
    containerVC_ = new OnboardingViewController;
    scroll->setWidget(containerVC_);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    const auto& makers = options_.makers;
    std::vector<OnboardingStepViewController*> steps;
    // A step is both listed for the host and kept owned here; a maker that returns null is
    // skipped.
    auto own = [&](std::unique_ptr<OnboardingStepViewController> step) {
        if (!step) return;
        steps.push_back(step.get());
        ownSteps_.push_back(std::move(step));
    };
    if (makers.welcome) own(makers.welcome());
    if (makers.permissions) own(makers.permissions());
    // The model and language steps are owned by their adapters, so only the inner step goes to the
    // host. The resulting order is welcome, permissions, model, language, key, ready.
    if (makers.model && (modelStep_ = makers.model())) steps.push_back(&modelStep_->step());
    if (makers.language && (languageStep_ = makers.language())) steps.push_back(&languageStep_->step());
    if (makers.groqKey) own(makers.groqKey(groqKeyStore_));
    if (makers.ready) own(makers.ready());
    containerVC_->configure(std::move(steps));

    std::weak_ptr<OnboardingWindowController*> weak = self_;
    containerVC_->onComplete = [weak] {
        if (auto self = weak.lock()) (*self)->completeOnboarding();
    };
}

void OnboardingWindowController::setTranscriptionService(std::shared_ptr<TranscriptionService> service) {
    // The raw service goes to the model step for listing models; the wrapper is for downloads and
    // is null when the service is null.
    transcriptionService_ = service;
    modelService_ = OnboardingModelService::over(std::move(service));
}

void OnboardingWindowController::showOnboarding() {
    std::weak_ptr<OnboardingWindowController*> weak = self_;
    // The model callbacks are set on every call, with the service in place at that time.
    if (modelStep_) {
        modelStep_->setTranscriptionService(transcriptionService_);
        modelStep_->setOnModelSelected([weak](const std::string& name) {
            auto self = weak.lock();
            if (self && (*self)->onModelSelect) (*self)->onModelSelect(name);
        });
        modelStep_->setOnStartDownload([weak](const std::string& name) {
            if (auto self = weak.lock()) (*self)->startModelDownload(name);
        });
    }
    // No activation policy to switch on this desktop: a normal window with a taskbar entry.
    if (!window_->isVisible()) fitToScreen();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void OnboardingWindowController::startModelDownload(const std::string& name) {
    if (!modelService_) return;
    // The choice is saved and reported before the download, so it holds even if the download
    // fails.
    defaults().setString(TranscriptionService::selectedModelKey, name);
    if (onModelSelect) onModelSelect(name);
    std::weak_ptr<OnboardingWindowController*> weak = self_;
    modelService_->setOnStateChange([weak](const ServiceState& state) {
        if (auto self = weak.lock()) (*self)->handleDownloadState(state);
    });
    // One download at a time: the one running is cancelled before the next starts, so it
    // can neither end ready nor touch the new model's folder.
    if (const auto running = modelService_->loadingTask()) running->cancel();
    platform::core::CancellationToken token;
    // The new token is stored before initialize, so a later call can cancel this download.
    modelService_->setLoadingTask(token);
    // Remembered only so an error state can name the model that failed.
    downloadingModel_ = name;
    platform::core::Log::event(platform::core::Emoji::download, "Onboarding: downloading model " + name);
    modelService_->initialize(name, token);
}

void OnboardingWindowController::handleDownloadState(const ServiceState& state) {
    // Every state is passed on to the owner before the step sees it, including idle.
    if (onServiceStateChange) onServiceStateChange(state);
    if (!modelStep_) return;
    switch (state.kind()) {
        case ServiceState::Kind::loading:
            modelStep_->updateDownloadProgress(state.model(), state.progress());
            break;
        case ServiceState::Kind::ready:
            // Ready marks the service's current model, which may differ from downloadingModel_.
            modelStep_->markModelReady(modelService_ ? modelService_->currentModel() : std::string());
            break;
        case ServiceState::Kind::error:
            // The step's progress would otherwise wait for an end that never comes.
            if (downloadingModel_) modelStep_->downloadFailed(*downloadingModel_, state.message());
            break;
        case ServiceState::Kind::idle:
            break;
    }
}

void OnboardingWindowController::completeOnboarding() {
    // Set before the window closes, so windowWillClose skips onDismiss.
    completedNormally_ = true;
    if (languageStep_) {
        const auto picked = languageStep_->picked();
        // An empty pick leaves the language store untouched; otherwise the first pick becomes the
        // selected language.
        if (!picked.empty()) {
            languages().setFavorites(picked);
            languages().select(picked.front());
        }
    }
    // The close runs onClose and windowWillClose, which returns early here.
    if (window_) window_->close();
    if (onComplete) {
        auto complete = onComplete;  // the owner drops this controller from inside
        complete();
    }
}

void OnboardingWindowController::windowWillClose() {
    // After a normal end, the close is not a dismissal.
    if (completedNormally_) return;
    // Closed before the end: nothing is stored; a started download keeps running.
    if (onDismiss) {
        auto dismiss = onDismiss;
        dismiss();
    }
}

}  // namespace zeduv
