#include "platform/ml/WhisperDecoder.h"

#include "platform/ml/ComputePool.h"
#include "platform/ml/Float16.h"
#include "platform/ml/Kernels.h"
#include "platform/ml/LargePages.h"
#include "platform/ml/MatrixProduct.h"
#include "platform/ml/Safetensors.h"
#include "platform/ml/WeightLoader.h"
#include "platform/ml/WindowScratch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform::ml {

using platform::core::unexpected;

namespace {

// Buffers a thread reuses from call to call, so a step allocates nothing of its own once
// they have grown to the model's sizes. (Only the thread that calls uses them: a worker that
// first takes part in a later step would grow its own.)
std::vector<float>& scratch(int which, std::size_t size) {
    thread_local std::vector<float> buffers[2];
    auto& buffer = buffers[which];
    if (buffer.size() >= size) return buffer;
    if (size * sizeof(float) >= (2u << 20)) buffer = largeVector<float>(size);  // what it held is not kept
    else buffer.resize(size);
    return buffer;
}

// Rounds values to binary16 precision in place with the bulk conversions.
void roundThroughHalf(float* values, std::size_t count) {
    std::uint16_t bits[256];
    for (std::size_t done = 0; done < count; done += 256) {
        const std::size_t part = std::min<std::size_t>(256, count - done);
        convertFloatToHalf(values + done, bits, part);
        convertHalfToFloat(bits, values + done, part);
    }
}

// The slots a step can attend to: up to the last one the padding mask leaves open or the
// step writes. A slot masked with -10000 or less gets a softmax weight of exactly 0, so
// leaving out the masked tail changes no result.
int openSlots(const WhisperDecoder::StepInput& in, const float* padding) {
    int open = in.slots;
    while (open > 1 && padding[open - 1] <= -10000.0f && in.updateMask[open - 1] == 0) --open;
    return open;
}
}  // namespace

// The room of the last window's cross-attention keys and values, kept for the next window:
// fresh memory costs a page fault and the kernel's clearing of every page, each window.
// Windows that run at once make their own. (What the keys and values are made in, and a
// prompt pass's buffers, lie in the window scratch.)
struct WhisperDecoder::CrossShelf {
    std::mutex mutex;
    std::vector<std::uint16_t> keys, values;
    std::unique_ptr<kernels::PackedBuffer> packed;  // the key projection's weights packed for the threads
};

namespace {

// The buffers of a prompt pass of n tokens, laid out one after the other in one block: the
// residual stream, its norm, the projections, the feed-forward rows, the attention weights
// and the heads' scratch. Each starts on a 64-byte line.
struct PromptRoom {
    static constexpr int parts = 8;
    std::size_t offsets[parts + 1] = {};

    PromptRoom(const WhisperConfig& c, int n) {
        const auto sz = [](int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); };
        const int d = c.dModel, heads = c.decoderHeads, hd = d / heads, t = c.maxSourcePositions;
        const std::size_t sizes[parts] = {sz(n, d), sz(n, d), sz(n, 3 * d), sz(n, d), sz(n, d), sz(n, c.decoderFfn),
                                          sz(heads * n, t), static_cast<std::size_t>(heads) * (sz(n, n) + 3 * sz(n, hd))};
        for (int i = 0; i < parts; ++i) offsets[i + 1] = offsets[i] + (sizes[i] + 15) / 16 * 16;
    }
    std::size_t floats() const { return offsets[parts]; }
};

// The parts of the scratch that cross-attention keys and values are made in, in floats: the
// encoder output a row per frame (when it comes a row per channel), the projections' products,
// and the frames packed for the value projections.
struct CrossRoom {
    std::size_t products = 0, frames = 0, floats = 0;
    CrossRoom(const WhisperConfig& c, bool rows) {
        const auto perLayer = static_cast<std::size_t>(c.maxSourcePositions) * static_cast<std::size_t>(c.dModel);
        products = rows ? WindowScratch::lines(perLayer) : 0;
        frames = products + WindowScratch::lines(perLayer * 2);
        floats = frames + kernels::packedTransposedSize(kernels::matrixKernel(), c.maxSourcePositions, c.dModel);
    }
};

}  // namespace

