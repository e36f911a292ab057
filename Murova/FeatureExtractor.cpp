/*
 * Runs the mel-spectrogram model on one window of audio. Before predicting, it checks that the
 * input is a multi-array, that a model is loaded and that the token is not yet cancelled. The
 * prediction runs inside an "ExtractAudioFeatures" signpost, and its "melspectrogram_features"
 * output is returned as a shared value. The two size queries read the loaded model's input and
 * output descriptions.
 */
#include "Murova/FeatureExtractor.h"

#include "Murova/FeatureProviders.h"
#include "Murova/MLModelExtensions.h"
#include "Murova/ModelDimensions.h"
#include "OstrelCore/Logging.h"


namespace murova {

using ostrelcore::Logging;
using platform::core::unexpected;

// The model is read once into a local and passed to the description lookup as a raw pointer.
std::optional<int> FeatureExtractor::melCount() const {
    const auto m = model();
    return ModelUtilities::dimensionAsInt(ModelUtilities::getModelOutputDimension(m.get(), "melspectrogram_features", 1));
}

std::optional<int> FeatureExtractor::windowSamples() const {
    const auto m = model();
    return ModelUtilities::dimensionAsInt(ModelUtilities::getModelInputDimension(m.get(), "audio", 0));
}

platform::core::Expected<std::shared_ptr<FeatureExtractorOutputType>, ModelStageError> FeatureExtractor::logMelSpectrogram(
    const AudioProcessorOutputType& fromAudio, const platform::core::CancellationToken& cancellation) {
    const MLMultiArray* audio = asMultiArray(fromAudio);
    if (!audio) return unexpected(ModelStageError{WhisperError::audioProcessingFailed("FeatureExtractor input must be MLMultiArray")});
    const auto m = model();
    if (!m) return unexpected(ModelStageError{WhisperError::modelsUnavailable("Models are unavailable")});
    // Cancellation is checked here only once. Cancellation during the prediction reaches the model
    // through options.cancellation.
    if (cancellation.isCancelled()) return unexpected(ModelStageError{cancellationError()});

    const auto& signposter = Logging::FeatureExtractor::signposter();
    auto interval = Logging::beginSignpost("ExtractAudioFeatures", signposter);
    MLPredictionOptions options;
    options.cancellation = cancellation;
    auto result = asyncPrediction(*m, MelSpectrogramInput(*audio), options);
    // The interval is closed before the result is inspected, so a failed prediction still ends its
    // signpost.
    Logging::endSignpost("ExtractAudioFeatures", interval, signposter);
    if (!result) return unexpected(ModelStageError{result.error()});
    // A prediction that succeeds but lacks the named output is reported as audioProcessingFailed,
    // not as a model error.
    const auto features = MelSpectrogramOutput(result.value()).melspectrogramFeatures();
    if (!features)
        return unexpected(ModelStageError{WhisperError::audioProcessingFailed("Mel model gave no melspectrogram_features")});
    // The features are copied into an MLMultiArrayValue and handed back through the base-class
    // pointer type.
    return std::shared_ptr<FeatureExtractorOutputType>(std::make_shared<MLMultiArrayValue>(*features));
}

}  // namespace murova
