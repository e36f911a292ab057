/*
 * Runs the Silero network on the CPU one 512-sample chunk at a time. The constructor repacks the
 * loaded weights into transposed layouts, so every inner loop runs over output channels. `step`
 * then performs the whole forward pass with float vectors of a compile-time width, using `product`
 * for the STFT, the encoder and the LSTM, and `conv3Relu` for the convolutions. `predict` picks
 * the 8-wide or 4-wide build from the choice fixed at construction. The model is only read after
 * construction; everything that changes between chunks lives in the caller's State, which `step`
 * updates in place.
 */
#include "platform/vad/SileroModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::vad {
namespace {

// 64 context + 512 chunk + 64 reflected samples = 640.
constexpr int kPadded = SileroModel::contextSamples + SileroModel::chunkSamples + 64;  // 640
constexpr int kWindow = 256;
constexpr int kHop = 128;
constexpr int kBins = 129;
// (640 - 256) / 128 + 1 = 4 STFT columns; the last starts at sample 384 and ends at 639.
constexpr int kColumns = (kPadded - kWindow) / kHop + 1;  // 4
// 4 × 128 = 512 gate rows: input, forget, cell and output, 128 each.
constexpr int kGates = 4 * SileroModel::hiddenSize;
// Input and output channels of the four encoder layers, matching the encoderWeight shapes
// [Cout][Cin][3].
constexpr int kChannelsIn[4] = {129, 128, 64, 64};
constexpr int kChannelsOut[4] = {128, 64, 64, 128};
// Per-column capacity of the scratch buffers `a` and `b`. Every layer's output (at most 129
// channels over 4 columns) fits in it.
constexpr int kMaxChannels = 258;
// `product` needs Cout in whole blocks: 16 with 4 columns at width 8, and 258 is not a multiple of
// 16. The 14 extra outputs are computed but never read.
constexpr int kStftOutputs = 272;  // 258 rounded up to whole blocks of 16 (zero weights)

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Width floats processed together; may point anywhere a float may. 8 suits AVX2, 4 the
// baseline SSE2 registers.
template <int Width>
using Lanes [[gnu::vector_size(Width * 4), gnu::aligned(4)]] = float;

// out[t][co] = bias[co] + sum over r of wT[r][co] * cols[t * colStride + r], for t < T and
// co < Cout. Each block of output channels keeps eight vectors of sums in registers while the
// reduction runs (enough independent sums to hide the multiply-add latency).
template <int Width, int T, int Cout, int R>
[[gnu::always_inline]] inline void product(const float* wT, const float* cols, int colStride, const float* bias,
                                           float* out) {
    using V = Lanes<Width>;
    // T × vectors is always 8 accumulators: 4 columns get 2 vectors each, 1 column gets 8.
    constexpr int vectors = 8 / T;  // per column
    // Channels per block; e.g. width 8 with T = 4 gives 16, width 4 with T = 1 gives 32.
    constexpr int block = Width * vectors;
    static_assert(T == 1 || T == 2 || T == 4);
    // Every caller satisfies this: at width 8 the STFT has 272/16, the encoder layers 128/16,
    // 64/32, 64/64 and 128/64, and the LSTM 512/64.
    static_assert(Cout % block == 0);
    for (int co = 0; co < Cout; co += block) {
        V acc[T][vectors];
        // A null bias starts the sums at zero, which the STFT relies on since it passes none.
        for (int t = 0; t < T; ++t)
            for (int v = 0; v < vectors; ++v)
                acc[t][v] = bias ? *reinterpret_cast<const V*>(bias + co + Width * v) : V{};
        // Each weight vector is loaded once per reduction index and reused for all T columns.
        for (int r = 0; r < R; ++r) {
            V w[vectors];
            for (int v = 0; v < vectors; ++v) w[v] = *reinterpret_cast<const V*>(wT + r * Cout + co + Width * v);
            for (int t = 0; t < T; ++t) {
                // colStride lets columns overlap in memory: the STFT passes a stride of 128 over a
                // 256-tap reduction, so x is never copied into columns. With T = 1 the stride is
                // never used.
                const float x = cols[t * colStride + r];
                for (int v = 0; v < vectors; ++v) acc[t][v] += w[v] * x;
            }
        }
        // Output is written row-major as [T][Cout].
        for (int t = 0; t < T; ++t)
            for (int v = 0; v < vectors; ++v) *reinterpret_cast<V*>(out + t * Cout + co + Width * v) = acc[t][v];
    }
}

// One 3-tap convolution with padding 1 and ReLU. in: [Tin][Cin], out: [Tout][Cout].
template <int Width, int Tin, int Cin, int Cout, int Stride>
[[gnu::always_inline]] inline void conv3Relu(const float* in, const float* wT, const float* bias, float* out) {
    // Output length with padding 1; e.g. Tin 4, stride 2 gives (4 + 2 - 3) / 2 + 1 = 2, and Tin 2,
    // stride 2 gives 1.
    constexpr int tOut = (Tin + 2 - 3) / Stride + 1;
    constexpr int r = Cin * 3;
    // Unfolded input [tOut][Cin × 3], ordered ci × 3 + k to match the repacked weight rows; at
    // most 4 × 387 floats on the stack.
    float cols[tOut * r];
    for (int t = 0; t < tOut; ++t)
        for (int ci = 0; ci < Cin; ++ci)
            for (int k = 0; k < 3; ++k) {
                // A position of -1 or Tin is the zero padding on either side.
                const int pos = t * Stride + k - 1;
                cols[t * r + ci * 3 + k] = (pos < 0 || pos >= Tin) ? 0.0f : in[pos * Cin + ci];
            }
    product<Width, tOut, Cout, r>(wT, cols, r, bias, out);
    // ReLU is applied in place after the bias has been added by `product`.
    for (int i = 0; i < tOut * Cout; ++i) out[i] = std::max(out[i], 0.0f);
}

// Both AVX2 and FMA are checked at run time; other architectures always take the baseline build.
bool hasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

}  // namespace

