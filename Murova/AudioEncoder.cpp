/*
 * Runs the loaded encoder model on log-mel features. The generic overload unwraps the feature
 * value to a multi-array, calls the typed overload and wraps the embeddings back into a shared
 * output value. The typed overload checks the model and cancellation, runs the prediction inside
 * an "EncodeAudio" signpost interval and takes "encoder_output_embeds" from the output.
 */
#include "Murova/AudioEncoder.h"

#include "Murova/FeatureProviders.h"
#include "Murova/MLModelExtensions.h"
#include "Murova/ModelDimensions.h"
#include "OstrelCore/Logging.h"


namespace murova {

using ostrelcore::Logging;
using platform::core::unexpected;

std::optional<int> AudioEncoder::embedSize() const {
    const auto m = model();
    // Dimension 1 of the output embeddings; empty when dimensionAsInt gives no int.
    return ModelUtilities::dimensionAsInt(ModelUtilities::getModelOutputDimension(m.get(), "encoder_output_embeds", 1));
}

std::optional<int> AudioEncoder::sequenceLength() const {
    const auto m = model();
    return ModelUtilities::dimensionAsInt(ModelUtilities::getModelOutputDimension(m.get(), "encoder_output_embeds", 3));
}

platform::core::Expected<std::shared_ptr<AudioEncoderOutputType>, ModelStageError> AudioEncoder::encodeFeatures(
    const FeatureExtractorOutputType& features, const platform::core::CancellationToken& cancellation) {
    const MLMultiArray* array = asMultiArray(features);
    if (!array) return unexpected(ModelStageError{WhisperError::audioProcessingFailed("AudioEncoder input must be MLMultiArray")});
    auto encoded = encodeFeatures(*array, cancellation);
    if (!encoded) return unexpected(encoded.error());
    // An empty optional passes on as a null output, not as a failure.
    if (!encoded.value()) return std::shared_ptr<AudioEncoderOutputType>();
    // The embeddings are copied into a new MLMultiArrayValue.
    return std::shared_ptr<AudioEncoderOutputType>(std::make_shared<MLMultiArrayValue>(*encoded.value()));
}

platform::core::Expected<std::optional<MLMultiArray>, ModelStageError> AudioEncoder::encodeFeatures(
    const MLMultiArray& features, const platform::core::CancellationToken& cancellation) {
    const auto m = model();
    if (!m) return unexpected(ModelStageError{WhisperError::modelsUnavailable("Models are unavailable")});
    // Cancellation is checked once here; during the prediction, the token travels in the
    // prediction options.
    if (cancellation.isCancelled()) return unexpected(ModelStageError{cancellationError()});

    const auto& signposter = Logging::AudioEncoding::signposter();
    auto interval = Logging::beginSignpost("EncodeAudio", signposter);
    MLPredictionOptions options;
    options.cancellation = cancellation;
    auto result = asyncPrediction(*m, AudioEncoderInput(features), options);
    // The interval is closed before the result is checked, so it also ends when the prediction
    // fails.
    Logging::endSignpost("EncodeAudio", interval, signposter);
    if (!result) return unexpected(ModelStageError{result.error()});
    const auto embeds = AudioEncoderOutput(result.value()).encoder_output_embeds();
    if (!embeds) return unexpected(ModelStageError{WhisperError::audioProcessingFailed("Encoder model gave no encoder_output_embeds")});
    return std::optional<MLMultiArray>(*embeds);
}

}  // namespace murova
