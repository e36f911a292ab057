#pragma once
// Prediction and loading helpers on models, and the texts of the compute-unit choices.
#include "Murova/MLTypes.h"
#include "platform/core/Expected.h"

#include <filesystem>
#include <memory>
#include <string>

namespace murova {

using MLPredictionResult = platform::core::Expected<std::shared_ptr<MLFeatureProvider>, MLError>;

// One prediction. The recognizer's operations run as blocking calls on worker threads, so
// the prediction runs on the calling thread; its error is the operation's error.
MLPredictionResult asyncPrediction(const MLModel& model, const MLFeatureProvider& from,
                                   const MLPredictionOptions& options = {});

// The state a stateful model carries from one prediction to the next. This runtime's models
// keep no state of their own, so it holds nothing.
struct MLState {};

// A stateful prediction. The runtime's models are stateless: this is the plain prediction,
// and the state is left as it is.
MLPredictionResult asyncPrediction(const MLModel& model, const MLFeatureProvider& from, MLState& usingState,
                                   const MLPredictionOptions& options = {});

// "cpuOnly", "cpuAndGPU", "all", "cpuAndNeuralEngine"; "unknown" for any other value.
std::string description(MLComputeUnits units);
// "CPU", "GPU", "All", "Neural Engine"; "Unknown" for any other value.
std::string displayName(MLComputeUnits units);

// A model-loading interface that nothing in the recognizer implements.
class MLModelLoading {
public:
    virtual ~MLModelLoading() = default;
    virtual platform::core::Expected<std::shared_ptr<MLModel>, MLError> loadModel(const std::filesystem::path& at,
                                                                                  MLComputeUnits computeUnits,
                                                                                  bool prewarmMode) = 0;
    virtual void unloadModel() = 0;
    // The first requirement with the flag false.
    platform::core::Expected<std::shared_ptr<MLModel>, MLError> loadModel(const std::filesystem::path& at,
                                                                          MLComputeUnits computeUnits) {
        return loadModel(at, computeUnits, false);
    }
};

}  // namespace murova
