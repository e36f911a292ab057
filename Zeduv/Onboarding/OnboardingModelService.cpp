/*
 * Adapts the application's transcription service to the narrow interface that onboarding's model
 * download uses. over wraps a service in a private class whose every method forwards to the
 * wrapped service, so callers hold only an OnboardingModelService and share the one service
 * object.
 */
#include "Zeduv/Onboarding/OnboardingModelService.h"

#include "Zeduv/Engines/TranscriptionService.h"

namespace zeduv {

namespace {
class TranscriptionModelService : public OnboardingModelService {
public:
    explicit TranscriptionModelService(std::shared_ptr<TranscriptionService> service) : service_(std::move(service)) {}

    void initialize(const std::string& name, platform::core::CancellationToken token) override {
        // The service reports a failure through its state; the completion has nothing to add.
        service_->initialize(name, {}, std::move(token));
    }
    void setOnStateChange(std::function<void(const ServiceState&)> callback) override {
        service_->setOnStateChange(std::move(callback));
    }
    std::optional<platform::core::CancellationToken> loadingTask() const override { return service_->loadingTask(); }
    void setLoadingTask(std::optional<platform::core::CancellationToken> task) override {
        service_->setLoadingTask(std::move(task));
    }
    std::string currentModel() const override { return service_->currentModel(); }

private:
    std::shared_ptr<TranscriptionService> service_;
};
}  // namespace

// A null service yields null rather than a wrapper, so callers test the result; for example, the
// window controller's startModelDownload returns at once when it has none.
std::shared_ptr<OnboardingModelService> OnboardingModelService::over(std::shared_ptr<TranscriptionService> service) {
    if (!service) return nullptr;
    return std::make_shared<TranscriptionModelService>(std::move(service));
}

}  // namespace zeduv