platform::core::Expected<WhisperDecoder, MLError> WhisperDecoder::load(const Safetensors& weights, const WhisperConfig& c,
                                                                 int threads) {
    WeightLoader l(weights);
    const std::int64_t d = c.dModel, f = c.decoderFfn;
    WhisperDecoder w;
    w.config_ = c;
    w.shelf_ = std::make_shared<CrossShelf>();
    w.tokens_ = l.halves({"model.decoder.embed_tokens.weight"}, {c.vocabSize, d});
    w.positions_ = l.floats({"model.decoder.embed_positions.weight"}, {c.maxTargetPositions, d});
    for (int i = 0; i < c.decoderLayers; ++i) {
        const std::string p = "model.decoder.layers." + std::to_string(i) + ".";
        Layer y;
        y.selfQkv = l.halves({p + "self_attn.q_proj.weight", p + "self_attn.k_proj.weight", p + "self_attn.v_proj.weight"}, {d, d});
        y.selfQkvBias = l.floats({p + "self_attn.q_proj.bias", WeightLoader::zeros, p + "self_attn.v_proj.bias"}, {d});
        y.selfOut = l.halves({p + "self_attn.out_proj.weight"}, {d, d});
        y.selfOutBias = l.floats({p + "self_attn.out_proj.bias"}, {d});
        y.norm1Weight = l.floats({p + "self_attn_layer_norm.weight"}, {d});
        y.norm1Bias = l.floats({p + "self_attn_layer_norm.bias"}, {d});
        y.crossQ = l.halves({p + "encoder_attn.q_proj.weight"}, {d, d});
        y.crossQBias = l.floats({p + "encoder_attn.q_proj.bias"}, {d});
        y.crossKv = l.floats({p + "encoder_attn.k_proj.weight", p + "encoder_attn.v_proj.weight"}, {d, d});
        y.crossKvBias = l.floats({WeightLoader::zeros, p + "encoder_attn.v_proj.bias"}, {d});
        y.crossOut = l.halves({p + "encoder_attn.out_proj.weight"}, {d, d});
        y.crossOutBias = l.floats({p + "encoder_attn.out_proj.bias"}, {d});
        y.norm2Weight = l.floats({p + "encoder_attn_layer_norm.weight"}, {d});
        y.norm2Bias = l.floats({p + "encoder_attn_layer_norm.bias"}, {d});
        y.fc1 = l.halves({p + "fc1.weight"}, {f, d});
        y.fc1Bias = l.floats({p + "fc1.bias"}, {f});
        y.fc2 = l.halves({p + "fc2.weight"}, {d, f});
        y.fc2Bias = l.floats({p + "fc2.bias"}, {d});
        y.norm3Weight = l.floats({p + "final_layer_norm.weight"}, {d});
        y.norm3Bias = l.floats({p + "final_layer_norm.bias"}, {d});
        w.layers_.push_back(y);
    }
    w.normWeight_ = l.floats({"model.decoder.layer_norm.weight"}, {d});
    w.normBias_ = l.floats({"model.decoder.layer_norm.bias"}, {d});
    auto memory = l.fill(threads);
    if (!memory) return unexpected(memory.error());
    w.memory_ = std::move(memory.value());
    // The first window's cross-attention room is made now, its pages brought in over the
    // load's threads, so that the first dictation does not pay for it.
    const std::size_t perLayer = static_cast<std::size_t>(c.maxSourcePositions) * static_cast<std::size_t>(d);
    w.shelf_->keys = largeVector<std::uint16_t>(perLayer * static_cast<std::size_t>(c.decoderLayers), threads);
    w.shelf_->values = largeVector<std::uint16_t>(w.shelf_->keys.size(), threads);
    w.shelf_->packed = std::make_unique<kernels::PackedBuffer>();
    if (const std::size_t floats = kernels::packedTransposedSize(kernels::matrixKernel(), c.dModel, c.dModel))
        bringInPages(w.shelf_->packed->reserve(floats), floats * sizeof(float), threads);
    w.scratch_ = WindowScratch::shared();
    w.scratch_->reserve(std::max(CrossRoom(c, true).floats, PromptRoom(c, std::min(usualPromptLength, c.maxTargetPositions)).floats()),
                        threads);
    return w;
}

std::shared_ptr<const WhisperDecoder::CrossCache> WhisperDecoder::crossCache(const float* encoder, int threads) const {
    const CrossRoom layout(config_, false);
    WindowScratch::Block scratch = scratch_->take(layout.floats);
    return crossCache(encoder, threads, scratch.data() + layout.products, scratch.data() + layout.frames);
}

