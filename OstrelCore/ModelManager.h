#pragma once
// Drives one set of models through download, prewarming, loading and unloading with a
// ModelLoader that does the work, keeps the state (with a change callback) and the model
// path, and lets many callers ask for loaded models at once while one load runs.
//
// State and path are guarded by a lock; the change callback runs after the change, outside
// the lock, on the thread that made it. Only ensureModelsLoaded is meant for concurrent
// callers; the other operations follow the caller's order. Every operation blocks.
#include "OstrelCore/LoadModelsCoordinator.h"
#include "OstrelCore/ModelDownloader.h"
#include "OstrelCore/ModelLoader.h"
#include "OstrelCore/ModelState.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ostrelcore {

class ModelManager {
public:
    using ModelStateCallback = std::function<void(ModelState oldState, ModelState newState)>;

    ModelManager(std::shared_ptr<ModelLoader> loader, std::shared_ptr<ModelDownloader> downloader);
    virtual ~ModelManager() = default;
    ModelManager(const ModelManager&) = delete;
    ModelManager& operator=(const ModelManager&) = delete;

    virtual ModelState modelState() const;
    // Stores the state; a change calls the callback with (old, new).
    virtual void setModelState(ModelState state);
    virtual ModelStateCallback modelStateCallback() const;
    virtual void setModelStateCallback(ModelStateCallback callback);
    virtual std::optional<std::filesystem::path> modelPath() const;
    virtual std::optional<std::filesystem::path> modelFolder() const;

    const std::shared_ptr<ModelDownloader>& downloader() const { return downloader_; }
    const std::shared_ptr<ModelLoader>& loader() const { return loader_; }

    virtual ModelResult<void> ensureModelsLoaded();
    virtual ModelResult<void> downloadModels(const TransferProgressHandler& progressCallback = {});
    virtual ModelResult<void> prewarmModels();
    virtual ModelResult<void> loadModels();
    virtual void unloadModels();

    // Loading, loaded or downloaded.
    virtual bool isAvailable() const;
    virtual bool isLoaded() const;

protected:
    // The object's own class name without its namespace ("ModelManager", or a subclass's).
    virtual const std::string& loggerName() const;

private:
    ModelResult<std::filesystem::path> findModelPath() const;
    void setModelPath(std::filesystem::path path);
    std::string line(const std::string& text) const;

    mutable std::mutex mutex_;  // guards state_, callback_ and path_
    ModelState state_ = ModelState::unloaded;
    ModelStateCallback callback_;
    std::optional<std::filesystem::path> path_;
    const std::shared_ptr<ModelDownloader> downloader_;
    const std::shared_ptr<ModelLoader> loader_;
    mutable std::once_flag loggerNameOnce_;
    mutable std::string loggerName_;
    LoadModelsCoordinator coordinator_;
};

}  // namespace ostrelcore
