/*
 * Defines the compute-options constructor: an absent audio-encoder choice becomes
 * cpuAndNeuralEngine, and the other three stages are stored as given.
 */
#include "Murova/MurovaConfig.h"

namespace murova {

ModelComputeOptions::ModelComputeOptions(MLComputeUnits melCompute, std::optional<MLComputeUnits> audioEncoderCompute,
                                         MLComputeUnits textDecoderCompute, MLComputeUnits prefillCompute)
    : melCompute(melCompute),
      audioEncoderCompute(audioEncoderCompute.value_or(MLComputeUnits::cpuAndNeuralEngine)),
      textDecoderCompute(textDecoderCompute),
      prefillCompute(prefillCompute) {}

}  // namespace murova
