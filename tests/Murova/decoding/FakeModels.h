/*
 * Scripted decoder and prefill models that stand in for the real ones in decoding tests. Each
 * decoder prediction reads the fed token, the cache length and the update-mask position, and
 * appends a FedStep under a mutex. It then returns logits from one of two scripts, along with
 * cache updates and alignment rows stamped with the step number plus one. The step number is the
 * count of earlier predictions, so one instance keeps counting across every window decoded through
 * it. The prefill model records its task and language inputs and returns key and value arrays
 * holding 100 plus each position.
 */
#pragma once
// Scripted stand-ins for the decoder and prefill models: the decoder returns prepared
// logits per step and records what it was fed.
#include "DecodingFixtures.h"
#include "platform/ml/Model.h"

#include <functional>
#include <mutex>

namespace decodingtest {

// Embedding width shared by the decoder's cache inputs, its per-step updates and the prefill
// outputs.
constexpr int embedDim = 4;
// Default cache length; it sizes the key, value, update-mask and padding-mask inputs.
constexpr int cacheSlots = 224;
// Width of the encoder embeds input and of each alignment row the decoder returns.
constexpr int encoderFrames = 6;

// Builds a multi-array feature description of the given shape, Float16 unless another type is
// passed.
inline platform::ml::FeatureDescription array(const std::string& name, platform::ml::Shape shape,
                                              platform::ml::DataType type = platform::ml::DataType::Float16) {
    return {name, platform::ml::FeatureType::multiArray, platform::ml::MultiArrayConstraint{std::move(shape), type}, false};
}

// What the decoder was fed at one step.
struct FedStep {
    // Read from input_ids; -1 when the array yields no value at index 0.
    int token = 0;
    int cacheLength = 0;
    // Stays -1 when no mask entry equals 1.
    int updatePosition = -1;
};

class FakeDecoderModel : public platform::ml::Model {
public:
    // Logits of a step from the step's number (0-based) and the token fed.
    using Script = std::function<std::vector<float>(int step, int token)>;
    // Logits of a step from what was fed (the cache length is the token's position).
    using StepScript = std::function<std::vector<float>(const FedStep& fed)>;

    // Step-number script with the 30-token vocabulary and 224 slots; stepScript_ is left empty, so
    // prediction calls script_.
    explicit FakeDecoderModel(Script script, bool alignment = true)
        : FakeDecoderModel(std::move(script), {}, alignment, vocabularySize, cacheSlots) {}
    // A decoder over another vocabulary and cache length.
    FakeDecoderModel(StepScript script, int vocabulary, int slots)
        : FakeDecoderModel({}, std::move(script), true, vocabulary, slots) {}

    // prediction calls stepScript_ whenever it is non-empty and otherwise script_, so at least one
    // of the two must be set.
    FakeDecoderModel(Script script, StepScript stepScript, bool alignment, int vocabulary, int slots)
        : Model(platform::ml::ModelConfiguration{}),
          script_(std::move(script)),
          stepScript_(std::move(stepScript)),
          alignment_(alignment),
          vocabulary_(vocabulary) {
        using platform::ml::DataType;
        // The inputs the decoder under test has to feed; encoder embeds are 8 channels by
        // encoderFrames.
        description_.inputs = {array("input_ids", {1}, DataType::Int32),
                               array("cache_length", {1}, DataType::Int32),
                               array("key_cache", {1, embedDim, 1, slots}),
                               array("value_cache", {1, embedDim, 1, slots}),
                               array("kv_cache_update_mask", {1, slots}, DataType::Int32),
                               array("encoder_output_embeds", {1, 8, 1, encoderFrames}),
                               array("decoder_key_padding_mask", {1, slots})};
        description_.outputs = {array("logits", {1, 1, vocabulary}), array("key_cache_updates", {1, embedDim, 1, 1}),
                                array("value_cache_updates", {1, embedDim, 1, 1})};
        // Declared only when alignment_ is set, so tests can run the decoder against a model
        // without alignment output.
        if (alignment_) description_.outputs.push_back(array("alignment_heads_weights", {1, encoderFrames}));
    }

    const platform::ml::ModelDescription& modelDescription() const override { return description_; }

