#include "platform/ml/WhisperEncoder.h"

#include "platform/ml/ComputePool.h"
#include "platform/ml/Float16.h"
#include "platform/ml/Kernels.h"
#include "platform/ml/LargePages.h"
#include "platform/ml/MatrixProduct.h"
#include "platform/ml/Safetensors.h"
#include "platform/ml/WeightLoader.h"
#include "platform/ml/WindowScratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform::ml {

using platform::core::unexpected;

namespace {

// Floats of the attention's packed keys and values of one head (either of them, in whole
// 64-byte lines); 0 where the products go to OpenBLAS.
std::size_t packedHeadSize(kernels::MatrixKernel kernel, int t, int hd) {
    return (std::max(kernels::packedTransposedSize(kernel, t, hd), kernels::packedTransposedSize(kernel, hd, t)) + 15) / 16 * 16;
}

// Queries a block of the attention: about 64, in whole panels of the kernel's rows (a part
// panel computes as many rows as a whole one).
int attentionBlock(kernels::MatrixKernel kernel) {
    const int panel = std::max(1, kernels::rowPanelHeight(kernel));
    return (64 + panel - 1) / panel * panel;
}

// Rows of a run that goes through the blocks' row-wise work at once: two of the kernel's
// panels, as a product split by rows hands them out.
int runRows(kernels::MatrixKernel kernel) { return 2 * std::max(1, kernels::rowPanelHeight(kernel)); }

}  // namespace

// Where a window's work lies. The residual stream `x` and its norm `normed` are the
// encoder's own, kept from one window to the next: fresh memory costs a page fault and the
// kernel's clearing of every page it is made of, each time, which on a busy machine came to a
// large part of a dictation. The rest lies in the window scratch, whose parts serve in turn:
// `wide` holds conv1's unfolded input, then conv2's, then in each block the attention's
// keys and values packed for the kernel followed by the attention's output, then the
// feed-forward's hidden layer; `narrow` holds conv1's output, then q, k and v, then the
// projection of each block back to the stream. `packed` holds a product's weights where
// they are not laid out for the kernel in use (a kernel chosen after the load), and is empty
// otherwise.
struct WhisperEncoder::Buffers {
    std::vector<float> x, normed;
    kernels::PackedBuffer packed;
    // Pages brought in over `threads` threads.
    Buffers(const WhisperConfig& c, int threads) {
        const auto t = static_cast<std::size_t>(c.maxSourcePositions), d = static_cast<std::size_t>(c.dModel);
        for (auto* rows : {&x, &normed}) *rows = largeVector<float>(t * d, threads);
    }
};

// The scratch's parts, in floats from its start, for a window over `threads` threads:
// `wide` from 0, with the attention's packed keys and values at its start, then its output
// and a room per share of the work (for its scores, then for its runs' feed-forward);
// `narrow` after it, which also holds the mel as floats until conv1 reads it.
struct WhisperEncoder::ScratchLayout {
    std::size_t attended = 0, scores = 0, narrow = 0, floats = 0;
    ScratchLayout(const WhisperConfig& c, int threads) {
        const auto t = static_cast<std::size_t>(c.maxSourcePositions), d = static_cast<std::size_t>(c.dModel);
        const auto frames = static_cast<std::size_t>(c.melFrames()), bins = static_cast<std::size_t>(c.melBins);
        const kernels::MatrixKernel kernel = kernels::matrixKernel();
        const std::size_t packedHeads =
            packedHeadSize(kernel, c.maxSourcePositions, c.dModel / c.encoderHeads) * 2 * static_cast<std::size_t>(c.encoderHeads);
        attended = WindowScratch::lines(packedHeads);
        scores = attended + WindowScratch::lines(t * d);
        const std::size_t shares = static_cast<std::size_t>(std::clamp(threads, 1, mostShares));
        const std::size_t room = std::max(static_cast<std::size_t>(attentionBlock(kernel)) * t,
                                          static_cast<std::size_t>(runRows(kernel)) * (static_cast<std::size_t>(c.encoderFfn) + d));
        const std::size_t wide = std::max({frames * bins * 3, t * d * 3, t * static_cast<std::size_t>(c.encoderFfn),
                                           scores + shares * room});
        narrow = WindowScratch::lines(wide);
        floats = narrow + std::max({frames * d, t * d * 3, bins * frames});
    }
};

