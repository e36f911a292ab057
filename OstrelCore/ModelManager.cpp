/*
 * Carries out the model lifecycle. downloadModels records a path and moves the state from unloaded
 * to downloaded. prewarmModels and loadModels first download when unloaded, then call the loader.
 * unloadModels acts only on prewarmed or loaded models. A loader failure puts the state back to
 * unloaded and returns the loader's error, and state, path and callback are read and written under
 * mutex_ in separate short lock scopes.
 */
#include "OstrelCore/ModelManager.h"

#include "OstrelCore/Logging.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace ostrelcore {

namespace fs = std::filesystem;
using platform::core::unexpected;

namespace {

std::string stateText(ModelState state) { return std::string(description(state)); }

ModelError invalid(std::string message) { return toModelError(OstrelCoreError::invalidConfiguration(std::move(message))); }

}  // namespace

ModelManager::ModelManager(std::shared_ptr<ModelLoader> loader, std::shared_ptr<ModelDownloader> downloader)
    : downloader_(std::move(downloader)), loader_(std::move(loader)) {}

ModelState ModelManager::modelState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// The old state and the callback are copied under the lock, and the callback runs after the lock
// is released. So the callback may call modelState or setters without blocking on the
// non-recursive mutex_. Setting the same state again calls nothing.
void ModelManager::setModelState(ModelState state) {
    ModelState old;
    ModelStateCallback callback;
    {
        std::lock_guard lock(mutex_);
        old = state_;
        state_ = state;
        callback = callback_;
    }
    if (old != state && callback) callback(old, state);
}

ModelManager::ModelStateCallback ModelManager::modelStateCallback() const {
    std::lock_guard lock(mutex_);
    return callback_;
}