std::shared_ptr<const WhisperDecoder::CrossCache> WhisperDecoder::crossCache(const float* encoder, int threads, float* kv,
                                                                             float* frames) const {
    const int t = config_.maxSourcePositions;
    const int d = config_.dModel;
    const int heads = config_.decoderHeads;
    const int hd = d / heads;
    const std::size_t perLayer = static_cast<std::size_t>(t) * d;
    std::vector<std::uint16_t> keyRoom, valueRoom;
    std::unique_ptr<kernels::PackedBuffer> packed;
    {
        std::lock_guard lock(shelf_->mutex);
        keyRoom = std::move(shelf_->keys);
        valueRoom = std::move(shelf_->values);
        packed = std::move(shelf_->packed);
    }
    if (!packed) packed = std::make_unique<kernels::PackedBuffer>();
    // Every element is written below.
    if (keyRoom.size() != perLayer * layers_.size()) keyRoom = largeVector<std::uint16_t>(perLayer * layers_.size());
    if (valueRoom.size() != keyRoom.size()) valueRoom = largeVector<std::uint16_t>(keyRoom.size());
    const std::shared_ptr<CrossCache> cache(new CrossCache{std::move(keyRoom), std::move(valueRoom)},
                                            [shelf = std::weak_ptr<CrossShelf>(shelf_)](CrossCache* done) {
                                                if (const auto kept = shelf.lock()) {
                                                    std::lock_guard lock(kept->mutex);
                                                    if (kept->keys.empty()) {
                                                        kept->keys = std::move(done->keys);
                                                        kept->values = std::move(done->values);
                                                    }
                                                }
                                                delete done;
                                            });
    // The keys come out a row per frame ([t, d], a head's run of each row contiguous, as the
    // cache holds them); the values are wanted a row per channel ([d, t]), so they are made
    // that way round, Wv · encoderᵀ, with the frames packed once for every layer. Either way
    // round each value is the same sum in the same order.
    const kernels::MatrixKernel kernel = kernels::matrixKernel();
    if (kernels::packedTransposedSize(kernel, t, d) == 0) frames = nullptr;
    if (frames) kernels::packTransposedOver(kernel, encoder, d, t, d, frames, threads);
    const int channelRows = std::max(16, 2 * kernels::rowPanelHeight(kernel));
    const int channelChunks = (d + channelRows - 1) / channelRows;
    float* const keyRows = kv;                 // [t, d]
    float* const valueRows = kv + perLayer;    // [d, t]
    const bool packedKeys = frames && kernels::packedTransposedSize(kernel, d, d) > 0;
    const int keyRowsPerRun = 2 * std::max(1, kernels::rowPanelHeight(kernel));  // as a product split by rows takes them
    const int keyRuns = (t + keyRowsPerRun - 1) / keyRowsPerRun;
    for (std::size_t l = 0; l < layers_.size(); ++l) {
        const float* const keyWeights = layers_[l].crossKv.data();
        const float* const valueWeights = keyWeights + static_cast<std::size_t>(d) * d;
        const float* const valueBias = layers_[l].crossKvBias.data() + d;
        std::uint16_t* keys = cache->keys.data() + l * perLayer;
        std::uint16_t* values = cache->values.data() + l * perLayer;
        const auto valueChunk = [&](int c) {
            const int c0 = c * channelRows, c1 = std::min(d, c0 + channelRows);
            float* const out = valueRows + static_cast<std::size_t>(c0) * t;
            if (!frames || !kernels::matrixProductPacked(kernel, c1 - c0, t, d, valueWeights + static_cast<std::size_t>(c0) * d, d,
                                                         frames, out, t))
                kernels::matrixProduct(true, c1 - c0, t, d, 1.0f, valueWeights + static_cast<std::size_t>(c0) * d, d, encoder, d, out,
                                       t);
            for (int ch = c0; ch < c1; ++ch) {
                float* const row = valueRows + static_cast<std::size_t>(ch) * t;
                for (int r = 0; r < t; ++r) row[r] += valueBias[ch];
                convertFloatToHalf(row, values + static_cast<std::size_t>(ch) * t, static_cast<std::size_t>(t));
            }
        };
        // Rows [r0, r1) of head h's keys into its run of the cache.
        const auto storeKeys = [&](int h, int r0, int r1) {
            std::uint16_t* kh = keys + static_cast<std::size_t>(h) * t * hd;
            for (int r = r0; r < r1; ++r)
                convertFloatToHalf(keyRows + static_cast<std::size_t>(r) * d + h * hd, kh + static_cast<std::size_t>(r) * hd,
                                   static_cast<std::size_t>(hd));
        };
        if (packedKeys) {
            // The key weights packed, then one section: the keys a run of frames at a time, each
            // run stored as it comes out, beside the values a block of channels at a time (a
            // section ends in a wait for the team's slowest member: two a layer, not four).
            float* const keyPacked = packed->reserve(kernels::packedTransposedSize(kernel, d, d));
            kernels::packTransposedOver(kernel, keyWeights, d, d, d, keyPacked, threads);
            parallelFor(static_cast<std::size_t>(keyRuns + channelChunks), threads, [&](std::size_t job) {
                const int j = static_cast<int>(job);
                if (j >= keyRuns) return valueChunk(j - keyRuns);
                const int r0 = j * keyRowsPerRun, r1 = std::min(t, r0 + keyRowsPerRun);
                kernels::matrixProductPacked(kernel, r1 - r0, d, d, encoder + static_cast<std::size_t>(r0) * d, d, keyPacked,
                                             keyRows + static_cast<std::size_t>(r0) * d, d);
                for (int h = 0; h < heads; ++h) storeKeys(h, r0, r1);
            });
            continue;
        }
        kernels::linear(encoder, t, d, keyWeights, nullptr, d, keyRows, threads, *packed);
        parallelFor(static_cast<std::size_t>(channelChunks), threads, [&](std::size_t c) { valueChunk(static_cast<int>(c)); });
        parallelFor(static_cast<std::size_t>(heads), threads, [&](std::size_t h) { storeKeys(static_cast<int>(h), 0, t); });
    }
    {
        std::lock_guard lock(shelf_->mutex);
        if (!shelf_->packed) shelf_->packed = std::move(packed);
    }
    return cache;
}

std::shared_ptr<const WhisperDecoder::CrossCache> WhisperDecoder::crossCacheFromChannels(const std::uint16_t* channels,
                                                                                         int threads) const {
    const int t = config_.maxSourcePositions;
    const int d = config_.dModel;
    const CrossRoom layout(config_, true);
    WindowScratch::Block scratch = scratch_->take(layout.floats);
    float* const rows = scratch.data();
    // A block of frames per task: each channel's run of them widened, then set into the rows.
    const int framesPerBlock = 64;
    parallelFor(static_cast<std::size_t>((t + framesPerBlock - 1) / framesPerBlock), threads, [&](std::size_t block) {
        float run[framesPerBlock];
        const int r0 = static_cast<int>(block) * framesPerBlock, count = std::min(framesPerBlock, t - r0);
        for (int ch = 0; ch < d; ++ch) {
            convertHalfToFloat(channels + static_cast<std::size_t>(ch) * t + r0, run, static_cast<std::size_t>(count));
            for (int r = 0; r < count; ++r) rows[static_cast<std::size_t>(r0 + r) * d + ch] = run[r];
        }
    });
    return crossCache(rows, threads, scratch.data() + layout.products, scratch.data() + layout.frames);
}

