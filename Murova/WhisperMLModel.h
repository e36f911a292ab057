#pragma once
// A stage that owns one loaded model, and the model folder's stage files.
#include "Murova/MLTypes.h"
#include "Murova/ModelStageError.h"
#include "OstrelCore/ModelState.h"
#include "platform/core/Expected.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace murova {

class WhisperMLModel {
public:
    virtual ~WhisperMLModel() = default;

    // The loaded model, or null. Predictions take their own reference, so replacing the
    // model never pulls it from under a running prediction.
    virtual std::shared_ptr<MLModel> model() const;
    virtual void setModel(std::shared_ptr<MLModel> model);

    // Loads the model file. In prewarm mode nothing is loaded: the stage folder, its
    // manifest and the checkpoint's configuration and weight header are checked, so that a
    // prewarm fails where the load would. A failure is the runtime's error, and the stage
    // keeps the model it had.
    virtual platform::core::Expected<void, MLError> loadModel(const std::filesystem::path& at, MLComputeUnits computeUnits,
                                                              bool prewarmMode);
    virtual void unloadModel();
    // How many models the default load has asked the runtime for in this process.
    static std::uint64_t runtimeLoadCount();

    // Loaded while a model is set, unloaded otherwise.
    ostrelcore::ModelState modelState() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<MLModel> model_;
};

// The optional stage that fills the start of the key/value cache for a task and language. A
// folder without it is complete; one whose prefill the runtime cannot run is used without.
class TextDecoderContextPrefill : public WhisperMLModel {};

// The base names of the stage files in a model folder.
inline constexpr const char* melSpectrogramModelName = "MelSpectrogram";
inline constexpr const char* audioEncoderModelName = "AudioEncoder";
inline constexpr const char* textDecoderModelName = "TextDecoder";
inline constexpr const char* textDecoderContextPrefillModelName = "TextDecoderContextPrefill";

struct WhisperModelFiles {
    std::filesystem::path melSpectrogram;
    std::filesystem::path audioEncoder;
    std::filesystem::path textDecoder;
    std::optional<std::filesystem::path> textDecoderContextPrefill;  // present when the file exists
};

// Locates the four stage files with the model-file lookup. The mel, encoder and decoder
// files are required, checked in that order: a missing one fails with modelsUnavailable
// "Model file not found at <path>".
platform::core::Expected<WhisperModelFiles, WhisperError> locateModelFiles(const std::filesystem::path& modelFolder);

}  // namespace murova
