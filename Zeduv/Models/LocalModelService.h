#pragma once
// What the engine pane and the onboarding model step read of the local transcription service:
// its current model, its state, whether it holds a loaded recognizer and what is on disk.
// The application hands over the real service; tests give a fake. Main thread.
#include "Zeduv/Engines/ServiceState.h"

#include <memory>
#include <optional>
#include <string>

namespace zeduv {

class TranscriptionService;

class LocalModelService {
public:
    virtual ~LocalModelService() = default;
    virtual std::string currentModel() const = 0;
    virtual ServiceState state() const = 0;
    virtual bool hasRecognizer() const = 0;
    virtual bool isModelDownloaded(const std::string& name) const = 0;
    // The size on disk of a downloaded model, formatted ("145.2 MB"); none when not on disk.
    virtual std::optional<std::string> diskSizeText(const std::string& name) const = 0;
    // What downloading the model fetches ("~290MB"): the hub's listing when one was kept
    // for it, else the catalogue's figure.
    virtual std::string downloadSizeText(const std::string& name) const;

    // The service behind this interface; null for a null service.
    static std::shared_ptr<LocalModelService> over(std::shared_ptr<TranscriptionService> service);
};

}  // namespace zeduv