void WhisperDecoder::selfAttention(int layer, int h, const float* qkv, const StepInput& in, int open, const float* padding,
                                   float* scores, float* out) const {
    const int d = config_.dModel;
    const int heads = config_.decoderHeads;
    const int hd = d / heads;
    const int stride = in.slots;
    const int s = open;
    const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
    const float* q = qkv + h * hd;
    const float* k = qkv + d + h * hd;
    const float* v = qkv + 2 * d + h * hd;
    std::fill_n(scores, s, 0.0f);
    const std::size_t base = (static_cast<std::size_t>(layer) * d + static_cast<std::size_t>(h) * hd) * stride;
    // The cache holds a row per channel and a column per slot.
    kernels::accumulateHalfRows(q, hd, in.keyCache + base, static_cast<std::size_t>(stride), s, scores);
    float fresh = 0.0f;  // score against this step's own key
    for (int i = 0; i < hd; ++i) fresh += q[i] * k[i];
    for (int p = 0; p < s; ++p) {
        const float m = static_cast<float>(in.updateMask[p]);
        float& sc = scores[p];
        if (m != 0.0f) sc = sc * (1.0f - m) + fresh * m;
        sc = sc * scale + padding[static_cast<std::size_t>(p)];
    }
    kernels::softmax(scores, s);
    // Weights split between cached values and this step's value.
    float freshWeight = 0.0f;
    for (int p = 0; p < s; ++p) {
        const float m = static_cast<float>(in.updateMask[p]);
        if (m != 0.0f) {
            freshWeight += scores[p] * m;
            scores[p] *= (1.0f - m);
        }
    }
    float* const o = out + h * hd;
    kernels::linearHalfStrided(scores, s, in.valueCache + base, static_cast<std::size_t>(stride), hd, o);
    for (int i = 0; i < hd; ++i) o[i] += freshWeight * v[i];
}

void WhisperDecoder::crossAttention(int layer, float* q, const CrossCache& cross, float* out, float* alignment, int threads,
                                    const CrossQuery& query) const {
    const int t = config_.maxSourcePositions;
    const int d = config_.dModel;
    const int heads = config_.decoderHeads;
    const int hd = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
    const std::size_t perLayer = static_cast<std::size_t>(t) * d;
    float* const probabilities = scratch(0, static_cast<std::size_t>(heads) * t).data();
    parallelFor(static_cast<std::size_t>(heads), std::min(threads, heads), [&](std::size_t hIndex) {
        const int h = static_cast<int>(hIndex);
        const std::uint16_t* kh = cross.keys.data() + layer * perLayer + static_cast<std::size_t>(h) * t * hd;
        const std::uint16_t* vh = cross.values.data() + layer * perLayer + static_cast<std::size_t>(h) * t * hd;
        float* p = probabilities + static_cast<std::size_t>(h) * t;
        if (query.weights)
            kernels::linearHalf(query.input, d, query.weights + static_cast<std::size_t>(h) * hd * d, query.bias + h * hd, hd,
                                q + h * hd, 1);
        kernels::linearHalf(q + h * hd, hd, kh, nullptr, t, p, 1);
        for (int i = 0; i < t; ++i) p[i] *= scale;
        kernels::softmax(p, t);
        kernels::linearHalf(p, t, vh, nullptr, hd, out + h * hd, 1);
    });
    if (!alignment) return;
    for (const auto& [l, h] : config_.alignmentHeads) {
        if (l != layer) continue;
        const float* p = probabilities + static_cast<std::size_t>(h) * t;
        for (int i = 0; i < t; ++i) alignment[i] += p[i];
    }
}

void WhisperDecoder::step(const StepInput& in, const StepOutput& out, int threads) const { stepBatch(&in, &out, 1, threads); }

