#pragma once
// The audio-encoder stage: log-mel features to encoder embeddings through the
// "AudioEncoder" model.
#include "Murova/ModelStageError.h"
#include "Murova/StageHandOver.h"
#include "Murova/WhisperMLModel.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"

#include <memory>
#include <optional>

namespace murova {

class AudioEncoding {
public:
    virtual ~AudioEncoding() = default;
    // Width of one encoder embedding.
    virtual std::optional<int> embedSize() const = 0;
    // The embeddings of one window; null when the stage gives nothing.
    virtual platform::core::Expected<std::shared_ptr<AudioEncoderOutputType>, ModelStageError> encodeFeatures(
        const FeatureExtractorOutputType& features,
        const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) = 0;
};

class AudioEncoder : public AudioEncoding, public WhisperMLModel {
public:
    AudioEncoder() = default;
    // Dimensions 1 and 3 of the output "encoder_output_embeds" of the loaded model.
    std::optional<int> embedSize() const override;
    std::optional<int> sequenceLength() const;
    // Fails with audioProcessingFailed "AudioEncoder input must be MLMultiArray" for other
    // inputs, then as the multi-array form.
    platform::core::Expected<std::shared_ptr<AudioEncoderOutputType>, ModelStageError> encodeFeatures(
        const FeatureExtractorOutputType& features,
        const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none()) override;
    // Fails with modelsUnavailable when no model is loaded, with the cancellation error before
    // predicting, and with the prediction's own error.
    platform::core::Expected<std::optional<MLMultiArray>, ModelStageError> encodeFeatures(
        const MLMultiArray& features,
        const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());
};

}  // namespace murova