// Load errors pass through unchanged, and the model is built with Kernels::automatic.
core::Expected<std::shared_ptr<const SileroModel>, core::Error> SileroModel::load(const std::filesystem::path& file) {
    auto weights = loadSileroWeights(file);
    if (!weights) return core::unexpected(weights.error());
    return std::shared_ptr<const SileroModel>(std::make_shared<SileroModel>(*weights));
}

SileroModel::SileroModel(const SileroWeights& w, Kernels kernels)
    : wide_(kernels == Kernels::automatic && hasAvx2()) {
    // Zero fill makes the padded outputs 258 to 271 zero weights.
    stftBasisT_.assign(static_cast<std::size_t>(kWindow) * kStftOutputs, 0.0f);
    for (int c = 0; c < 2 * kBins; ++c)
        for (int k = 0; k < kWindow; ++k) stftBasisT_[k * kStftOutputs + c] = w.stftBasis.values[c * kWindow + k];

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

    // Rows 0 to 127 hold weight_ih (for the encoder output) and rows 128 to 255 hold weight_hh
    // (for h). One product over the concatenated [x, h] then yields every gate pre-activation.
    lstmT_.resize(static_cast<std::size_t>(2 * hiddenSize) * kGates);
    for (int g = 0; g < kGates; ++g)
        for (int j = 0; j < hiddenSize; ++j) {
            lstmT_[j * kGates + g] = w.lstmWeightIh.values[g * hiddenSize + j];
            lstmT_[(hiddenSize + j) * kGates + g] = w.lstmWeightHh.values[g * hiddenSize + j];
        }
    lstmBias_.resize(kGates);
    // Both biases add to the same gate, so one summed bias gives the same result.
    for (int g = 0; g < kGates; ++g) lstmBias_[g] = w.lstmBiasIh.values[g] + w.lstmBiasHh.values[g];
    outputWeight_ = w.outputWeight.values;
    outputBias_ = w.outputBias.values[0];
}

