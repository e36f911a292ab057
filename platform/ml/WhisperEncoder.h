#pragma once
// The Whisper audio encoder: two convolutions with GELU, position embeddings, pre-norm
// transformer blocks and a final layer norm, in float32 over OpenBLAS.
#include "platform/core/Expected.h"
#include "platform/ml/MLError.h"
#include "platform/ml/MatrixProduct.h"
#include "platform/ml/WeightLoader.h"
#include "platform/ml/WhisperConfig.h"

#include <cstdint>
#include <memory>

#include <vector>

namespace platform::ml {

class Safetensors;

class WhisperEncoder {
public:
    // Reads the weights over `threads` threads.
    static platform::core::Expected<WhisperEncoder, MLError> load(const Safetensors& weights, const WhisperConfig& config,
                                                                  int threads = 1);

    const WhisperConfig& config() const { return config_; }
    // mel: [melBins, 2 · maxSourcePositions] row-major; out: binary16 [dModel, maxSourcePositions],
    // a row per channel, as the stage hands the embeddings on.
    void forward(const float* mel, std::uint16_t* out, int threads) const;

private:
    using Weights = WeightSpan<float>;
    struct Layer {
        Weights qkvWeight, qkvBias;  // [3d, d], [3d]; the key projection has no bias
        Weights outWeight, outBias;
        Weights norm1Weight, norm1Bias;
        Weights fc1Weight, fc1Bias, fc2Weight, fc2Bias;
        Weights norm2Weight, norm2Bias;
    };
    struct Buffers;
    struct BufferShelf;
    // qkv: [t, 3d] rows; out: [t, d]; the keys and values are packed into `room`.
    void attention(const float* qkv, float* out, int threads, kernels::PackedBuffer& room) const;

    WhisperConfig config_;
    std::shared_ptr<const void> memory_;  // the block every weight below lies in
    std::shared_ptr<BufferShelf> shelf_;   // a window's buffers between windows
    Weights conv1Weight_, conv1Bias_, conv2Weight_, conv2Bias_;
    Weights positions_;
    std::vector<Layer> layers_;
    Weights normWeight_, normBias_;
};

}  // namespace platform::ml
