#pragma once
// The Whisper audio encoder: two convolutions with GELU, position embeddings, pre-norm
// transformer blocks and a final layer norm, in float32. The matrices of the products are
// laid out at load as the matrix kernel in use packs them, so a window packs no weights.
#include "platform/core/Expected.h"
#include "platform/ml/Kernels.h"
#include "platform/ml/MLError.h"
#include "platform/ml/MatrixProduct.h"
#include "platform/ml/WeightLoader.h"
#include "platform/ml/WhisperConfig.h"

#include <cstdint>
#include <memory>

#include <vector>

namespace platform::ml {

class Safetensors;
class WindowScratch;

class WhisperEncoder {
public:
    // Reads the weights over `threads` threads.
    static platform::core::Expected<WhisperEncoder, MLError> load(const Safetensors& weights, const WhisperConfig& config,
                                                                  int threads = 1);

    const WhisperConfig& config() const { return config_; }
    // mel: [melBins, 2 · maxSourcePositions] row-major; out: binary16 [dModel, maxSourcePositions],
    // a row per channel, as the stage hands the embeddings on.
    void forward(const float* mel, std::uint16_t* out, int threads) const;
    // The same from a binary16 mel, as the stage hands it on.
    void forward(const std::uint16_t* mel, std::uint16_t* out, int threads) const;

private:
    using Weights = WeightSpan<float>;
    using Matrix = WeightMatrix;  // a product's weights, in the layout of `layout_`
    struct Layer {
        Matrix qkvWeight;  // [3d, d]
        Weights qkvBias;   // [3d]; the key projection has no bias
        Matrix outWeight;
        Weights outBias;
        Weights norm1Weight, norm1Bias;
        Matrix fc1Weight;
        Weights fc1Bias;
        Matrix fc2Weight;
        Weights fc2Bias;
        Weights norm2Weight, norm2Bias;
    };
    struct Buffers;
    struct BufferShelf;
    struct ScratchLayout;
    void forward(const float* melFloats, const std::uint16_t* melHalves, std::uint16_t* out, int threads) const;
    // qkv: [t, 3d] rows; out: [t, d]; the keys and values are packed into `packed` (room for
    // every head's, in 64-byte lines); `scoreRooms` holds a block of scores for each share of
    // the work (as many as the threads, at most `mostShares`).
    void attention(const float* qkv, float* out, int threads, float* packed, float* scoreRooms) const;
    // The transformer blocks with every matrix laid out for the kernel in use: what a row needs
    // of no other row (the norms, the projections, the residual adds, the feed-forward) goes
    // a run of rows at a time through all of it while the run is in cache, in two sections a
    // block around the attention; each section ends in a wait for the team's slowest member,
    // eight a block when each step was a section of its own. `rooms` holds a room per share
    // of the work. Gives the bits of the step-by-step blocks.
    void blocksByRuns(float* x, float* normed, float* qkv, float* attended, float* attentionPacked, float* rooms, int threads) const;
    // y = x · Wᵀ + bias over `rows` rows of x.
    void linear(const float* x, int rows, const Matrix& w, const Weights& bias, float* y, int threads, kernels::PackedBuffer& room,
                kernels::Activation activation = kernels::Activation::none) const;

    WhisperConfig config_;
    std::shared_ptr<const void> memory_;  // the block every weight below lies in
    std::shared_ptr<BufferShelf> shelf_;   // a window's buffers between windows
    std::shared_ptr<WindowScratch> scratch_;
    kernels::MatrixKernel layout_ = kernels::MatrixKernel::blas;  // of every Matrix
    Matrix conv1Weight_, conv2Weight_;
    Weights conv1Bias_, conv2Bias_;
    Weights positions_;
    std::vector<Layer> layers_;
    Weights normWeight_, normBias_;
};

}  // namespace platform::ml
