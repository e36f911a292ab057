/*
 * Validates a stage folder in order and returns the first error found: the folder must exist, its
 * manifest must name a known stage, the checkpoint one level up must have a loadable config, and
 * every stage except the mel spectrogram must also have a safetensors header that opens.
 */
#include "platform/ml/StageCheck.h"

#include "platform/ml/Safetensors.h"
#include "platform/ml/StageManifest.h"
#include "platform/ml/WhisperConfig.h"

namespace platform::ml {

using platform::core::unexpected;

platform::core::Expected<void, MLError> checkStageFolder(const std::filesystem::path& location) {
    std::error_code ec;
    if (!std::filesystem::is_directory(location, ec))
        return unexpected(MLError{MLError::Kind::modelNotFound, "No model at " + location.string()});
    auto stage = readStageManifest(location);
    if (!stage) return unexpected(stage.error());
    // A trailing slash leaves an empty filename, e.g. "model/AudioEncoder.mlmodelc/". Dropping it
    // first makes parent_path give "model" rather than the stage folder itself.
    auto folder = location.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    const auto checkpoint = folder.parent_path();
    auto config = WhisperConfig::load(checkpoint);
    if (!config) return unexpected(config.error());  // also checks the dimensions
    // The mel stage needs only the dimensions; the others read the weights.
    if (stage.value() == WhisperStage::melSpectrogram) return {};
    auto weights = Safetensors::open(checkpoint / "model.safetensors");
    if (!weights) return unexpected(weights.error());
    return {};
}

}  // namespace platform::ml
