#pragma once
// What the onboarding window needs of the steps it talks to after building them: the model
// step (its service, its choice and download callbacks, and the download's progress) and the
// language step (the picked codes). The rooms that build those steps hand them over through
// these interfaces, so the window knows nothing else of them.
#include "Zeduv/Contracts/OnboardingStepViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

class TranscriptionService;

class OnboardingModelStep {
public:
    virtual ~OnboardingModelStep() = default;
    virtual OnboardingStepViewController& step() = 0;

    // The local transcription service the step lists and marks downloaded models with.
    virtual void setTranscriptionService(std::shared_ptr<TranscriptionService> service) = 0;
    // The user chose a row / pressed the download button.
    virtual void setOnModelSelected(std::function<void(const std::string& name)> callback) = 0;
    virtual void setOnStartDownload(std::function<void(const std::string& name)> callback) = 0;

    // A download's progress (none: preparing), its end, its failure.
    virtual void updateDownloadProgress(const std::string& name, std::optional<double> progress) = 0;
    virtual void markModelReady(const std::string& name) = 0;
    virtual void downloadFailed(const std::string& name, const std::string& message) = 0;
};

class OnboardingLanguageStep {
public:
    virtual ~OnboardingLanguageStep() = default;
    virtual OnboardingStepViewController& step() = 0;
    // The picked language codes, in pick order.
    virtual std::vector<std::string> picked() const = 0;
};

}  // namespace zeduv
