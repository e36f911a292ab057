/*
 * Puts the transcription service behind the narrow model interface that the model views read. Each
 * adapter query forwards to the held service. The base class gives a default download size taken
 * from the model catalogue.
 */
#include "Zeduv/Models/LocalModelService.h"

#include "Zeduv/Engines/TranscriptionService.h"
#include "kit/ModelInfo.h"

namespace zeduv {

namespace {

// Overrides downloadSizeText too, so the service's own figure replaces the catalogue default.
class ServiceAdapter final : public LocalModelService {
public:
    explicit ServiceAdapter(std::shared_ptr<TranscriptionService> service) : service_(std::move(service)) {}
    std::string currentModel() const override { return service_->currentModel(); }
    ServiceState state() const override { return service_->state(); }
    bool hasRecognizer() const override { return service_->hasRecognizer(); }
    bool isModelDownloaded(const std::string& name) const override { return service_->isModelDownloaded(name); }
    std::optional<std::string> diskSizeText(const std::string& name) const override { return service_->diskSizeText(name); }
    std::string downloadSizeText(const std::string& name) const override { return service_->downloadSizeText(name); }

private:
    std::shared_ptr<TranscriptionService> service_;
};

}  // namespace

// The catalogue's size for the named model; an unknown name gives an empty string.
std::string LocalModelService::downloadSizeText(const std::string& name) const {
    const auto row = kit::ModelInfo::named(name);
    return row ? row->size : std::string();
}

// A null service gives a null interface rather than an adapter that would dereference it.
std::shared_ptr<LocalModelService> LocalModelService::over(std::shared_ptr<TranscriptionService> service) {
    if (!service) return nullptr;
    return std::make_shared<ServiceAdapter>(std::move(service));
}

}  // namespace zeduv
