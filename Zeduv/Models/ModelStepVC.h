#pragma once
// The onboarding step that picks the local Whisper model: one row per offered model, the one
// recommended for this machine preselected and badged, the models on disk marked, and below
// them either a prompt to download the chosen model or the progress of the running download.
// The step downloads nothing itself: its button reports the model to the host, which starts
// the load and reports progress back. Main thread.
#include "Zeduv/Contracts/OnboardingStepViewController.h"
#include "Zeduv/Models/ModelHardware.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zeduv {

class KitLabel;
class LocalModelService;
class ModelOnboardRow;
class TranscriptionService;
class VLButton;
class VLProgressBar;

class ModelStepVC : public OnboardingStepViewController {
public:
    // `hardware`: none reads this machine.
    explicit ModelStepVC(std::optional<ModelHardware> hardware = std::nullopt);
    ~ModelStepVC() override;

    void setTranscriptionService(std::shared_ptr<TranscriptionService> service);
    void setLocalService(std::shared_ptr<LocalModelService> service);

    std::function<void(const std::string&)> onModelSelected;
    std::function<void(const std::string&)> onStartDownload;

    QWidget* view() override;
    bool canContinue() const override { return selectedModelName_.has_value(); }
    void stepDidAppear() override;

    // From the host: the service loads `modelName` (progress none: preparing).
    void updateDownloadProgress(const std::string& modelName, std::optional<double> progress);
    // From the host: the model is on disk and loaded.
    void markModelReady(const std::string& name);
    // From the host: the download of `name` failed; the prompt comes back with the message so
    // the user can try again.
    void downloadFailed(const std::string& name, const std::string& message);

    void selectModel(const std::string& name);
    void startDownloadTapped();

    const std::optional<std::string>& selectedModelName() const { return selectedModelName_; }
    const std::optional<std::string>& downloadingModel() const { return downloadingModel_; }
    const std::map<std::string, ModelOnboardRow*>& rows() const { return rows_; }
    QWidget* progressAreaView() const { return area_; }
    VLProgressBar* progressBar() const { return progressBar_; }
    KitLabel* progressLabel() const { return progressLabel_; }
    KitLabel* progressModelLabel() const { return progressModelLabel_; }
    VLButton* downloadButton() const { return downloadButton_; }
    KitLabel* downloadHintLabel() const { return downloadHintLabel_; }

private:
    void buildView();
    void buildProgressArea();
    void updateRowHighlights();
    void updateArea();
    void applyProgress(const QString& title, std::optional<double> progress);
    bool isDownloaded(const std::string& name) const;
    std::string displayName(const std::string& name) const;

    ModelHardware hardware_;
    std::shared_ptr<LocalModelService> service_;
    std::optional<std::string> selectedModelName_;
    std::map<std::string, ModelOnboardRow*> rows_;
    std::optional<std::string> downloadingModel_;
    std::optional<QString> failure_;  // the last failed download's message
    QWidget* root_ = nullptr;
    QWidget* area_ = nullptr;
    VLProgressBar* progressBar_ = nullptr;
    KitLabel* progressLabel_ = nullptr;
    KitLabel* progressModelLabel_ = nullptr;
    VLButton* downloadButton_ = nullptr;
    KitLabel* downloadHintLabel_ = nullptr;
    std::shared_ptr<ModelStepVC*> self_;
};

}  // namespace zeduv
