#include "platform/vad/SileroModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::vad {
namespace {

constexpr int kPadded = SileroModel::contextSamples + SileroModel::chunkSamples + 64;  // 640
constexpr int kWindow = 256;
constexpr int kHop = 128;
constexpr int kBins = 129;
constexpr int kColumns = (kPadded - kWindow) / kHop + 1;  // 4
constexpr int kGates = 4 * SileroModel::hiddenSize;
constexpr int kChannelsIn[4] = {129, 128, 64, 64};
constexpr int kChannelsOut[4] = {128, 64, 64, 128};
constexpr int kStride[4] = {1, 2, 2, 1};
constexpr int kMaxChannels = 258;

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// One 3-tap convolution with padding 1 and ReLU. in: [tIn][cin], out: [tOut][cout].
template <int Cin, int Cout, int Stride>
int conv3Relu(const float* in, int tIn, const float* wT, const float* bias, float* out) {
    const int tOut = (tIn + 2 - 3) / Stride + 1;
    for (int t = 0; t < tOut; ++t) std::memcpy(out + t * Cout, bias, sizeof(float) * Cout);
    for (int ci = 0; ci < Cin; ++ci) {
        for (int k = 0; k < 3; ++k) {
            const float* row = wT + (ci * 3 + k) * Cout;
            for (int t = 0; t < tOut; ++t) {
                const int pos = t * Stride + k - 1;
                if (pos < 0 || pos >= tIn) continue;
                const float x = in[pos * Cin + ci];
                float* acc = out + t * Cout;
                for (int co = 0; co < Cout; ++co) acc[co] += row[co] * x;
            }
        }
    }
    for (int i = 0; i < tOut * Cout; ++i) out[i] = std::max(out[i], 0.0f);
    return tOut;
}

}  // namespace

core::Expected<std::shared_ptr<const SileroModel>, core::Error> SileroModel::load(const std::filesystem::path& file) {
    auto weights = loadSileroWeights(file);
    if (!weights) return core::unexpected(weights.error());
    return std::shared_ptr<const SileroModel>(std::make_shared<SileroModel>(*weights));
}

SileroModel::SileroModel(const SileroWeights& w) {
    const int outputs = 2 * kBins;
    stftBasisT_.resize(static_cast<std::size_t>(kWindow) * outputs);
    for (int c = 0; c < outputs; ++c)
        for (int k = 0; k < kWindow; ++k) stftBasisT_[k * outputs + c] = w.stftBasis.values[c * kWindow + k];

    for (int layer = 0; layer < 4; ++layer) {
        const int cin = kChannelsIn[layer], cout = kChannelsOut[layer];
        auto& dst = convT_[layer];
        dst.resize(static_cast<std::size_t>(cin) * 3 * cout);
        const auto& src = w.encoderWeight[layer].values;  // [cout][cin][3]
        for (int co = 0; co < cout; ++co)
            for (int ci = 0; ci < cin; ++ci)
                for (int k = 0; k < 3; ++k) dst[(ci * 3 + k) * cout + co] = src[(co * cin + ci) * 3 + k];
        convBias_[layer] = w.encoderBias[layer].values;
    }

    lstmT_.resize(static_cast<std::size_t>(2 * hiddenSize) * kGates);
    for (int g = 0; g < kGates; ++g)
        for (int j = 0; j < hiddenSize; ++j) {
            lstmT_[j * kGates + g] = w.lstmWeightIh.values[g * hiddenSize + j];
            lstmT_[(hiddenSize + j) * kGates + g] = w.lstmWeightHh.values[g * hiddenSize + j];
        }
    lstmBias_.resize(kGates);
    for (int g = 0; g < kGates; ++g) lstmBias_[g] = w.lstmBiasIh.values[g] + w.lstmBiasHh.values[g];
    outputWeight_ = w.outputWeight.values;
    outputBias_ = w.outputBias.values[0];
}

float SileroModel::predict(std::span<const float, chunkSamples> chunk, State& state) const {
    // Context, chunk, then a reflection of the chunk's end.
    alignas(32) float x[kPadded];
    std::copy(state.context.begin(), state.context.end(), x);
    std::copy(chunk.begin(), chunk.end(), x + contextSamples);
    const int filled = contextSamples + chunkSamples;
    for (int i = 0; i < kPadded - filled; ++i) x[filled + i] = x[filled - 2 - i];
    std::copy(chunk.end() - contextSamples, chunk.end(), state.context.begin());

    // Short-time Fourier transform as a strided convolution, then magnitudes.
    constexpr int outputs = 2 * kBins;
    alignas(32) float spectrum[kColumns][outputs] = {};
    for (int k = 0; k < kWindow; ++k) {
        const float* row = stftBasisT_.data() + k * outputs;
        for (int t = 0; t < kColumns; ++t) {
            const float v = x[t * kHop + k];
            float* acc = spectrum[t];
            for (int c = 0; c < outputs; ++c) acc[c] += row[c] * v;
        }
    }
    alignas(32) float a[kColumns * kMaxChannels];
    alignas(32) float b[kColumns * kMaxChannels];
    for (int t = 0; t < kColumns; ++t)
        for (int f = 0; f < kBins; ++f) {
            const float re = spectrum[t][f], im = spectrum[t][kBins + f];
            a[t * kBins + f] = std::sqrt(re * re + im * im);
        }

    // Encoder.
    int cols = kColumns;
    cols = conv3Relu<129, 128, 1>(a, cols, convT_[0].data(), convBias_[0].data(), b);
    cols = conv3Relu<128, 64, 2>(b, cols, convT_[1].data(), convBias_[1].data(), a);
    cols = conv3Relu<64, 64, 2>(a, cols, convT_[2].data(), convBias_[2].data(), b);
    cols = conv3Relu<64, 128, 1>(b, cols, convT_[3].data(), convBias_[3].data(), a);
    // cols is 1 here: a[0..127] is the encoder's output.

    // LSTM cell (gates in the order input, forget, cell, output).
    alignas(32) float gates[kGates];
    std::copy(lstmBias_.begin(), lstmBias_.end(), gates);
    for (int j = 0; j < 2 * hiddenSize; ++j) {
        const float v = j < hiddenSize ? a[j] : state.h[j - hiddenSize];
        const float* row = lstmT_.data() + j * kGates;
        for (int g = 0; g < kGates; ++g) gates[g] += row[g] * v;
    }
    float logit = outputBias_;
    for (int j = 0; j < hiddenSize; ++j) {
        const float i = sigmoid(gates[j]);
        const float f = sigmoid(gates[hiddenSize + j]);
        const float g = std::tanh(gates[2 * hiddenSize + j]);
        const float o = sigmoid(gates[3 * hiddenSize + j]);
        const float c = f * state.c[j] + i * g;
        const float h = o * std::tanh(c);
        state.c[j] = c;
        state.h[j] = h;
        logit += outputWeight_[j] * std::max(h, 0.0f);
    }
    return sigmoid(logit);
}

}  // namespace platform::vad
