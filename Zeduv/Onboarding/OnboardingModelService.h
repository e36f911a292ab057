#pragma once
// The part of the local transcription service that onboarding's model download uses: start a
// download and load, follow its states, and the one running load that may be cancelled.
#include "Zeduv/Engines/ServiceState.h"
#include "platform/core/CancellationToken.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zeduv {

class TranscriptionService;

class OnboardingModelService {
public:
    virtual ~OnboardingModelService() = default;
    // Downloads when needed and loads; failures arrive as the error state.
    virtual void initialize(const std::string& name, platform::core::CancellationToken token) = 0;
    virtual void setOnStateChange(std::function<void(const ServiceState&)> callback) = 0;
    virtual std::optional<platform::core::CancellationToken> loadingTask() const = 0;
    virtual void setLoadingTask(std::optional<platform::core::CancellationToken> task) = 0;
    virtual std::string currentModel() const = 0;

    // Over the application's local transcription service.
    static std::shared_ptr<OnboardingModelService> over(std::shared_ptr<TranscriptionService> service);
};

}  // namespace zeduv