// One set of buffers waits between windows; windows that run at once make their own.
struct WhisperEncoder::BufferShelf {
    std::mutex mutex;
    std::unique_ptr<Buffers> kept;

    std::unique_ptr<Buffers> take(const WhisperConfig& c) {
        {
            std::lock_guard lock(mutex);
            if (kept) return std::move(kept);
        }
        return std::make_unique<Buffers>(c, 1);
    }
    void put(std::unique_ptr<Buffers> buffers) {
        std::lock_guard lock(mutex);
        if (!kept) kept = std::move(buffers);
    }
};

platform::core::Expected<WhisperEncoder, MLError> WhisperEncoder::load(const Safetensors& weights, const WhisperConfig& c,
                                                                 int threads) {
    WeightLoader l(weights);
    const std::int64_t d = c.dModel, f = c.encoderFfn;
    WhisperEncoder e;
    e.config_ = c;
    e.layout_ = kernels::matrixKernel();
    const auto matrix = [&](const std::vector<std::string>& names, const std::vector<std::int64_t>& shape) {
        return l.packedFloats(names, shape, e.layout_);
    };
    e.shelf_ = std::make_shared<BufferShelf>();
    e.scratch_ = WindowScratch::shared();
    e.conv1Weight_ = matrix({"model.encoder.conv1.weight"}, {d, c.melBins, 3});
    e.conv1Bias_ = l.floats({"model.encoder.conv1.bias"}, {d});
    e.conv2Weight_ = matrix({"model.encoder.conv2.weight"}, {d, d, 3});
    e.conv2Bias_ = l.floats({"model.encoder.conv2.bias"}, {d});
    e.positions_ = l.floats({"model.encoder.embed_positions.weight"}, {c.maxSourcePositions, d});
    for (int i = 0; i < c.encoderLayers; ++i) {
        const std::string p = "model.encoder.layers." + std::to_string(i) + ".";
        Layer layer;
        layer.qkvWeight = matrix({p + "self_attn.q_proj.weight", p + "self_attn.k_proj.weight", p + "self_attn.v_proj.weight"}, {d, d});
        // the key projection has no bias
        layer.qkvBias = l.floats({p + "self_attn.q_proj.bias", WeightLoader::zeros, p + "self_attn.v_proj.bias"}, {d});
        layer.outWeight = matrix({p + "self_attn.out_proj.weight"}, {d, d});
        layer.outBias = l.floats({p + "self_attn.out_proj.bias"}, {d});
        layer.norm1Weight = l.floats({p + "self_attn_layer_norm.weight"}, {d});
        layer.norm1Bias = l.floats({p + "self_attn_layer_norm.bias"}, {d});
        layer.fc1Weight = matrix({p + "fc1.weight"}, {f, d});
        layer.fc1Bias = l.floats({p + "fc1.bias"}, {f});
        layer.fc2Weight = matrix({p + "fc2.weight"}, {d, f});
        layer.fc2Bias = l.floats({p + "fc2.bias"}, {d});
        layer.norm2Weight = l.floats({p + "final_layer_norm.weight"}, {d});
        layer.norm2Bias = l.floats({p + "final_layer_norm.bias"}, {d});
        e.layers_.push_back(layer);
    }
    e.normWeight_ = l.floats({"model.encoder.layer_norm.weight"}, {d});
    e.normBias_ = l.floats({"model.encoder.layer_norm.bias"}, {d});
    auto memory = l.fill(threads);
    if (!memory) return unexpected(memory.error());
    e.memory_ = std::move(memory.value());
    // The first window's buffers are made now, their pages brought in over the load's
    // threads: the first dictation after a load would otherwise pay for them on its way.
    e.shelf_->put(std::make_unique<Buffers>(c, threads));
    e.scratch_->reserve(ScratchLayout(c, threads).floats, threads);
    return e;
}