void WhisperDecoder::stepBatch(const StepInput* in, const StepOutput* out, int count, int threads) const {
    const int d = config_.dModel;
    const int t = config_.maxSourcePositions;
    const int ffnWidth = config_.decoderFfn;
    const auto n = static_cast<std::size_t>(count);
    // Per step: residual stream, normed input, q/k/v, attention output, projection, MLP, the
    // padding mask as float and each head's self-attention scores; all in this thread's
    // reused buffer.
    const auto heads = static_cast<std::size_t>(config_.decoderHeads);
    std::size_t paddingSize = 0;
    for (std::size_t b = 0; b < n; ++b) paddingSize += static_cast<std::size_t>(in[b].slots);
    const std::size_t perStep = static_cast<std::size_t>(7 * d + ffnWidth);
    float* const all = scratch(1, n * perStep + paddingSize * (1 + heads)).data();
    // (Workers read these through the local pointers: a thread_local named in a task would
    // be the worker's own.)
    thread_local std::vector<float*> pointers;
    thread_local std::vector<int> openCounts;
    pointers.resize(8 * n);
    openCounts.resize(n);
    int* const opens = openCounts.data();
    float** const xs = pointers.data();
    float** const hs = xs + n;
    float** const qkvs = hs + n;
    float** const attendeds = qkvs + n;
    float** const projecteds = attendeds + n;
    float** const ffns = projecteds + n;
    float** const paddings = ffns + n;
    float** const scores = paddings + n;  // a head's scores lie `slots` apart
    float* next = all;
    for (float** rows : {xs, hs, qkvs, attendeds, projecteds, ffns}) {
        const int width = rows == qkvs ? 3 * d : rows == ffns ? ffnWidth : d;
        for (std::size_t b = 0; b < n; ++b, next += width) rows[b] = next;
    }
    for (std::size_t b = 0; b < n; ++b) {
        paddings[b] = next;
        next += in[b].slots;
        scores[b] = next;
        next += heads * static_cast<std::size_t>(in[b].slots);
        convertHalfToFloat(in[b].paddingMask, paddings[b], static_cast<std::size_t>(in[b].slots));
        opens[b] = openSlots(in[b], paddings[b]);
    }
    float* const x = xs[0];
    float* const projected = projecteds[0];
    const float* const* hIn = hs;
    const float* const* attendedIn = attendeds;
    const float* const* ffnIn = ffns;

    for (std::size_t b = 0; b < n; ++b) {
        convertHalfToFloat(tokens_.data() + static_cast<std::size_t>(in[b].token) * d, xs[b], static_cast<std::size_t>(d));
        const float* position = positions_.data() + static_cast<std::size_t>(in[b].position) * d;
        for (int i = 0; i < d; ++i) xs[b][i] += position[i];
        if (out[b].alignment) std::fill(out[b].alignment, out[b].alignment + t, 0.0f);
    }
    const auto addProjection = [&] {
        for (std::size_t i = 0; i < n * static_cast<std::size_t>(d); ++i) x[i] += projected[i];
    };
    const auto normAll = [&](const WeightSpan<float>& gamma, const WeightSpan<float>& beta) {
        for (std::size_t b = 0; b < n; ++b) kernels::layerNormRow(xs[b], hs[b], d, gamma.data(), beta.data());
    };
    for (int l = 0; l < static_cast<int>(layers_.size()); ++l) {
        const Layer& y = layers_[static_cast<std::size_t>(l)];
        normAll(y.norm1Weight, y.norm1Bias);
        const int hd = d / config_.decoderHeads;
        if (count == 1) {
            // One step alone: each head projects its own q, k and v and attends, in one
            // parallel section (each row comes out as the whole product gives it).
            parallelFor(heads, threads, [&](std::size_t head) {
                for (int part = 0; part < 3; ++part) {
                    const int r0 = part * d + static_cast<int>(head) * hd;
                    kernels::linearHalf(hs[0], d, y.selfQkv.data() + static_cast<std::size_t>(r0) * d, y.selfQkvBias.data() + r0,
                                        hd, qkvs[0] + r0, 1);
                }
                selfAttention(l, static_cast<int>(head), qkvs[0], in[0], opens[0], paddings[0], scores[0] + head * in[0].slots,
                              attendeds[0]);
            });
        } else {
            kernels::linearHalfBatch(hIn, count, d, y.selfQkv.data(), y.selfQkvBias.data(), 3 * d, qkvs, threads);
        }
        for (std::size_t b = 0; b < n; ++b) {
            std::memcpy(out[b].keyUpdates + static_cast<std::size_t>(l) * d, qkvs[b] + d, sizeof(float) * static_cast<std::size_t>(d));
            std::memcpy(out[b].valueUpdates + static_cast<std::size_t>(l) * d, qkvs[b] + 2 * d,
                        sizeof(float) * static_cast<std::size_t>(d));
        }
        // Several steps: one head of one step per task; the heads read separate parts of the
        // caches. Over a short context the work is smaller than what waking other threads costs.
        const auto attend = [&](std::size_t job) {
            const std::size_t b = job / heads, head = job % heads;
            selfAttention(l, static_cast<int>(head), qkvs[b], in[b], opens[b], paddings[b], scores[b] + head * in[b].slots,
                          attendeds[b]);
        };
        std::size_t attendedSlots = 0;
        for (std::size_t b = 0; b < n; ++b) attendedSlots += static_cast<std::size_t>(opens[b]);
        if (count == 1) {
            // done above
        } else if (attendedSlots * static_cast<std::size_t>(d) < (1u << 16)) {
            for (std::size_t job = 0; job < n * heads; ++job) attend(job);
        } else {
            parallelFor(n * heads, threads, attend);
        }
        kernels::linearHalfBatch(attendedIn, count, d, y.selfOut.data(), y.selfOutBias.data(), d, projecteds, threads);
        addProjection();

        normAll(y.norm2Weight, y.norm2Bias);
        if (count == 1) {
            crossAttention(l, qkvs[0], *in[0].cross, attendeds[0], out[0].alignment, threads,
                           CrossQuery{hs[0], y.crossQ.data(), y.crossQBias.data()});
        } else {
            kernels::linearHalfBatch(hIn, count, d, y.crossQ.data(), y.crossQBias.data(), d, qkvs, threads);
            parallelFor(n, threads, [&](std::size_t b) { crossAttention(l, qkvs[b], *in[b].cross, attendeds[b], out[b].alignment, 1, CrossQuery{}); });
        }
        kernels::linearHalfBatch(attendedIn, count, d, y.crossOut.data(), y.crossOutBias.data(), d, projecteds,
                                 threads);
        addProjection();

        normAll(y.norm3Weight, y.norm3Bias);
        kernels::linearHalfBatch(hIn, count, d, y.fc1.data(), y.fc1Bias.data(), ffnWidth, ffns, threads);
        for (std::size_t b = 0; b < n; ++b) kernels::gelu(ffns[b], static_cast<std::size_t>(ffnWidth));
        kernels::linearHalfBatch(ffnIn, count, ffnWidth, y.fc2.data(), y.fc2Bias.data(), d, projecteds, threads);
        addProjection();
    }
    normAll(normWeight_, normBias_);
    float** const logits = paddings;  // the masks are no longer needed
    for (std::size_t b = 0; b < n; ++b) logits[b] = out[b].logits;
    kernels::linearHalfBatch(hIn, count, d, tokens_.data(), nullptr, config_.vocabSize, logits, threads);
    if (!config_.alignmentHeads.empty()) {
        const float inv = 1.0f / static_cast<float>(config_.alignmentHeads.size());
        for (std::size_t b = 0; b < n; ++b)
            if (out[b].alignment)
                for (int i = 0; i < t; ++i) out[b].alignment[i] *= inv;
    }
}