    platform::ml::PredictionResult prediction(const platform::ml::FeatureProvider& input,
                                              const platform::ml::PredictionOptions&) const override {
        using platform::ml::DataType;
        using platform::ml::MultiArray;
        FedStep fed;
        fed.token = static_cast<int>(input.multiArray("input_ids")->value(0).value_or(-1));
        fed.cacheLength = static_cast<int>(input.multiArray("cache_length")->value(0).value_or(-1));
        const auto mask = input.multiArray("kv_cache_update_mask")->toInt32s();
        // If several entries equal 1, the last one wins.
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i] == 1) fed.updatePosition = static_cast<int>(i);
        int step;
        {
            // prediction is const and may run concurrently; the step is the size before the push,
            // so the first call is step 0.
            std::lock_guard lock(mutex_);
            step = static_cast<int>(fed_.size());
            fed_.push_back(fed);
        }
        auto output = std::make_shared<platform::ml::DictionaryFeatureProvider>();
        // Logits are shaped [1, 1, vocabulary_] from whichever script is set.
        output->set("logits", MultiArray::fromFloats({1, 1, vocabulary_}, DataType::Float16,
                                                     stepScript_ ? stepScript_(fed) : script_(step, fed.token)));
        // Every step's keys and values carry the step's number + 1, so the cache shows where
        // each step went.
        const std::vector<float> marker(embedDim, static_cast<float>(step + 1));
        // Keys and values carry the same marker; for example, the third call (step 2) writes 3.0
        // into all four embedding entries.
        output->set("key_cache_updates", MultiArray::fromFloats({1, embedDim, 1, 1}, DataType::Float16, marker));
        output->set("value_cache_updates", MultiArray::fromFloats({1, embedDim, 1, 1}, DataType::Float16, marker));
        if (alignment_) {
            // The row is filled with the same step marker, e.g. six 1.0 values at step 0.
            output->set("alignment_heads_weights",
                        MultiArray::fromFloats({1, encoderFrames}, DataType::Float16,
                                               std::vector<float>(encoderFrames, static_cast<float>(step + 1))));
        }
        return std::shared_ptr<platform::ml::FeatureProvider>(output);
    }

    // Returns a copy taken under the lock, so callers can inspect it while predictions continue.
    std::vector<FedStep> fed() const {
        std::lock_guard lock(mutex_);
        return fed_;
    }
    // Tokens in the order they were fed, one per prediction.
    std::vector<int> fedTokens() const {
        std::vector<int> tokens;
        for (const auto& f : fed()) tokens.push_back(f.token);
        return tokens;
    }

private:
    platform::ml::ModelDescription description_;
    Script script_;
    StepScript stepScript_;
    bool alignment_;
    int vocabulary_;
    mutable std::mutex mutex_;
    // mutable so the const prediction can record each step.
    mutable std::vector<FedStep> fed_;
};

// Logits that make `token` the clear favourite.
inline std::vector<float> favour(int token, float score = 10.0f) {
    // Every other token scores 0; the vector always has vocabularySize (30) entries, whatever
    // vocabulary the model was built with.
    std::vector<float> values(vocabularySize, 0.0f);
    values[static_cast<std::size_t>(token)] = score;
    return values;
}

// A script that samples the given tokens, one per step after the prompt's last position;
// the steps before it (forcing the prompt) get flat logits. Ends with the end token.
inline FakeDecoderModel::Script sampling(std::vector<int> tokens, int firstSampledStep) {
    // With tokens {5, 6} and firstSampledStep 3, steps 0 to 2 get flat zeros, step 3 favours 5,
    // step 4 favours 6, and every later step favours endToken; the fed token is ignored.
    return [tokens = std::move(tokens), firstSampledStep](int step, int) {
        if (step < firstSampledStep) return std::vector<float>(vocabularySize, 0.0f);
        const auto i = static_cast<std::size_t>(step - firstSampledStep);
        return favour(i < tokens.size() ? tokens[i] : endToken);
    };
}

// A prefill model with `positions` prefilled positions, each holding 100 + position; records
// its task and language inputs.
class FakePrefillModel : public platform::ml::Model {
public:
    // positions sets the last dimension of both prefill outputs.
    explicit FakePrefillModel(int positions) : Model(platform::ml::ModelConfiguration{}), positions_(positions) {
        using platform::ml::DataType;
        description_.inputs = {array("task", {1}, DataType::Int32), array("language", {1}, DataType::Int32)};
        description_.outputs = {array("key_cache_prefill", {1, embedDim, 1, positions}),
                                array("value_cache_prefill", {1, embedDim, 1, positions})};
    }
    const platform::ml::ModelDescription& modelDescription() const override { return description_; }
    platform::ml::PredictionResult prediction(const platform::ml::FeatureProvider& input,
                                              const platform::ml::PredictionOptions&) const override {
        using platform::ml::DataType;
        {
            std::lock_guard lock(mutex_);
            // Each call overwrites these, so the fields hold the last call's inputs; -1 when an
            // array yields no value.
            task = static_cast<int>(input.multiArray("task")->value(0).value_or(-1));
            language = static_cast<int>(input.multiArray("language")->value(0).value_or(-1));
        }
        std::vector<float> values;
        // Filled embedding row by embedding row: with 3 positions the values are 100, 101, 102
        // repeated four times, identical for keys and values.
        for (int e = 0; e < embedDim; ++e)
            for (int p = 0; p < positions_; ++p) values.push_back(100.0f + static_cast<float>(p));
        auto output = std::make_shared<platform::ml::DictionaryFeatureProvider>();
        output->set("key_cache_prefill",
                    platform::ml::MultiArray::fromFloats({1, embedDim, 1, positions_}, DataType::Float16, values));
        output->set("value_cache_prefill",
                    platform::ml::MultiArray::fromFloats({1, embedDim, 1, positions_}, DataType::Float16, values));
        return std::shared_ptr<platform::ml::FeatureProvider>(output);
    }

    // Public so tests can read what was passed; -1 until prediction runs.
    mutable int task = -1;
    mutable int language = -1;

private:
    platform::ml::ModelDescription description_;
    int positions_;
    mutable std::mutex mutex_;
};

}  // namespace decodingtest
