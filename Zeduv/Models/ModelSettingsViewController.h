#pragma once
// The settings pane of the transcription engine: the cloud engine card (choose the cloud,
// paste, replace and delete the key) and one card per local model (download, switch, cancel,
// delete), with a hint about the recommended model. The pane owns no engine state: it reads
// the local service and the cloud state, and turns card actions into calls on the cloud state,
// its own key store and the three model callbacks its owner sets. Main thread.
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Engines/ServiceState.h"
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Models/ModelHardware.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QVBoxLayout;

namespace platform::core {
class HttpSession;
}

namespace zeduv {

class CloudAvailability;
class CloudEngineCardView;
class KitLabel;
class LocalModelService;
class ModelCardView;
class TranscriptionService;

class ModelSettingsViewController : public ChromaPaneViewController {
public:
    struct Dependencies {
        std::optional<ModelHardware> hardware;                  // none: this machine
        std::shared_ptr<platform::core::HttpSession> session;   // none: the shared cloud session
        std::string keychainService = GroqKeyStore::defaultService;
    };

    ModelSettingsViewController();
    explicit ModelSettingsViewController(Dependencies dependencies);
    ~ModelSettingsViewController() override;

    QString paneTitle() const override;
    QString paneSubtitle() const override;
    void buildContent() override;

    // The local service (through the narrow interface the pane reads); null: none.
    void setTranscriptionService(std::shared_ptr<TranscriptionService> service);
    void setLocalService(std::shared_ptr<LocalModelService> service);
    const std::shared_ptr<LocalModelService>& localService() const { return service_; }
    // Registers the pane's observer once per availability object.
    void setCloudAvailability(std::shared_ptr<CloudAvailability> availability);
    const std::shared_ptr<CloudAvailability>& cloudAvailability() const { return availability_; }

    std::function<void(const std::string&)> onModelSelect;
    std::function<void(const std::string&)> onModelDelete;
    std::function<void(const std::string&)> onModelCancel;

    void rebuildCloudCard();
    void rebuildModelList();
    // Every change of the local service's state.
    void updateServiceState(const ServiceState& state);

    // The card actions (public for the window's tests).
    void handlePastedKey(const QString& text);
    void handleDeleteKey();
    void selectModel(const std::string& name);
    void actionModel(const std::string& name);

    const GroqKeyStore& keyStore() const { return keyStore_; }
    CloudEngineCardView* cloudCard() const { return cloudCard_; }
    const std::map<std::string, ModelCardView*>& cards() const { return cards_; }
    // The cards in the order shown.
    std::vector<std::pair<std::string, ModelCardView*>> orderedCards() const;
    const std::optional<std::string>& downloadingModel() const { return downloadingModel_; }
    const std::optional<double>& downloadProgress() const { return downloadProgress_; }
    KitLabel* hardwareHintLabel() const { return hintLabel_; }
    QWidget* engineHost() const { return engineHost_; }
    QWidget* modelsHost() const { return modelsHost_; }
    const ModelHardware& hardware() const { return hardware_; }

private:
    void showCardError(const QString& message);
    bool serviceLoading() const;

    Dependencies dependencies_;
    ModelHardware hardware_;
    GroqKeyStore keyStore_;
    std::shared_ptr<platform::core::HttpSession> session_;
    std::shared_ptr<LocalModelService> service_;
    std::shared_ptr<CloudAvailability> availability_;
    QWidget* engineHost_ = nullptr;
    QVBoxLayout* engineLayout_ = nullptr;
    QWidget* modelsHost_ = nullptr;
    QVBoxLayout* modelsLayout_ = nullptr;
    KitLabel* hintLabel_ = nullptr;
    CloudEngineCardView* cloudCard_ = nullptr;
    std::map<std::string, ModelCardView*> cards_;
    std::vector<std::string> order_;
    std::optional<std::string> downloadingModel_;
    std::optional<double> downloadProgress_;
    // Callbacks hold the pane through this, weakly.
    std::shared_ptr<ModelSettingsViewController*> self_;
};

}  // namespace zeduv