void WhisperDecoder::prefill(const int* tokens, int count, const CrossCache& cross, const PrefillOutput& out, int threads) const {
    const int d = config_.dModel;
    const int t = config_.maxSourcePositions;
    const int heads = config_.decoderHeads;
    const int hd = d / heads;
    const int ffnWidth = config_.decoderFfn;
    const int n = count;
    const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
    const auto sz = [](int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); };
    // The pass's buffers lie in the window scratch, made at load for the recognizer's longest
    // prompt and kept from one prompt to the next whatever thread asks (a pass that runs
    // beside another makes its own): touching megabytes of fresh pages costs more than a
    // layer's products.
    const PromptRoom layout(config_, n);
    WindowScratch::Block room = scratch_->take(layout.floats());
    const auto take = [&](int which) { return room.data() + layout.offsets[which]; };
    float* x = take(0);
    float* h = take(1);
    float* qkv = take(2);
    float* attended = take(3);
    float* projected = take(4);
    float* ffn = take(5);
    float* probabilities = take(6);
    float* headScratch = take(7);
    for (int r = 0; r < n; ++r) {
        float* row = x + sz(r, d);
        convertHalfToFloat(tokens_.data() + sz(tokens[r], d), row, static_cast<std::size_t>(d));
        const float* position = positions_.data() + sz(r, d);
        for (int i = 0; i < d; ++i) row[i] += position[i];
    }
    if (out.alignment) std::fill(out.alignment, out.alignment + sz(n, t), 0.0f);
    // The residual stream takes a block's output (when there is one) and the next block's
    // input is its norm, row by row: one section, a share of the rows per thread.
    const int rowParts = std::min(n, threads);
    const auto addAndNorm = [&](const float* added, const WeightSpan<float>& gamma, const WeightSpan<float>& beta) {
        parallelFor(static_cast<std::size_t>(rowParts), threads, [&](std::size_t part) {
            const int r1 = static_cast<int>(part + 1) * n / rowParts;
            for (int r = static_cast<int>(part) * n / rowParts; r < r1; ++r) {
                if (added) kernels::addVector(x + sz(r, d), added + sz(r, d), static_cast<std::size_t>(d));
                kernels::layerNormRow(x + sz(r, d), h + sz(r, d), d, gamma.data(), beta.data());
            }
        });
    };
    // Past the last layer's cross attention only the rows a prediction is read from count:
    // the rest of that layer changes no key, value or alignment weight.
    const int lastLayer = static_cast<int>(layers_.size()) - 1;
    const bool early = out.earlyLogits && out.earlyPosition >= 0 && out.earlyPosition < n;
    int predicted[2] = {n - 1, n - 1};
    const int predictedRows = early && out.earlyPosition != n - 1 ? 2 : 1;
    if (predictedRows == 2) predicted[0] = out.earlyPosition;
    const auto isAlignmentHead = [&](int layer, int head) {
        return std::find(config_.alignmentHeads.begin(), config_.alignmentHeads.end(), std::pair<int, int>{layer, head}) !=
               config_.alignmentHeads.end();
    };
    // Attention takes rows in blocks of two of the kernel's panels, at least 16.
    const kernels::MatrixKernel kernel = kernels::matrixKernel();
    const int chunk = std::max(16, 2 * kernels::rowPanelHeight(kernel));
    const int blocks = (n + chunk - 1) / chunk;
    std::unique_ptr<SharedRange[]> spans(new SharedRange[static_cast<std::size_t>(heads)]);  // each head's blocks of rows
    static std::atomic<std::uint64_t> passes{0};  // tells a thread's packed keys and values apart
    const std::uint64_t pass = passes.fetch_add(1, std::memory_order_relaxed) + 1;
    for (int l = 0; l <= lastLayer; ++l) {
        const Layer& y = layers_[static_cast<std::size_t>(l)];
        addAndNorm(l == 0 ? nullptr : projected, y.norm1Weight, y.norm1Bias);  // the last feed-forward block's output
        kernels::linearHalfBlock(h, n, d, y.selfQkv.data(), y.selfQkvBias.data(), 3 * d, qkv, threads);
        // Causal self-attention, one head per task. A step sees its own key and value at full
        // precision and those of earlier tokens as the cache holds them (binary16): the scores
        // and the weighted values are products over the rounded keys and values, then the
        // diagonal is put right with the token's own.
        parallelFor(static_cast<std::size_t>(heads), threads, [&](std::size_t hIndex) {
            const int hh = static_cast<int>(hIndex);
            float* scores = headScratch + hIndex * (sz(n, n) + 3 * sz(n, hd));
            float* queries = scores + sz(n, n);
            float* keys = queries + sz(n, hd);
            float* values = keys + sz(n, hd);
            for (int r = 0; r < n; ++r) {
                const float* row = qkv + sz(r, 3 * d) + hh * hd;
                float* query = queries + sz(r, hd);
                for (int i = 0; i < hd; ++i) query[i] = row[i] * scale;
                std::memcpy(keys + sz(r, hd), row + d, sz(hd, sizeof(float)));
                std::memcpy(values + sz(r, hd), row + 2 * d, sz(hd, sizeof(float)));
            }
            // The caches hold a row per channel: each is written in one run.
            for (int i = 0; i < hd; ++i) {
                float* keyChannel = out.keys + sz(l * d + hh * hd + i, n);
                float* valueChannel = out.values + sz(l * d + hh * hd + i, n);
                for (int r = 0; r < n; ++r) {
                    keyChannel[r] = keys[sz(r, hd) + static_cast<std::size_t>(i)];
                    valueChannel[r] = values[sz(r, hd) + static_cast<std::size_t>(i)];
                }
            }
            roundThroughHalf(keys, 2 * sz(n, hd));  // keys and values lie side by side
            float* o = attended + hh * hd;
            // A few rows at a time, each block of rows against the tokens up to its last only:
            // the weights past a row's own token are zero and add nothing to its values.
            for (int r0 = 0; r0 < n; r0 += chunk) {
                const int rows = std::min(chunk, n - r0), seen = r0 + rows;
                float* block = scores + sz(r0, n);
                kernels::matrixProduct(true, rows, seen, hd, 1.0f, queries + sz(r0, hd), hd, keys, hd, block, n);
                for (int r = r0; r < seen; ++r) {
                    float* row = scores + sz(r, n);
                    const float* q = qkv + sz(r, 3 * d) + hh * hd;
                    float own = 0.0f;
                    for (int i = 0; i < hd; ++i) own += q[i] * q[d + i];
                    row[r] = own * scale;
                    kernels::softmax(row, r + 1);
                    std::fill(row + r + 1, row + seen, 0.0f);
                }
                kernels::matrixProduct(false, rows, hd, seen, 1.0f, block, n, values, hd, o + sz(r0, d), d);
            }
            for (int r = 0; r < n; ++r) {
                const float w = scores[sz(r, n) + static_cast<std::size_t>(r)];
                const float* ownValue = qkv + sz(r, 3 * d) + 2 * d + hh * hd;
                const float* rounded = values + sz(r, hd);
                float* target = o + sz(r, d);
                for (int i = 0; i < hd; ++i) target[i] += w * (ownValue[i] - rounded[i]);
            }
        });
        kernels::linearHalfBlock(attended, n, d, y.selfOut.data(), y.selfOutBias.data(), d, projected, threads);
        addAndNorm(projected, y.norm2Weight, y.norm2Bias);
        kernels::linearHalfBlock(h, n, d, y.crossQ.data(), y.crossQBias.data(), d, qkv, threads);  // queries [n, d]
        const std::size_t perLayer = sz(t, d);
        const auto keysOf = [&](int hh) { return cross.keys.data() + static_cast<std::size_t>(l) * perLayer + sz(hh, t) * hd; };
        const auto valuesOf = [&](int hh) { return cross.values.data() + static_cast<std::size_t>(l) * perLayer + sz(hh, t) * hd; };
        const auto scaleQueries = [&](int hh, int r0, int r1) {
            for (int r = r0; r < r1; ++r)
                for (float* q = qkv + sz(r, d) + hh * hd, *end = q + hd; q != end; ++q) *q *= scale;
        };
        // Only the alignment heads' probabilities outlive their rows; in the last layer they
        // weigh the values for the predicted rows only.
        const auto keptHead = [&](int hh) { return out.alignment && isAlignmentHead(l, hh); };
        const bool allValues = l != lastLayer;
        // A block of rows of one head through scores, softmax and values, against the head's
        // keys and values packed once per thread.
        const auto attendRows = [&](int hh, int block) {
            thread_local kernels::PackedBuffer keyBuffer, valueBuffer, rowBuffer;
            thread_local std::uint64_t packedPass = 0;
            thread_local int packedLayer = -1, packedHead = -1;
            float* const packedKeys = keyBuffer.reserve(kernels::packedTransposedSize(kernel, t, hd));
            float* const packedValues = valueBuffer.reserve(kernels::packedTransposedSize(kernel, hd, t));
            if (packedPass != pass || packedLayer != l || packedHead != hh) {
                kernels::packTransposedHalf(kernel, keysOf(hh), hd, t, hd, 0, kernels::packedStripCount(kernel, t), packedKeys);
                if (allValues)
                    kernels::packTransposedHalf(kernel, valuesOf(hh), t, hd, t, 0, kernels::packedStripCount(kernel, hd), packedValues);
                packedPass = pass, packedLayer = l, packedHead = hh;
            }
            const bool kept = keptHead(hh);
            const int r0 = block * chunk, rows = std::min(chunk, n - r0);
            scaleQueries(hh, r0, r0 + rows);
            float* const rowsP = kept ? probabilities + sz(hh * n + r0, t) : rowBuffer.reserve(sz(chunk, t));
            float* const o = attended + sz(r0, d) + hh * hd;
            kernels::matrixProductPacked(kernel, rows, t, hd, qkv + sz(r0, d) + hh * hd, d, packedKeys, rowsP, t);
            for (int r = 0; r < rows; ++r) kernels::softmax(rowsP + sz(r, t), t);
            if (allValues) kernels::matrixProductPacked(kernel, rows, hd, t, rowsP, t, packedValues, o, d);
            else
                for (int i = 0; i < predictedRows; ++i)
                    if (predicted[i] >= r0 && predicted[i] < r0 + rows)
                        kernels::linearHalf(rowsP + sz(predicted[i] - r0, t), t, valuesOf(hh), nullptr, hd,
                                            attended + sz(predicted[i], d) + hh * hd, 1);
        };
        // Each head's blocks of rows are taken from the front by the thread that has the head;
        // once every head has its thread, a thread done with its own takes the last block of
        // a head that still has two or more to go, so a slower core holds up nobody.
        // (Heads of the last layer that no alignment weight needs attend from the predicted rows
        // only, and the OpenBLAS path takes a head whole: neither has blocks to share.)
        for (int hh = 0; hh < heads; ++hh)
            spans[hh].reset(0, kernel == kernels::MatrixKernel::blas || (l == lastLayer && !keptHead(hh)) ? 0 : blocks);
        std::atomic<int> begun{0};
        parallelFor(static_cast<std::size_t>(heads), threads, [&](std::size_t hIndex) {
            const int hh = static_cast<int>(hIndex);
            begun.fetch_add(1, std::memory_order_relaxed);
            const std::uint16_t* kh = keysOf(hh);
            const std::uint16_t* vh = valuesOf(hh);
            float* o = attended + hh * hd;
            if (l == lastLayer && !keptHead(hh)) {
                // The predicted rows alone, as a step attends.
                thread_local std::vector<float> row;
                row.resize(static_cast<std::size_t>(t));
                for (int i = 0; i < predictedRows; ++i) {
                    const int r = predicted[i];
                    scaleQueries(hh, r, r + 1);
                    kernels::linearHalf(qkv + sz(r, d) + hh * hd, hd, kh, nullptr, t, row.data(), 1);
                    kernels::softmax(row.data(), t);
                    kernels::linearHalf(row.data(), t, vh, nullptr, hd, o + sz(r, d), 1);
                }
                return;
            }
            if (kernel == kernels::MatrixKernel::blas) {
                float* p = probabilities + sz(hh * n, t);
                scaleQueries(hh, 0, n);
                kernels::matrixProductHalf(n, t, hd, qkv + hh * hd, d, kh, hd, p, t);
                for (int r = 0; r < n; ++r) kernels::softmax(p + sz(r, t), t);
                kernels::matrixProductHalf(n, hd, t, p, t, vh, t, o, d);
                return;
            }
            for (int block, next; spans[hh].takeFront(false, block, next);) attendRows(hh, block);
            if (begun.load(std::memory_order_relaxed) < heads) return;  // heads nobody has yet come first
            for (int i = 1; i < heads; ++i) {
                const int other = (hh + i) % heads;
                // (while two or more are left: the last would be its own thread's next anyway)
                for (int block; spans[other].takeBack(1, block);) attendRows(other, block);
            }
        });
        if (out.alignment && std::any_of(config_.alignmentHeads.begin(), config_.alignmentHeads.end(),
                                         [&](const auto& head) { return head.first == l; })) {
            const int parts = std::min(n, threads);
            parallelFor(static_cast<std::size_t>(parts), threads, [&](std::size_t part) {
                const int r0 = static_cast<int>(part) * n / parts, r1 = static_cast<int>(part + 1) * n / parts;
                for (const auto& [al, ah] : config_.alignmentHeads)
                    if (al == l)
                        kernels::addVector(out.alignment + sz(r0, t), probabilities + sz(ah * n + r0, t), sz(r1 - r0, t));
            });
        }
        if (l == lastLayer) break;
        kernels::linearHalfBlock(attended, n, d, y.crossOut.data(), y.crossOutBias.data(), d, projected, threads);
        addAndNorm(projected, y.norm3Weight, y.norm3Bias);
        kernels::linearHalfBlock(h, n, d, y.fc1.data(), y.fc1Bias.data(), ffnWidth, ffn, threads, kernels::Activation::gelu);
        kernels::linearHalfBlock(ffn, n, ffnWidth, y.fc2.data(), y.fc2Bias.data(), d, projected, threads);
    }
    // The rest of the last layer for the predicted rows, each vector as a step computes it.
    {
        const Layer& y = layers_.back();
        const float* inputs[2];
        float* outputs[2];
        const auto batch = [&](const float* in, int inWidth, const WeightSpan<std::uint16_t>& w, const WeightSpan<float>& bias,
                               int width, float* result, bool gathered) {
            for (int i = 0; i < predictedRows; ++i) {
                inputs[i] = in + sz(gathered ? predicted[i] : i, inWidth);
                outputs[i] = result + sz(i, width);
            }
            kernels::linearHalfBatch(inputs, predictedRows, inWidth, w.data(), bias.data(), width, outputs, threads);
        };
        const auto addRows = [&] {
            for (int i = 0; i < predictedRows; ++i) kernels::addVector(x + sz(predicted[i], d), projected + sz(i, d), sz(1, d));
        };
        batch(attended, d, y.crossOut, y.crossOutBias, d, projected, true);
        addRows();
        for (int i = 0; i < predictedRows; ++i)
            kernels::layerNormRow(x + sz(predicted[i], d), h + sz(i, d), d, y.norm3Weight.data(), y.norm3Bias.data());
        batch(h, d, y.fc1, y.fc1Bias, ffnWidth, ffn, false);
        kernels::gelu(ffn, sz(predictedRows, ffnWidth));
        batch(ffn, ffnWidth, y.fc2, y.fc2Bias, d, projected, false);
        addRows();
    }
    // The predictions after the last token and, when asked, after an earlier one: both
    // vectors go through the vocabulary projection in one pass over its weights.
    float* const finals = h;  // the normed rows are no longer needed
    for (int i = 0; i < predictedRows; ++i)
        kernels::layerNormRow(x + sz(predicted[i], d), finals + sz(i, d), d, normWeight_.data(), normBias_.data());
    const float* inputs[2] = {finals, finals + d};
    float* logits[2] = {predictedRows == 2 ? out.earlyLogits : out.logits, out.logits};
    kernels::linearHalfBatch(inputs, predictedRows, d, tokens_.data(), nullptr, config_.vocabSize, logits, threads);
    // (an early prediction at the last token is the last prediction)
    if (early && predictedRows == 1) std::copy(out.logits, out.logits + config_.vocabSize, out.earlyLogits);
    if (out.alignment && !config_.alignmentHeads.empty()) {
        const float inv = 1.0f / static_cast<float>(config_.alignmentHeads.size());
        for (std::size_t i = 0; i < sz(n, t); ++i) out.alignment[i] *= inv;
    }
}

}  // namespace platform::ml
