// The prompt pass through a decoder of several layers: the same bits on any number of
// threads, and the prediction stepping the prompt token by token gives.
#include "TestSupport.h"

#include "platform/ml/ComputePool.h"
#include "platform/ml/Float16.h"
#include "platform/ml/Safetensors.h"
#include "platform/ml/WhisperDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace platform::ml;

namespace {
// Allocations counted while a test asks (every thread's).
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};
}  // namespace

// (A replacement pair: what this new takes from malloc, this delete gives back to free.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// (A vocabulary large enough for its product to be shared out over threads.)
constexpr int width = 64, heads = 4, ffnWidth = 128, layers = 3, vocabulary = 2100;

// A random-weight decoder in the checkpoint's own naming, F32 as the converters write it.
std::filesystem::path writeDecoder(const std::filesystem::path& dir) {
    std::string header = "{", data;
    std::mt19937 rng(11);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const auto add = [&](const std::string& name, std::vector<std::int64_t> shape, float scale, float offset = 0.0f) {
        std::int64_t count = 1;
        std::string dims;
        for (const auto n : shape) {
            count *= n;
            dims += (dims.empty() ? "" : ",") + std::to_string(n);
        }
        const std::size_t begin = data.size();
        for (std::int64_t i = 0; i < count; ++i) {
            const float v = offset + scale * normal(rng);
            data.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        header += (header.size() > 1 ? "," : "") + std::string("\"") + name + "\": {\"dtype\": \"F32\", \"shape\": [" + dims +
                  "], \"data_offsets\": [" + std::to_string(begin) + ", " + std::to_string(data.size()) + "]}";
    };
    const std::int64_t d = width;
    const auto norm = [&](const std::string& p) {
        add(p + ".weight", {d}, 0.1f, 1.0f);
        add(p + ".bias", {d}, 0.1f);
    };
    const auto attention = [&](const std::string& p) {
        for (const char* projection : {"q_proj", "k_proj", "v_proj", "out_proj"}) add(p + "." + projection + ".weight", {d, d}, 0.15f);
        for (const char* projection : {"q_proj", "v_proj", "out_proj"}) add(p + "." + projection + ".bias", {d}, 0.1f);
    };
    add("model.decoder.embed_tokens.weight", {vocabulary, d}, 0.5f);
    add("model.decoder.embed_positions.weight", {448, d}, 0.1f);
    for (int l = 0; l < layers; ++l) {
        const std::string p = "model.decoder.layers." + std::to_string(l) + ".";
        attention(p + "self_attn");
        norm(p + "self_attn_layer_norm");
        attention(p + "encoder_attn");
        norm(p + "encoder_attn_layer_norm");
        add(p + "fc1.weight", {ffnWidth, d}, 0.15f);
        add(p + "fc1.bias", {ffnWidth}, 0.1f);
        add(p + "fc2.weight", {d, ffnWidth}, 0.1f);
        add(p + "fc2.bias", {d}, 0.1f);
        norm(p + "final_layer_norm");
    }
    norm("model.decoder.layer_norm");
    header += "}";
    const auto file = dir / "model.safetensors";
    std::ofstream out(file, std::ios::binary);
    const std::uint64_t size = header.size();
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out << header << data;
    return file;
}

struct PassResult {
    std::vector<float> logits, early, keys, values, alignment;
};

class DecoderPass : public ::testing::Test {
protected:
    void SetUp() override {
        const auto file = writeDecoder(mltest::makeTempDir("zeduv-decoder-pass"));
        config_.dModel = width;
        config_.decoderLayers = layers;
        config_.decoderHeads = heads;
        config_.decoderFfn = ffnWidth;
        config_.vocabSize = vocabulary;
        // Layer 0 keeps one head's weights; in the last, two heads are kept and two are not.
        config_.alignmentHeads = {{0, 1}, {2, 0}, {2, 3}};
        auto decoder = WhisperDecoder::load(Safetensors::open(file).value(), config_);
        ASSERT_TRUE(decoder) << decoder.error().message;
        decoder_.emplace(std::move(decoder.value()));
        std::mt19937 rng(12);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        std::vector<float> encoder(static_cast<std::size_t>(config_.maxSourcePositions) * width);
        for (auto& v : encoder) v = normal(rng);
        cross_ = decoder_->crossCache(encoder.data(), 1);
        std::uniform_int_distribution<int> token(0, vocabulary - 1);
        for (auto& t : prompt_) t = token(rng);
    }

    PassResult pass(int threads) const {
        const int n = static_cast<int>(prompt_.size());
        const auto t = static_cast<std::size_t>(config_.maxSourcePositions);
        PassResult r{std::vector<float>(vocabulary), std::vector<float>(vocabulary),
                     std::vector<float>(static_cast<std::size_t>(layers) * width * n), {}, std::vector<float>(n * t)};
        r.values.resize(r.keys.size());
        decoder_->prefill(prompt_.data(), n, *cross_,
                          WhisperDecoder::PrefillOutput{r.logits.data(), r.keys.data(), r.values.data(), r.alignment.data(),
                                                        r.early.data(), earlyPosition},
                          threads);
        return r;
    }

    static constexpr int earlyPosition = 3;
    WhisperConfig config_;
    std::optional<WhisperDecoder> decoder_;
    std::shared_ptr<const WhisperDecoder::CrossCache> cross_;
    std::vector<int> prompt_ = std::vector<int>(70);  // three blocks of rows per head, the last one short
};

}  // namespace

