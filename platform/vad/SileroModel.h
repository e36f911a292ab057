#pragma once
// Our CPU forward pass of the 16 kHz Silero VAD v5 network, one 512-sample chunk at a time.
//
// Each call sees 576 samples: the last 64 samples of the previous chunk (the context; zeros
// before the first chunk) followed by the new 512. The network: reflect-pad 64 samples on
// the right, a short-time Fourier transform done as a convolution with the stored basis
// (window 256, hop 128, so 4 columns of 129 magnitudes), four 3-tap convolutions with ReLU
// (strides 1, 2, 2, 1: 4 columns down to 1 of 128 channels), one LSTM cell whose hidden and
// cell vectors are carried from chunk to chunk, then ReLU, a 1x1 convolution and a sigmoid.
#include "platform/core/Expected.h"
#include "platform/vad/SileroWeights.h"

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace platform::vad {

class SileroModel {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int chunkSamples = 512;
    static constexpr int contextSamples = 64;
    static constexpr int hiddenSize = 128;

    // What is carried from one chunk to the next of the same stream.
    struct State {
        std::array<float, hiddenSize> h{};
        std::array<float, hiddenSize> c{};
        std::array<float, contextSamples> context{};
    };

    // Which build of the step runs: the AVX2/FMA one when the processor has it, or always
    // the baseline one (tests compare the two).
    enum class Kernels { automatic, baseline };

    static core::Expected<std::shared_ptr<const SileroModel>, core::Error> load(const std::filesystem::path& file);
    explicit SileroModel(const SileroWeights& weights, Kernels kernels = Kernels::automatic);

    // The speech probability of the next chunk of the stream; advances the state.
    // Thread-safe: the model is read-only, the state belongs to the caller.
    float predict(std::span<const float, chunkSamples> chunk, State& state) const;

    // True when the AVX2/FMA build of the step runs on this processor.
    bool usesWideVectors() const { return wide_; }

private:
    float predictWide(std::span<const float, chunkSamples> chunk, State& state) const;
    float predictNarrow(std::span<const float, chunkSamples> chunk, State& state) const;
    template <int Width>
    float step(std::span<const float, chunkSamples> chunk, State& state) const;

    bool wide_ = false;
    // Weights repacked so that every inner loop runs over output channels.
    std::vector<float> stftBasisT_;        // [256 taps][258 outputs]
    std::vector<float> convT_[4];          // [Cin * 3 taps][Cout]
    std::vector<float> convBias_[4];
    std::vector<float> lstmT_;             // [256 inputs (x then h)][512 gates]
    std::vector<float> lstmBias_;          // bias_ih + bias_hh
    std::vector<float> outputWeight_;      // [128]
    float outputBias_ = 0;
};

}  // namespace platform::vad
