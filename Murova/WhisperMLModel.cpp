/*
 * Holds one stage's loaded model behind a mutex, loads it through the runtime, and finds a model
 * folder's stage files. A load counts the request in a process-wide counter and, only on success,
 * swaps the new model in through setModel; unloading swaps in null, which modelState reports as
 * unloaded.
 */
#include "Murova/WhisperMLModel.h"

#include "OstrelCore/ModelUtilities.h"
#include "platform/ml/StageCheck.h"

#include <atomic>

namespace murova {

using platform::core::unexpected;

// Returns a copy of the pointer taken under the lock, so the caller keeps the model alive even if
// another thread unloads it right after.
std::shared_ptr<MLModel> WhisperMLModel::model() const {
    std::lock_guard lock(mutex_);
    return model_;
}

void WhisperMLModel::setModel(std::shared_ptr<MLModel> model) {
    std::lock_guard lock(mutex_);
    model_ = std::move(model);
}

namespace {
// Shared by every stage in the process. Only the non-prewarm path increments it, and it does so
// before the load is tried, so failed loads are counted too.
std::atomic<std::uint64_t> runtimeLoads{0};
}  // namespace

platform::core::Expected<void, MLError> WhisperMLModel::loadModel(const std::filesystem::path& at, MLComputeUnits computeUnits,
                                                                  bool prewarmMode) {
    // Prewarming compiles a model elsewhere so that the real load is quick; this runtime has
    // nothing to compile, so a prewarm only checks that the load could succeed.
    if (prewarmMode) return platform::ml::checkStageFolder(at);
    MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    runtimeLoads.fetch_add(1);
    auto loaded = MLModel::load(at, configuration);
    if (!loaded) return unexpected(loaded.error());
    setModel(loaded.value());
    return {};
}

std::uint64_t WhisperMLModel::runtimeLoadCount() { return runtimeLoads.load(); }

void WhisperMLModel::unloadModel() { setModel(nullptr); }

ostrelcore::ModelState WhisperMLModel::modelState() const {
    return model() ? ostrelcore::ModelState::loaded : ostrelcore::ModelState::unloaded;
}

platform::core::Expected<WhisperModelFiles, WhisperError> locateModelFiles(const std::filesystem::path& modelFolder) {
    namespace MU = ostrelcore::ModelUtilities;
    WhisperModelFiles files;
    files.melSpectrogram = MU::detectModelURL(modelFolder, melSpectrogramModelName);
    files.audioEncoder = MU::detectModelURL(modelFolder, audioEncoderModelName);
    files.textDecoder = MU::detectModelURL(modelFolder, textDecoderModelName);
    const auto prefill = MU::detectModelURL(modelFolder, textDecoderContextPrefillModelName);
    // Existence checks report errors through ec instead of throwing, so a path whose check fails
    // counts as missing.
    std::error_code ec;
    for (const auto* path : {&files.melSpectrogram, &files.audioEncoder, &files.textDecoder})
        if (!std::filesystem::exists(*path, ec))
            return unexpected(WhisperError::modelsUnavailable("Model file not found at " + path->string()));
    // The prefill stage is optional: a missing file leaves the field empty instead of failing the
    // lookup.
    if (std::filesystem::exists(prefill, ec)) files.textDecoderContextPrefill = prefill;
    return files;
}

}  // namespace murova