// However the heads' blocks of rows and the products' strips fall to the threads (inside a
// prediction's team or not), the pass gives one thread's bits.
TEST_F(DecoderPass, EveryThreadCountGivesOneThreadsBits) {
    const PassResult alone = pass(1);
    for (int threads : {2, 3, 4, 8}) {
        for (bool team : {false, true}) {
            std::optional<ComputeTeam> held;
            if (team) held.emplace(threads);
            const PassResult r = pass(threads);
            EXPECT_EQ(r.logits, alone.logits) << threads << (team ? " in a team" : "");
            EXPECT_EQ(r.early, alone.early) << threads;
            EXPECT_EQ(r.keys, alone.keys) << threads;
            EXPECT_EQ(r.values, alone.values) << threads;
            EXPECT_EQ(r.alignment, alone.alignment) << threads;
        }
    }
}

// The encoder's output as its stage hands it on (binary16, a row per channel) gives the
// cross-attention keys and values its rows give, on any number of threads, window after
// window on the same kept room.
TEST_F(DecoderPass, CrossKeysFromTheStagesOutputAreThoseOfItsRows) {
    const auto t = static_cast<std::size_t>(config_.maxSourcePositions), d = static_cast<std::size_t>(width);
    std::mt19937 rng(5);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int window = 0; window < 2; ++window) {
        std::vector<std::uint16_t> channels(t * d);
        for (auto& v : channels) v = Float16(normal(rng)).bits;
        std::vector<float> rows(t * d);
        for (std::size_t ch = 0; ch < d; ++ch)
            for (std::size_t r = 0; r < t; ++r) rows[r * d + ch] = Float16::fromBits(channels[ch * t + r]).toFloat();
        const auto expected = decoder_->crossCache(rows.data(), 1);
        for (int threads : {1, 3}) {
            const auto made = decoder_->crossCacheFromChannels(channels.data(), threads);
            EXPECT_EQ(made->keys, expected->keys) << "window " << window << ", " << threads << " threads";
            EXPECT_EQ(made->values, expected->values) << "window " << window << ", " << threads << " threads";
        }
    }
}

