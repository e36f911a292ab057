#pragma once
// What a model manager asks of the code that knows how its models are stored and loaded.
#include "OstrelCore/HubClient.h"
#include "OstrelCore/ModelDownloader.h"

#include <optional>
#include <string>

namespace ostrelcore {

class ModelLoader {
public:
    virtual ~ModelLoader() = default;
    // A folder that already holds the models, if any.
    virtual std::optional<std::string> modelFolder() const = 0;
    // Downloads the models and gives the folder that now holds them.
    virtual ModelResult<std::string> download(const ModelDownloader& downloader,
                                              const TransferProgressHandler& progressCallback) = 0;
    // Loads the models of the folder; with `prewarmMode` only to get them ready, not for use.
    virtual ModelResult<void> load(const std::string& folder, bool prewarmMode) = 0;
    virtual void unload() = 0;
};

}  // namespace ostrelcore
