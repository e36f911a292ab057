#pragma once
// The mel-spectrogram stage: one window of audio to log-mel features through the
// "MelSpectrogram" model.
#include "Murova/ModelStageError.h"
#include "Murova/StageHandOver.h"
#include "Murova/WhisperMLModel.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"

#include <memory>
#include <optional>

namespace murova {

class FeatureExtracting {
public:
    virtual ~FeatureExtracting() = default;
    // Mel bands of the stage's model.
    virtual std::optional<int> melCount() const = 0;
    // Samples of one input window.
    virtual std::optional<int> windowSamples() const = 0;
    // The features of one window; null when the stage gives nothing.
    virtual platform::core::Expected<std::shared_ptr<FeatureExtractorOutputType>, ModelStageError> logMelSpectrogram(
        const AudioProcessorOutputType& fromAudio,
        const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) = 0;
};

class FeatureExtractor : public FeatureExtracting, public WhisperMLModel {
public:
    FeatureExtractor() = default;
    // Dimension 1 of the output "melspectrogram_features" and dimension 0 of the input
    // "audio" of the loaded model's description.
    std::optional<int> melCount() const override;
    std::optional<int> windowSamples() const override;
    // Fails with audioProcessingFailed "FeatureExtractor input must be MLMultiArray" for
    // other inputs, with modelsUnavailable when no model is loaded, with the cancellation
    // error before predicting, and with the prediction's own error.
    platform::core::Expected<std::shared_ptr<FeatureExtractorOutputType>, ModelStageError> logMelSpectrogram(
        const AudioProcessorOutputType& fromAudio,
        const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) override;
};

}  // namespace murova
