/*
 * Maps the prediction helpers onto the model's blocking prediction call and gives each
 * compute-unit value a fixed name.
 */
#include "Murova/MLModelExtensions.h"

namespace murova {

MLPredictionResult asyncPrediction(const MLModel& model, const MLFeatureProvider& from, const MLPredictionOptions& options) {
    return model.prediction(from, options);
}

MLPredictionResult asyncPrediction(const MLModel& model, const MLFeatureProvider& from, MLState& usingState,
                                   const MLPredictionOptions& options) {
    (void)usingState;
    return model.prediction(from, options);
}

std::string description(MLComputeUnits units) {
    switch (units) {
        case MLComputeUnits::cpuOnly: return "cpuOnly";
        case MLComputeUnits::cpuAndGPU: return "cpuAndGPU";
        case MLComputeUnits::all: return "all";
        case MLComputeUnits::cpuAndNeuralEngine: return "cpuAndNeuralEngine";
    }
    // Reached only for a value outside the four enumerators, since every case returns.
    return "unknown";
}

std::string displayName(MLComputeUnits units) {
    switch (units) {
        case MLComputeUnits::cpuOnly: return "CPU";
        case MLComputeUnits::cpuAndGPU: return "GPU";
        case MLComputeUnits::all: return "All";
        case MLComputeUnits::cpuAndNeuralEngine: return "Neural Engine";
    }
    // As above, only for a value that matches no case.
    return "Unknown";
}

}  // namespace murova
