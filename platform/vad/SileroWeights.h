#pragma once
// The weights of the 16 kHz Silero VAD v5 network, read from its ONNX file.
//
// The v5 file keeps its weights as Constant nodes inside the 16 kHz branch of the If node
// that tests the sample rate; they are found by their tensor names (stft.forward_basis_buffer,
// encoder.N.reparam_conv.weight/bias, decoder.rnn.*, decoder.decoder.2.*). Files that carry
// the same names as graph initializers are read as well.
#include "platform/core/Expected.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::vad {

// A float tensor with its shape (row-major).
struct WeightTensor {
    std::vector<long long> shape;
    std::vector<float> values;
    std::size_t size() const { return values.size(); }
};

struct SileroWeights {
    WeightTensor stftBasis;      // [258, 1, 256]: 129 real rows, then 129 imaginary rows
    WeightTensor encoderWeight[4];  // [128,129,3], [64,128,3], [64,64,3], [128,64,3]
    WeightTensor encoderBias[4];    // [128], [64], [64], [128]
    WeightTensor lstmWeightIh;   // [512, 128], gates in the order input, forget, cell, output
    WeightTensor lstmWeightHh;   // [512, 128]
    WeightTensor lstmBiasIh;     // [512]
    WeightTensor lstmBiasHh;     // [512]
    WeightTensor outputWeight;   // [1, 128, 1]
    WeightTensor outputBias;     // [1]
};

enum class SileroLoadError {
    unreadable = 1,   // the file cannot be opened or is not an ONNX model
    missingWeight,    // a tensor the network needs is absent
    badShape,         // a tensor has another shape than the network's
};

// Reads and checks every weight; errors name the file or the tensor at fault.
core::Expected<SileroWeights, core::Error> loadSileroWeights(const std::filesystem::path& file);

}  // namespace platform::vad