void WhisperEncoder::linear(const float* x, int rows, const Matrix& w, const Weights& bias, float* y, int threads,
                            kernels::PackedBuffer& room, kernels::Activation activation) const {
    kernels::linear(x, rows, w.k, kernels::PackedWeights{w.values.data(), layout_}, bias.data(), w.n, y, threads, room, activation);
}

void WhisperEncoder::attention(const float* qkv, float* out, int threads, float* packed, float* scoreRooms) const {
    const int t = config_.maxSourcePositions;
    const int d = config_.dModel;
    const int heads = config_.encoderHeads;
    const int hd = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
    // Every block of queries of a head multiplies with all of that head's keys and values:
    // they are packed for the kernel once per head rather than once per block.
    const kernels::MatrixKernel kernel = kernels::matrixKernel();
    const int block = attentionBlock(kernel);
    const int blocks = (t + block - 1) / block;
    // Room for either (the keys' strips run along t, the values' along hd).
    const std::size_t packedSize = packedHeadSize(kernel, t, hd);
    if (packedSize == 0) packed = nullptr;
    if (packed) {
        parallelFor(static_cast<std::size_t>(heads) * 2, threads, [&](std::size_t job) {
            const int h = static_cast<int>(job / 2);
            float* target = packed + job * packedSize;
            if (job % 2 == 0)
                kernels::packTransposed(kernel, qkv + d + h * hd, 3 * d, t, hd, 0, kernels::packedStripCount(kernel, t), target);
            else
                kernels::packPlain(kernel, qkv + 2 * d + h * hd, 3 * d, t, hd, 0, kernels::packedStripCount(kernel, hd), target);
        });
    }
    // Blocks of queries in shares, each with its own room for the scores (fully written below).
    parallelSharesByPart(heads * blocks, threads, [&](int part, int first, int last) {
        float* const scores = scoreRooms + static_cast<std::size_t>(part) * static_cast<std::size_t>(block) * t;
        for (int job = first; job < last; ++job) {
            const int h = job / blocks;
            const int r0 = (job % blocks) * block;
            const int rows = std::min(block, t - r0);
            const float* q = qkv + static_cast<std::size_t>(r0) * 3 * d + h * hd;
            float* o = out + static_cast<std::size_t>(r0) * d + h * hd;
            const float* keys = packed ? packed + static_cast<std::size_t>(2 * h) * packedSize : nullptr;
            if (!keys || !kernels::matrixProductPacked(kernel, rows, t, hd, q, 3 * d, keys, scores, t, scale))
                kernels::matrixProduct(true, rows, t, hd, scale, q, 3 * d, qkv + d + h * hd, 3 * d, scores, t);
            for (int r = 0; r < rows; ++r) kernels::softmax(scores + static_cast<std::size_t>(r) * t, t);
            if (!keys || !kernels::matrixProductPackedInPlace(kernel, rows, hd, t, scores, t, keys + packedSize, o, d))
                kernels::matrixProduct(false, rows, hd, t, 1.0f, scores, t, qkv + 2 * d + h * hd, 3 * d, o, d);
        }
    });
}

