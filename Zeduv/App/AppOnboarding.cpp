// The application delegate's side of onboarding: the launch gate, and opening the window with
// the local service for its model step. Completing or closing onboarding sets the services up.
#include "Zeduv/App/App.h"

#include "Zeduv/Onboarding/OnboardingWindowController.h"
#include "Zeduv/Onboarding/PermissionChecker.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

namespace zeduv {

void App::setupServicesOrOnboard() {
    // The permission questions the environment answers (tests), else the checker's.
    const bool granted = environment_.microphoneAuthorized || environment_.accessibilityTrusted
                             ? microphoneAuthorized() && accessibilityTrusted()
                             : PermissionChecker::bothGranted();
    if (granted && !environment_.forceOnboarding) {
        setupServices();
        return;
    }
    showOnboarding();
}

void App::showOnboarding() {
    if (onboardingWindow_) {
        onboardingWindow_->showOnboarding();
        return;
    }
    // The model step lists, downloads and loads through the local service: it exists now.
    if (!transcriptionService_) transcriptionService_ = TranscriptionService::create(vadBox_, environment_.localService);
    onboardingWindow_ = std::make_unique<OnboardingWindowController>(groqKeyStore_);
    auto& window = *onboardingWindow_;
    window.setTranscriptionService(transcriptionService_);
    std::weak_ptr<App*> weak = self_;
    window.onModelSelect = [](const std::string& name) {
        platform::core::Defaults::standard().setString(TranscriptionService::selectedModelKey, name);
    };
    window.onServiceStateChange = [weak](const ServiceState& state) {
        if (auto self = weak.lock()) (*self)->handleServiceStateChange(state);
    };
    auto finished = [weak] {
        // Finished or closed: the microphone question has had its turn, so the next start
        // goes straight to the services.
        PermissionChecker::recordMicrophoneAsked();
        // The window is still inside its own close: it goes, and the services come, after.
        platform::core::Dispatch::main().async([weak] {
            auto self = weak.lock();
            if (!self) return;
            (*self)->onboardingWindow_.reset();
            (*self)->setupServices();
        });
    };
    window.onComplete = finished;
    window.onDismiss = finished;
    platform::core::Log::event(platform::core::Emoji::info, "Opening onboarding");
    window.showOnboarding();
}

}  // namespace zeduv
