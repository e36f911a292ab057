#pragma once
// The Whisper audio encoder: two convolutions with GELU, position embeddings, pre-norm
// transformer blocks and a final layer norm, in float32 over OpenBLAS.
#include "platform/core/Expected.h"
#include "platform/ml/MLError.h"
#include "platform/ml/WhisperConfig.h"

#include <vector>

namespace platform::ml {

class Safetensors;

class WhisperEncoder {
public:
    static platform::core::Expected<WhisperEncoder, MLError> load(const Safetensors& weights, const WhisperConfig& config);

    const WhisperConfig& config() const { return config_; }
    // mel: [melBins, 2 · maxSourcePositions] row-major; out: [maxSourcePositions, dModel].
    void forward(const float* mel, float* out, int threads) const;
    // Bytes held by the weights.
    std::size_t weightBytes() const;

private:
    struct Layer {
        std::vector<float> qkvWeight, qkvBias;  // [3d, d], [3d]; the key projection has no bias
        std::vector<float> outWeight, outBias;
        std::vector<float> norm1Weight, norm1Bias;
        std::vector<float> fc1Weight, fc1Bias, fc2Weight, fc2Bias;
        std::vector<float> norm2Weight, norm2Bias;
    };
    void attention(const std::vector<float>& qkv, std::vector<float>& out, int threads) const;

    WhisperConfig config_;
    std::vector<float> conv1Weight_, conv1Bias_, conv2Weight_, conv2Bias_;
    std::vector<float> positions_;
    std::vector<Layer> layers_;
    std::vector<float> normWeight_, normBias_;
};

}  // namespace platform::ml