// Stepping the prompt over the cache, one token at a time, predicts what the pass predicts
// after the last token and after the early one, and leaves the keys and values it returns.
TEST_F(DecoderPass, PredictsWhatSteppingPredicts) {
    const PassResult passed = pass(4);
    const int slots = config_.maxTargetPositions, n = static_cast<int>(prompt_.size());
    const std::size_t channels = static_cast<std::size_t>(layers) * width;
    std::vector<std::uint16_t> keyCache(channels * slots), valueCache(keyCache.size());
    std::vector<std::uint16_t> padding(static_cast<std::size_t>(slots), Float16(-10000.0f).bits);
    std::vector<std::int32_t> update(static_cast<std::size_t>(slots), 0);
    std::vector<float> logits(vocabulary), keys(channels), values(channels);
    const auto near = [](const std::vector<float>& a, const std::vector<float>& b, const char* what) {
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 2e-3 * std::fabs(b[i]) + 2e-3) << what << " " << i;
    };
    for (int i = 0; i < n; ++i) {
        padding[static_cast<std::size_t>(i)] = Float16(0.0f).bits;
        update[static_cast<std::size_t>(i)] = 1;
        if (i > 0) update[static_cast<std::size_t>(i - 1)] = 0;
        WhisperDecoder::StepInput in{prompt_[static_cast<std::size_t>(i)], i, slots, keyCache.data(), valueCache.data(),
                                     update.data(), padding.data(), cross_.get()};
        decoder_->step(in, WhisperDecoder::StepOutput{logits.data(), keys.data(), values.data(), nullptr}, 4);
        for (std::size_t c = 0; c < channels; ++c) {
            keyCache[c * slots + i] = Float16(keys[c]).bits;
            valueCache[c * slots + i] = Float16(values[c]).bits;
            ASSERT_NEAR(passed.keys[c * n + i], keys[c], 2e-3 * std::fabs(keys[c]) + 2e-3) << "key " << c << " of token " << i;
            ASSERT_NEAR(passed.values[c * n + i], values[c], 2e-3 * std::fabs(values[c]) + 2e-3) << "value " << c << " of token " << i;
        }
        if (i == earlyPosition) near(passed.early, logits, "early logit");
    }
    near(passed.logits, logits, "logit");
}

// Once its buffers have grown to size, a step allocates nothing: not on one thread, not with
// its sections shared out over a prediction's team, and not when the team's workers take
// part in a step for the first time (the buffers were grown by steps on one thread).
TEST_F(DecoderPass, AStepAllocatesNothing) {
    const int slots = config_.maxTargetPositions;
    const std::size_t channels = static_cast<std::size_t>(layers) * width;
    std::vector<std::uint16_t> keyCache(channels * slots), valueCache(keyCache.size());
    std::vector<std::uint16_t> padding(static_cast<std::size_t>(slots), Float16(-10000.0f).bits);
    std::vector<std::int32_t> update(static_cast<std::size_t>(slots), 0);
    std::vector<float> logits(vocabulary), keys(channels), values(channels), alignment(static_cast<std::size_t>(config_.maxSourcePositions));
    pass(4);  // the pool's workers are up
    ComputeTeam team(4);
    const auto step = [&](int i, int threads) {
        padding[static_cast<std::size_t>(i)] = Float16(0.0f).bits;
        std::fill(update.begin(), update.end(), 0);
        update[static_cast<std::size_t>(i)] = 1;
        WhisperDecoder::StepInput in{prompt_[static_cast<std::size_t>(i)], i, slots, keyCache.data(), valueCache.data(),
                                     update.data(), padding.data(), cross_.get()};
        decoder_->step(in, WhisperDecoder::StepOutput{logits.data(), keys.data(), values.data(), alignment.data()}, threads);
    };
    for (int i = 0; i < 4; ++i) step(i, 1);  // the first steps grow the caller's buffers
    allocations = 0;
    countingAllocations = true;
    for (int i = 4; i < 6; ++i) step(i, 1);
    const long alone = allocations.exchange(0);
    for (int i = 6; i < 10; ++i) step(i, 4);
    countingAllocations = false;
    EXPECT_EQ(alone, 0) << "on one thread";
    EXPECT_EQ(allocations.load(), 0) << "in a team of four";
}
