#pragma once
// The Whisper text decoder, one token per call, over a key/value cache held by the caller.
// Weights of the per-step matrix-vector products (token embedding, attention and MLP
// projections) are held as binary16 and read directly; the cross-attention key/value
// projections are applied once per encoder output with float32 matrix products, and their
// results are kept as binary16.
#include "platform/core/Expected.h"
#include "platform/ml/MLError.h"
#include "platform/ml/WeightLoader.h"
#include "platform/ml/WhisperConfig.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::ml {

class Safetensors;
class WindowScratch;

class WhisperDecoder {
public:
    // The longest prompt the recognizer forces (a vocabulary prompt and the window's forced
    // tokens): the room made at load holds a pass of this many.
    static constexpr int usualPromptLength = 116;

    // Reads the weights over `threads` threads.
    static platform::core::Expected<WhisperDecoder, MLError> load(const Safetensors& weights, const WhisperConfig& config,
                                                                  int threads = 1);

    const WhisperConfig& config() const { return config_; }

    // Cross-attention keys and values of one encoder output, per layer and head:
    // keys [layer][head][frame][headDim], values [layer][head][headDim][frame].
    struct CrossCache {
        std::vector<std::uint16_t> keys;
        std::vector<std::uint16_t> values;
    };
    // encoder: [maxSourcePositions, dModel] row-major.
    std::shared_ptr<const CrossCache> crossCache(const float* encoder, int threads) const;
    // The same from the encoder's output as its stage hands it on: binary16
    // [dModel, maxSourcePositions], a row per channel.
    std::shared_ptr<const CrossCache> crossCacheFromChannels(const std::uint16_t* channels, int threads) const;

    struct StepInput {
        int token = 0;
        int position = 0;                       // position embedding index
        int slots = 0;                          // S: cache positions
        const std::uint16_t* keyCache = nullptr;    // [layers·dModel, S] binary16
        const std::uint16_t* valueCache = nullptr;  // same layout
        const std::int32_t* updateMask = nullptr;   // [S]: 1 where this step's key/value goes
        const std::uint16_t* paddingMask = nullptr; // [S] additive, binary16
        const CrossCache* cross = nullptr;
    };
    struct StepOutput {
        float* logits = nullptr;        // [vocab]
        float* keyUpdates = nullptr;    // [layers·dModel]
        float* valueUpdates = nullptr;  // [layers·dModel]
        float* alignment = nullptr;     // [maxSourcePositions], averaged over the alignment heads; may be null
    };
    void step(const StepInput& input, const StepOutput& output, int threads) const;
    // Several independent steps (of different windows) at once: the weights are read once
    // for all of them. Each output equals what step gives for its input alone.
    void stepBatch(const StepInput* inputs, const StepOutput* outputs, int count, int threads) const;

    // The prompt in one pass: tokens at positions 0 … count − 1 through every layer as a
    // block (matrix-matrix products), each attending to itself and the tokens before it,
    // as stepping them one by one over an empty cache would. Keys and values of earlier
    // tokens are read at binary16 precision, as a step reads them from the cache.
    struct PrefillOutput {
        float* logits = nullptr;     // [vocab]: the prediction after the last token
        float* keys = nullptr;       // [layers·dModel, count]
        float* values = nullptr;     // same layout
        float* alignment = nullptr;  // [count, maxSourcePositions]; may be null
        // The prediction after the token at earlyPosition (0 … count − 1), when both are set.
        float* earlyLogits = nullptr;  // [vocab]
        int earlyPosition = -1;
    };
    void prefill(const int* tokens, int count, const CrossCache& cross, const PrefillOutput& output, int threads) const;

private:
    using Floats = WeightSpan<float>;
    using Halves = WeightSpan<std::uint16_t>;
    struct Layer {
        Halves selfQkv;      // [3d, d]
        Floats selfQkvBias;  // [3d], no key bias
        Halves selfOut;
        Floats selfOutBias;
        Floats norm1Weight, norm1Bias;
        Halves crossQ;
        Floats crossQBias;
        Floats crossKv;  // [2d, d] float32, applied once per encoder output
        Floats crossKvBias;
        Halves crossOut;
        Floats crossOutBias;
        Floats norm2Weight, norm2Bias;
        Halves fc1, fc2;
        Floats fc1Bias, fc2Bias;
        Floats norm3Weight, norm3Bias;
    };
    // One head of a step's self-attention over the cache slots [0, open); `padding` is the
    // step's padding mask as float, `scores` room for a score per slot.
    void selfAttention(int layer, int head, const float* qkv, const StepInput& in, int open, const float* padding,
                       float* scores, float* out) const;
    // The cross-attention of one step, split by heads. With `query` set, each head first
    // projects its part of q from `input` (one parallel section for both).
    struct CrossQuery {
        const float* input = nullptr;
        const std::uint16_t* weights = nullptr;
        const float* bias = nullptr;
    };
    // The keys and values made in `kv` ([t, 2d]) and, for the kernel in use, `frames` (the
    // encoder output packed for it).
    std::shared_ptr<const CrossCache> crossCache(const float* encoder, int threads, float* kv, float* frames) const;
    void crossAttention(int layer, float* q, const CrossCache& cross, float* out, float* alignment, int threads,
                        const CrossQuery& query) const;

    WhisperConfig config_;
    struct CrossShelf;
    std::shared_ptr<const void> memory_;  // the block every weight below lies in
    std::shared_ptr<CrossShelf> shelf_;   // room of cross-attention keys and values between windows
    std::shared_ptr<WindowScratch> scratch_;  // what they and a prompt pass are worked out in
    Halves tokens_;                       // [vocab, d]
    Floats positions_;                    // [maxTargetPositions, d]
    std::vector<Layer> layers_;
    Floats normWeight_, normBias_;
};

}  // namespace platform::ml