void ModelManager::setModelStateCallback(ModelStateCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

std::optional<fs::path> ModelManager::modelPath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void ModelManager::setModelPath(fs::path path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

std::optional<fs::path> ModelManager::modelFolder() const {
    // The loader is asked on every call; the result is not cached.
    auto folder = loader_->modelFolder();
    if (!folder) return std::nullopt;
    return fs::path(*folder);
}

const std::string& ModelManager::loggerName() const {
    // call_once computes the name once per object, even with concurrent callers. typeid of *this
    // gives the dynamic type, so a subclass logs under its own name.
    std::call_once(loggerNameOnce_, [this] {
        const char* mangled = typeid(*this).name();
        int status = 0;
        // With a null buffer, __cxa_demangle allocates the result with malloc, hence std::free. On
        // failure, the mangled name is used as it stands.
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        std::string name = status == 0 && demangled ? demangled : mangled;
        std::free(demangled);
        // Drop the namespaces, and any template arguments' with them.
        const auto angle = name.find('<');
        // The search for "::" starts before the first "<", so namespaces inside template arguments
        // stay. Example: "ns::Foo<ns::Bar>" has "<" at 7, the last "::" before it is at 2, and the
        // result is "Foo<ns::Bar>".
        const auto colons = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
        loggerName_ = colons == std::string::npos ? name : name.substr(colons + 2);
    });
    return loggerName_;
}

std::string ModelManager::line(const std::string& text) const { return "[" + loggerName() + "] " + text; }

ModelResult<fs::path> ModelManager::findModelPath() const {
    // A path recorded by a download or by modelFolder takes precedence over asking the loader
    // again.
    if (auto path = modelPath()) return *path;
    if (auto folder = modelFolder()) return *folder;
    return unexpected(invalid("No model path available. Call downloadModels() first, or provide modelFolder."));
}

ModelResult<void> ModelManager::downloadModels(const TransferProgressHandler& progressCallback) {
    const auto state = modelState();
    // Every state but unloaded skips, including busy states such as downloading.
    if (state != ModelState::unloaded) {
        Logging::debug(line("Models already downloaded (state: " + stateText(state) + "), skipping download"));
        return {};
    }
    // A folder from the loader skips the downloader entirely and is recorded as the model path.
    if (auto folder = modelFolder()) {
        Logging::debug(line("modelFolder is set, skipping download"));
        setModelPath(*folder);
        setModelState(ModelState::downloaded);
        return {};
    }
    Logging::info(line("Starting download process..."));
    setModelState(ModelState::downloading);
    // Without a downloader, the state has already moved to downloading. The invalidConfiguration
    // error then takes the failure branch below, like a loader failure.
    auto path = downloader_ ? loader_->download(*downloader_, progressCallback)
                            : ModelResult<std::string>(unexpected(invalid("No model downloader available")));
    if (!path) {
        // Going back to unloaded lets a later call retry the download.
        setModelState(ModelState::unloaded);
        Logging::error(line("Failed to download models: " + path.error().description()));
        return unexpected(path.error());
    }
    setModelPath(*path);
    setModelState(ModelState::downloaded);
    Logging::info(line("Models downloaded to " + *path));
    return {};
}

ModelResult<void> ModelManager::prewarmModels() {
    if (modelState() == ModelState::unloaded) {
        if (auto downloaded = downloadModels(); !downloaded) return downloaded;
    }
    auto path = findModelPath();
    if (!path) return unexpected(path.error());
    const auto state = modelState();
    if (state == ModelState::prewarmed) {
        Logging::debug(line("Models already prewarmed, skipping"));
        return {};
    }
    // Only a downloaded state may prewarm. Example: a loaded manager gets "Cannot prewarm in
    // state: Loaded".
    if (state != ModelState::downloaded) return unexpected(invalid("Cannot prewarm in state: " + stateText(state)));
    setModelState(ModelState::prewarming);
    auto loaded = loader_->load(path->string(), true);
    if (!loaded) {
        setModelState(ModelState::unloaded);
        Logging::error(line("Failed to prewarm models: " + loaded.error().description()));
        return loaded;
    }
    setModelState(ModelState::prewarmed);
    Logging::info(line("Models prewarmed successfully"));
    return {};
}

ModelResult<void> ModelManager::loadModels() {
    if (modelState() == ModelState::unloaded) {
        if (auto downloaded = downloadModels(); !downloaded) return downloaded;
    }
    auto path = findModelPath();
    if (!path) return unexpected(path.error());
    const auto state = modelState();
    if (state == ModelState::loaded) {
        Logging::debug(line("Models already loaded, skipping"));
        return {};
    }
    // Loading may start from prewarmed or downloaded; busy states are refused.
    if (state != ModelState::prewarmed && state != ModelState::downloaded) {
        return unexpected(invalid("Cannot load in state: " + stateText(state)));
    }
    setModelState(ModelState::loading);
    auto loaded = loader_->load(path->string(), false);
    if (!loaded) {
        setModelState(ModelState::unloaded);
        Logging::error(line("Failed to load models: " + loaded.error().description()));
        return loaded;
    }
    setModelState(ModelState::loaded);
    Logging::info(line("Models loaded successfully"));
    return {};
}

void ModelManager::unloadModels() {
    const auto state = modelState();
    // Unloaded, downloaded and busy states are left as they are, and the loader is not called.
    if (state != ModelState::prewarmed && state != ModelState::loaded) return;
    setModelState(ModelState::unloading);
    loader_->unload();
    setModelState(ModelState::unloaded);
}

ModelResult<void> ModelManager::ensureModelsLoaded() {
    if (modelState() == ModelState::loaded) return {};
    // The first check avoids the coordinator when models are loaded. The state is checked again
    // inside the closure, since it may have changed before the closure runs.
    return coordinator_.run([this]() -> ModelResult<void> {
        if (modelState() == ModelState::loaded) return {};
        if (auto downloaded = downloadModels(); !downloaded) return downloaded;
        return loadModels();
    });
}

bool ModelManager::isAvailable() const {
    const auto state = modelState();
    // Prewarmed does not count as available, although the loader has had the folder.
    return state == ModelState::loading || state == ModelState::loaded || state == ModelState::downloaded;
}

bool ModelManager::isLoaded() const { return modelState() == ModelState::loaded; }

}  // namespace ostrelcore