template <int Width>
[[gnu::always_inline]] inline float SileroModel::step(std::span<const float, chunkSamples> chunk, State& state) const {
    // Context, chunk, then a reflection of the chunk's end.
    alignas(32) float x[kPadded];
    // The old context must be read before the copy into state.context below overwrites it.
    std::copy(state.context.begin(), state.context.end(), x);
    std::copy(chunk.begin(), chunk.end(), x + contextSamples);
    const int filled = contextSamples + chunkSamples;
    // Mirrors without repeating the edge sample: x[576 + i] = x[574 - i], so x[576] = x[574] and
    // x[639] = x[511].
    for (int i = 0; i < kPadded - filled; ++i) x[filled + i] = x[filled - 2 - i];
    std::copy(chunk.end() - contextSamples, chunk.end(), state.context.begin());

    // Short-time Fourier transform as a strided convolution, then magnitudes.
    alignas(32) float spectrum[kColumns * kStftOutputs];
    // Column t is the dot product of each basis row with x[128t … 128t + 255].
    product<Width, kColumns, kStftOutputs, kWindow>(stftBasisT_.data(), x, kHop, nullptr, spectrum);
    alignas(32) float a[kColumns * kMaxChannels];
    alignas(32) float b[kColumns * kMaxChannels];
    for (int t = 0; t < kColumns; ++t)
        for (int f = 0; f < kBins; ++f) {
            // Rows 0 to 128 of the spectrum are real parts and rows 129 to 257 imaginary parts;
            // the magnitudes are packed densely as [4][129] in `a`.
            const float re = spectrum[t * kStftOutputs + f], im = spectrum[t * kStftOutputs + kBins + f];
            a[t * kBins + f] = std::sqrt(re * re + im * im);
        }

    // Encoder: 4 columns of 129 magnitudes down to one column of 128 channels.
    conv3Relu<Width, 4, 129, 128, 1>(a, convT_[0].data(), convBias_[0].data(), b);
    // The layers alternate between `a` and `b`, so no layer reads the buffer it writes; the shapes
    // run 4×129, 4×128, 2×64, 1×64, 1×128.
    conv3Relu<Width, 4, 128, 64, 2>(b, convT_[1].data(), convBias_[1].data(), a);
    conv3Relu<Width, 2, 64, 64, 2>(a, convT_[2].data(), convBias_[2].data(), b);
    conv3Relu<Width, 1, 64, 128, 1>(b, convT_[3].data(), convBias_[3].data(), a);

    // LSTM cell (gates in the order input, forget, cell, output).
    alignas(32) float input[2 * hiddenSize];
    // After the last layer, `a` holds the single column of 128 channels that feeds the LSTM.
    std::copy(a, a + hiddenSize, input);
    std::copy(state.h.begin(), state.h.end(), input + hiddenSize);
    alignas(32) float gates[kGates];
    product<Width, 1, kGates, 2 * hiddenSize>(lstmT_.data(), input, 0, lstmBias_.data(), gates);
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
        // The ReLU of h feeds the 1×1 output convolution. The state keeps h itself, not its ReLU.
        logit += outputWeight_[j] * std::max(h, 0.0f);
    }
    return sigmoid(logit);
}

// Both builds produce the same computation; only the vector width and instruction set differ.
float SileroModel::predict(std::span<const float, chunkSamples> chunk, State& state) const {
    return wide_ ? predictWide(chunk, state) : predictNarrow(chunk, state);
}

#if defined(__x86_64__) || defined(__i386__)
// Compiles this function, with `step` inlined into it, for AVX2/FMA. It runs only when wide_ is
// set, which needs hasAvx2 at construction.
[[gnu::target("arch=x86-64-v3")]]
#endif
float SileroModel::predictWide(std::span<const float, chunkSamples> chunk, State& state) const {
    return step<8>(chunk, state);
}

float SileroModel::predictNarrow(std::span<const float, chunkSamples> chunk, State& state) const {
    return step<4>(chunk, state);
}

}  // namespace platform::vad