void WhisperEncoder::blocksByRuns(float* x, float* normed, float* qkv, float* attended, float* attentionPacked, float* rooms,
                                  int threads) const {
    const int t = config_.maxSourcePositions;
    const int d = config_.dModel;
    const int f = config_.encoderFfn;
    const kernels::MatrixKernel kernel = layout_;
    const int rows = runRows(kernel);
    const int runs = (t + rows - 1) / rows;
    const auto sz = [](int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); };
    // y = in · Wᵀ + bias (then gelu) for `count` rows, as linear gives each row.
    const auto product = [&](const float* in, int count, const Matrix& w, const Weights& bias, float* y, bool gelu) {
        kernels::matrixProductPacked(kernel, count, w.n, w.k, in, w.k, w.values.data(), y, w.n);
        for (int r = 0; r < count; ++r) {
            float* row = y + sz(r, w.n);
            kernels::addVector(row, bias.data(), static_cast<std::size_t>(w.n));
            if (gelu) kernels::gelu(row, static_cast<std::size_t>(w.n));
        }
    };
    const auto norm = [&](int r0, int count, const Weights& gamma, const Weights& beta) {
        for (int r = r0; r < r0 + count; ++r) kernels::layerNormRow(x + sz(r, d), normed + sz(r, d), d, gamma.data(), beta.data());
    };
    for (const Layer& layer : layers_) {
        parallelFor(static_cast<std::size_t>(runs), threads, [&](std::size_t run) {
            const int r0 = static_cast<int>(run) * rows, count = std::min(rows, t - r0);
            norm(r0, count, layer.norm1Weight, layer.norm1Bias);
            product(normed + sz(r0, d), count, layer.qkvWeight, layer.qkvBias, qkv + sz(r0, 3 * d), false);
        });
        attention(qkv, attended, threads, attentionPacked, rooms);
        parallelSharesByPart(runs, threads, [&](int part, int first, int last) {
            float* const hidden = rooms + static_cast<std::size_t>(part) * sz(rows, f + d);
            float* const projected = hidden + sz(rows, f);
            for (int run = first; run < last; ++run) {
                const int r0 = run * rows, count = std::min(rows, t - r0);
                product(attended + sz(r0, d), count, layer.outWeight, layer.outBias, projected, false);
                kernels::addVector(x + sz(r0, d), projected, sz(count, d));
                norm(r0, count, layer.norm2Weight, layer.norm2Bias);
                product(normed + sz(r0, d), count, layer.fc1Weight, layer.fc1Bias, hidden, true);
                product(hidden, count, layer.fc2Weight, layer.fc2Bias, projected, false);
                kernels::addVector(x + sz(r0, d), projected, sz(count, d));
            }
        });
    }
}

void WhisperEncoder::forward(const float* mel, std::uint16_t* out, int threads) const { forward(mel, nullptr, out, threads); }

void WhisperEncoder::forward(const std::uint16_t* mel, std::uint16_t* out, int threads) const {
    forward(nullptr, mel, out, threads);
}

