/*
 * Builds and drives the transcription-engine pane: one host holds the cloud card, another one card
 * per local model, and both are rebuilt from scratch when the cloud state or the local service
 * changes. Card and observer callbacks reach the pane only through a weak pointer to self_, so a
 * callback that fires after the pane is destroyed does nothing. The pane remembers which model is
 * loading and its progress across rebuilds; updateServiceState rebuilds, or when only the progress
 * value moves, updates that card's bar and meta line in place. Pasted keys go through
 * CloudKeyCheck and come back as card errors.
 */
#include "Zeduv/Models/ModelSettingsViewController.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/KeychainHelper.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLProgressBar.h"
#include "Zeduv/Models/CloudAddressText.h"
#include "Zeduv/Models/CloudEngineCardView.h"
#include "Zeduv/Models/CloudKeyCheck.h"
#include "Zeduv/Models/CloudKeyPage.h"
#include "Zeduv/Models/LocalModelService.h"
#include "Zeduv/Models/ModelCardView.h"
#include "Zeduv/Models/WrappingLabel.h"
#include "kit/CloudTransport.h"
#include "kit/GroqWire.h"

#include <QVBoxLayout>

#include <cmath>

namespace zeduv {

namespace {

using Weak = std::weak_ptr<ModelSettingsViewController*>;

// Runs `f` with the pane while it exists.
template <typename F>
auto withPane(Weak weak, F f) {
    // The lambda copies the weak pointer; lock fails once the destructor resets self_, and the
    // double dereference turns the shared pointer-to-pointer into the pane.
    return [weak, f](auto&&... args) {
        if (auto self = weak.lock()) f(**self, std::forward<decltype(args)>(args)...);
    };
}

// A NaN or infinite value becomes no progress, so it never reaches a bar or a meta line.
std::optional<double> finiteOnly(std::optional<double> progress) {
    if (progress && !std::isfinite(*progress)) return std::nullopt;
    return progress;
}

// A host of cards: a vertical stack, 8 apart.
QWidget* makeHost(QVBoxLayout*& layout) {
    auto* host = new QWidget;
    layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return host;
}

void clear(QVBoxLayout* layout) {
    // takeAt(0) until it returns null empties the layout; the layout item is deleted at once, its
    // widget only later.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A card may be the sender of the click being handled.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace

// Default dependencies: this machine's hardware, the shared cloud session and the default key
// service.
ModelSettingsViewController::ModelSettingsViewController() : ModelSettingsViewController(Dependencies{}) {}

// Members initialise in declaration order, so dependencies_ is moved in before hardware_,
// keyStore_ and session_ read from it.
ModelSettingsViewController::ModelSettingsViewController(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      hardware_(dependencies_.hardware ? *dependencies_.hardware : ModelHardware::current()),
      keyStore_(dependencies_.keychainService),
      session_(dependencies_.session ? dependencies_.session : kit::CloudTransport::shared()),
      self_(std::make_shared<ModelSettingsViewController*>(this)) {}

// Resetting self_ first makes every pending weak callback a no-op before any other member is
// destroyed.
ModelSettingsViewController::~ModelSettingsViewController() { self_.reset(); }

QString ModelSettingsViewController::paneTitle() const { return Lq("settings.transcriptionEngine"); }
QString ModelSettingsViewController::paneSubtitle() const { return Lq("engine.subtitle"); }

// The hosts must exist before the rebuilds, which return early while a host is null.
void ModelSettingsViewController::buildContent() {
    addGroup(Lq("engine.section.engine"), Lq("engine.section.engine.explainer"));
    engineHost_ = makeHost(engineLayout_);
    addRow(engineHost_);

    addGroup(Lq("engine.section.localModels"));
    modelsHost_ = makeHost(modelsLayout_);
    addRow(modelsHost_);

    hintLabel_ = new KitLabel(QString::fromStdString(hardware_.hintText()));
    hintLabel_->setFont(VLFont::system(10.5));
    // Small text: the secondary text colour reads on the pane in both appearances.
    hintLabel_->setColor(VLColor::textSecondary());
    wrapping(hintLabel_);
    addRow(hintLabel_);

    // Rebuilds here too, since services set before the hosts existed found no host and built
    // nothing.
    addBottomSpacer(16);
    rebuildCloudCard();
    rebuildModelList();
}

void ModelSettingsViewController::setTranscriptionService(std::shared_ptr<TranscriptionService> service) {
    service_ = LocalModelService::over(std::move(service));
}

void ModelSettingsViewController::setLocalService(std::shared_ptr<LocalModelService> service) {
    service_ = std::move(service);
}

void ModelSettingsViewController::setCloudAvailability(std::shared_ptr<CloudAvailability> availability) {
    // Only a new non-null object gets an observer, so setting the same one again adds none; null
    // still clears availability_.
    const bool fresh = availability && availability != availability_;
    availability_ = std::move(availability);
    if (!fresh) return;
    availability_->addObserver(withPane(self_, [](ModelSettingsViewController& pane) {
        pane.rebuildCloudCard();
        pane.rebuildModelList();
    }));
}

bool ModelSettingsViewController::serviceLoading() const { return service_ && service_->state().isLoading(); }

// ---- The cloud card ----

void ModelSettingsViewController::rebuildCloudCard() {
    // Before buildContent there is no host, so there is nothing to build.
    if (!engineHost_) return;
    clear(engineLayout_);
    // Cleared with the host so no caller reaches a card already queued for deletion.
    cloudCard_ = nullptr;
    // An empty host would keep the spacing of a card under the group's header.
    engineHost_->setVisible(availability_ != nullptr);
    if (!availability_) return;

    auto* card = new CloudEngineCardView(availability_->cardState());
    // The cloud-choice callbacks hold the availability weakly, so a card never keeps it alive.
    std::weak_ptr<CloudAvailability> weakAvailability = availability_;
    card->onUseCloud = [weakAvailability] {
        if (auto a = weakAvailability.lock()) a->setChoice(kit::TranscriptionEngineChoice::cloud);
    };
    card->onDisableCloud = [weakAvailability] {
        if (auto a = weakAvailability.lock()) a->setChoice(kit::TranscriptionEngineChoice::local);
    };
    card->onPasteKey = withPane(self_, [](ModelSettingsViewController& pane, const QString& text) {
        pane.handlePastedKey(text);
    });
    card->onReplaceKey = withPane(self_, [](ModelSettingsViewController& pane) {
        // Replace only hides any error the card is showing.
        if (pane.cloudCard_) pane.cloudCard_->errorLabel()->hide();
    });
    card->onDeleteKey = withPane(self_, [](ModelSettingsViewController& pane) { pane.handleDeleteKey(); });
    card->onGetKey = [] { CloudKeyPage::open(); };
    engineLayout_->addWidget(card);
    cloudCard_ = card;
}

void ModelSettingsViewController::showCardError(const QString& message) {
    if (!cloudCard_) return;
    cloudCard_->errorLabel()->setText(message);
    cloudCard_->errorLabel()->show();
}

void ModelSettingsViewController::handlePastedKey(const QString& text) {
    const std::string pasted = text.toStdString();
    if (!kit::GroqWire::looksLikeKey(pasted)) {
        // Refused here: nothing is sent, stored or changed.
        showCardError(Lq("engine.key.error.notAGroqKey"));
        return;
    }
    // The check gets the key, the store's service name, the session and the cloud state; its
    // result comes back through withPane and is dropped if the pane is gone.
    CloudKeyCheck::start(pasted, keyStore_.service(), session_, availability_,
                         withPane(self_, [](ModelSettingsViewController& pane, const CloudKeyCheck::Result& result) {
                             switch (result.verdict) {
                                 case kit::GroqKeyVerdict::valid:
                                     // A valid key that was not stored shows the not-saved error,
                                     // with the keyring problem's text appended when one is known;
                                     // a stored key shows nothing.
                                     if (!result.stored) {
                                         QString message = Lq("engine.key.error.notSaved");
                                         if (result.keyringProblem)
                                             message += " " + Lq(KeychainHelper::problemTextKey(*result.keyringProblem));
                                         pane.showCardError(message);
                                     }
                                     break;
                                 case kit::GroqKeyVerdict::rejected:
                                     pane.showCardError(Lq("engine.key.error.rejected"));
                                     break;
                                 case kit::GroqKeyVerdict::malformed:
                                     pane.showCardError(Lq("engine.key.error.notAGroqKey"));
                                     break;
                                 case kit::GroqKeyVerdict::unreachable: {
                                     // Not asked at all when the address cannot be used: say why.
                                     const auto problem =
                                         pane.availability_ ? pane.availability_->addressProblem() : std::nullopt;
                                     pane.showCardError(problem ? CloudAddressText::message(*problem)
                                                                : Lq("engine.key.error.unreachable"));
                                     break;
                                 }
                             }
                         }));
}

void ModelSettingsViewController::handleDeleteKey() {
    // The key is removed even with no cloud state; with one, it is told of the change and the
    // choice goes back to local.
    keyStore_.deleteKey();
    if (!availability_) return;
    availability_->keyChanged();
    availability_->setChoice(kit::TranscriptionEngineChoice::local);
}

// ---- The model cards ----

void ModelSettingsViewController::rebuildModelList() {
    if (!modelsHost_) return;
    if (service_) {
        const ServiceState state = service_->state();
        // Catches a load already running at first build, so its card shows as downloading; only
        // updateServiceState clears the remembered model.
        if (state.isLoading()) {
            downloadingModel_ = state.model();
            downloadProgress_ = finiteOnly(state.progress());
        }
    }
    // Map and order go with the old cards so no pointer outlives its card.
    clear(modelsLayout_);
    cards_.clear();
    order_.clear();

    ModelCards::ListInputs in;
    in.hasService = service_ != nullptr;
    if (service_) {
        in.currentModel = service_->currentModel();
        in.serviceLoading = service_->state().isLoading();
        in.hasRecognizer = service_->hasRecognizer();
        // The lambdas each hold their own copy of the service pointer, so they stay valid if
        // service_ is replaced later.
        auto service = service_;
        in.isDownloaded = [service](const std::string& name) { return service->isModelDownloaded(name); };
        in.diskSize = [service](const std::string& name) { return service->diskSizeText(name); };
        in.downloadSize = [service](const std::string& name) { return service->downloadSizeText(name); };
    }
    in.cloudActive = availability_ && availability_->isCloudActive();
    in.downloadingModel = downloadingModel_;
    in.downloadProgress = downloadProgress_;
    in.recommendedName = hardware_.recommended().name;

    for (auto& listed : ModelCards::list(in)) {
        auto* card = new ModelCardView(listed.state);
        const std::string name = listed.name;
        // Each callback captures its card's name by value and works through the pane, not the
        // card.
        card->onSelect = withPane(self_, [name](ModelSettingsViewController& pane) { pane.selectModel(name); });
        card->onAction = withPane(self_, [name](ModelSettingsViewController& pane) { pane.actionModel(name); });
        modelsLayout_->addWidget(card);
        cards_[name] = card;
        order_.push_back(name);
    }
}

std::vector<std::pair<std::string, ModelCardView*>> ModelSettingsViewController::orderedCards() const {
    std::vector<std::pair<std::string, ModelCardView*>> out;
    // Follows order_, the sequence the list came in; cards_ is a map sorted by name. Both are
    // filled together, so at() always finds the name.
    for (const auto& name : order_) out.emplace_back(name, cards_.at(name));
    return out;
}

void ModelSettingsViewController::selectModel(const std::string& name) {
    // Ignored without a service, while any model loads, or for the model already in use.
    if (!service_ || serviceLoading() || name == service_->currentModel()) return;
    if (onModelSelect) onModelSelect(name);
}

void ModelSettingsViewController::actionModel(const std::string& name) {
    // The loading model's button cancels; this comes before the loading guard below, which would
    // otherwise block it.
    if (downloadingModel_ && *downloadingModel_ == name) {
        if (onModelCancel) onModelCancel(name);
        return;
    }
    if (!service_ || serviceLoading()) return;
    const bool onDisk = service_->isModelDownloaded(name);
    if (name == service_->currentModel()) {
        // The current model is never deleted from here; when it is not on disk yet its
        // button offers the download, which selecting it starts.
        if (!onDisk && onModelSelect) onModelSelect(name);
        return;
    }
    // Another model: on disk its button deletes it, otherwise selecting it starts the download.
    if (onDisk) {
        if (onModelDelete) onModelDelete(name);
    } else if (onModelSelect) {
        onModelSelect(name);
    }
}

void ModelSettingsViewController::updateServiceState(const ServiceState& state) {
    switch (state.kind()) {
        case ServiceState::Kind::loading: {
            const auto progress = finiteOnly(state.progress());
            // Same model still loading: the list is rebuilt only when progress appears or
            // vanishes.
            if (downloadingModel_ && *downloadingModel_ == state.model()) {
                const bool hadProgress = downloadProgress_.has_value();
                downloadProgress_ = progress;
                // From no progress to 0.1, or back, changes the card's layout, so it is rebuilt;
                // from 0.3 to 0.45 only moves the bar and rewrites the meta line.
                if (hadProgress != progress.has_value()) {
                    rebuildModelList();
                } else if (progress) {
                    auto it = cards_.find(state.model());
                    // Only a card built as downloading has a bar; a card without one is left as it
                    // is.
                    if (it != cards_.end() && it->second->progressBar()) {
                        it->second->progressBar()->setProgress(*progress, true);
                        it->second->metaLabel()->setText(QString::fromStdString(
                            it->second->metaText(ModelCardPhase::downloading(*progress))));
                    }
                }
            } else {
                // A different model began loading: remember it and rebuild so its card shows the
                // download.
                downloadingModel_ = state.model();
                downloadProgress_ = progress;
                rebuildModelList();
            }
            break;
        }
        case ServiceState::Kind::error:
        case ServiceState::Kind::ready:
            // Error and ready both end the download, so the remembered model and progress are
            // dropped and the cards rebuilt from the service.
            downloadingModel_.reset();
            downloadProgress_.reset();
            rebuildModelList();
            break;
        // Idle changes nothing shown.
        case ServiceState::Kind::idle: break;
    }
}

}  // namespace zeduv