void WhisperEncoder::forward(const float* melFloats, const std::uint16_t* melHalves, std::uint16_t* out, int threads) const {
    kernels::configureBlas();
    const int d = config_.dModel;
    const int melBins = config_.melBins;
    const int frames = config_.melFrames();
    const int t = config_.maxSourcePositions;
    const auto sz = [](std::size_t a, std::size_t b) { return a * b; };
    std::unique_ptr<Buffers> buffers = shelf_->take(config_);
    const ScratchLayout layout(config_, threads);
    WindowScratch::Block scratch = scratch_->take(layout.floats);
    float* const wide = scratch.data();
    float* const narrow = wide + layout.narrow;
    const float* mel = melFloats;
    if (melHalves) {
        // widened into `narrow`, which conv1's unfolding reads before conv1 writes there
        const std::size_t count = sz(melBins, frames), piece = 16384;
        parallelFor((count + piece - 1) / piece, threads, [&](std::size_t p) {
            convertHalfToFloat(melHalves + p * piece, narrow + p * piece, std::min(piece, count - p * piece));
        });
        mel = narrow;
    }

    // conv1 (kernel 3, padding 1) as a product with the unfolded input.
    float* columns = wide;
    parallelFor(static_cast<std::size_t>(frames + 255) / 256, threads, [&](std::size_t c) {
        const int f1 = std::min(frames, static_cast<int>(c + 1) * 256);
        for (int f = static_cast<int>(c) * 256; f < f1; ++f) {
            float* row = columns + sz(f, melBins * 3);
            for (int m = 0; m < melBins; ++m)
                for (int k = 0; k < 3; ++k) {
                    const int src = f + k - 1;
                    row[m * 3 + k] = (src >= 0 && src < frames) ? mel[sz(m, frames) + src] : 0.0f;
                }
        }
    });
    float* const hidden = narrow;
    kernels::PackedBuffer& packed = buffers->packed;
    linear(columns, frames, conv1Weight_, conv1Bias_, hidden, threads, packed, kernels::Activation::gelu);

    // conv2 (kernel 3, stride 2, padding 1).
    parallelFor(static_cast<std::size_t>(t + 127) / 128, threads, [&](std::size_t c) {
        const int r1 = std::min(t, static_cast<int>(c + 1) * 128);
        for (int r = static_cast<int>(c) * 128; r < r1; ++r) {
            float* row = columns + sz(r, d * 3);
            for (int k = 0; k < 3; ++k) {
                const int src = 2 * r + k - 1;
                if (src < 0 || src >= frames) {
                    for (int ch = 0; ch < d; ++ch) row[ch * 3 + k] = 0.0f;
                    continue;
                }
                const float* in = hidden + sz(src, d);
                for (int ch = 0; ch < d; ++ch) row[ch * 3 + k] = in[ch];
            }
        }
    });
    std::vector<float>& x = buffers->x;
    linear(columns, t, conv2Weight_, conv2Bias_, x.data(), threads, packed, kernels::Activation::gelu);
    // Element-wise work goes out in runs of rows too, each taken by whichever thread is free.
    const int rowsPerChunk = 100;
    const auto rowChunks = static_cast<std::size_t>((t + rowsPerChunk - 1) / rowsPerChunk);
    parallelFor(rowChunks, threads, [&](std::size_t c) {
        const std::size_t b = c * rowsPerChunk * static_cast<std::size_t>(d), e = std::min(x.size(), b + sz(rowsPerChunk, d));
        for (std::size_t i = b; i < e; ++i) x[i] += positions_[i];
    });

    std::vector<float>& normed = buffers->normed;
    float* const qkv = narrow;
    float* const attentionPacked = wide;
    float* const attended = wide + layout.attended;
    float* const scoreRooms = wide + layout.scores;
    float* const ffn = wide;
    float* const projected = narrow;
    // The residual stream takes the last block's output (when there is one), and the next
    // block's input is its norm: one section, a run of rows at a time.
    const float* added = nullptr;
    const auto addAndNorm = [&](const WeightSpan<float>& gamma, const WeightSpan<float>& beta) {
        parallelFor(rowChunks, threads, [&](std::size_t c) {
            const int r0 = static_cast<int>(c) * rowsPerChunk, r1 = std::min(t, r0 + rowsPerChunk);
            if (added)
                for (std::size_t i = sz(r0, d), e = sz(r1, d); i < e; ++i) x[i] += added[i];
            for (int r = r0; r < r1; ++r)
                kernels::layerNormRow(x.data() + sz(r, d), normed.data() + sz(r, d), d, gamma.data(), beta.data());
        });
        added = nullptr;
    };
    if (layout_ == kernels::matrixKernel() && layout_ != kernels::MatrixKernel::blas)
        blocksByRuns(x.data(), normed.data(), qkv, attended, attentionPacked, scoreRooms, threads);
    else
        for (const Layer& layer : layers_) {
            addAndNorm(layer.norm1Weight, layer.norm1Bias);
            linear(normed.data(), t, layer.qkvWeight, layer.qkvBias, qkv, threads, packed);
            attention(qkv, attended, threads, attentionPacked, scoreRooms);
            linear(attended, t, layer.outWeight, layer.outBias, projected, threads, packed);
            added = projected;

            addAndNorm(layer.norm2Weight, layer.norm2Bias);
            linear(normed.data(), t, layer.fc1Weight, layer.fc1Bias, ffn, threads, packed, kernels::Activation::gelu);
            linear(ffn, t, layer.fc2Weight, layer.fc2Bias, projected, threads, packed);
            added = projected;
        }
    addAndNorm(normWeight_, normBias_);
    // [t, d] rows -> a row of binary16 per channel, a block of channels per task.
    const int channelsPerBlock = 16;
    parallelFor(static_cast<std::size_t>((d + channelsPerBlock - 1) / channelsPerBlock), threads, [&](std::size_t block) {
        std::vector<float> column(static_cast<std::size_t>(t));
        const int c1 = std::min(d, static_cast<int>(block + 1) * channelsPerBlock);
        for (int ch = static_cast<int>(block) * channelsPerBlock; ch < c1; ++ch) {
            for (int r = 0; r < t; ++r) column[static_cast<std::size_t>(r)] = normed[sz(r, d) + static_cast<std::size_t>(ch)];
            convertFloatToHalf(column.data(), out + sz(ch, t), static_cast<std::size_t>(t));
        }
    });
    shelf_->put(std::move(buffers));
}

}  // namespace platform::ml
