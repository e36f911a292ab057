/*
 * Typed wrappers that carry each model stage's inputs and outputs under fixed feature names: the
 * mel stage's "audio", the encoder's "melspectrogram_features", the decoder's ids, caches and
 * masks, and the prefill's task and language. Input classes hold their multi-arrays as public
 * members and expose them through fields(), which InputFeatures turns into the provider interface.
 * Output classes keep a shared provider, either one a prediction returned or a dictionary built by
 * their array constructors, and look up named arrays in it on each access. Every output name has
 * two accessors: a raw multi-array and a Float16 shaped array.
 */
#pragma once
// The feature providers through which every stage prediction passes its inputs and reads
// its outputs, with the model contract's exact feature names.
#include "Murova/MLTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murova {

// Base of the input providers: a fixed list of named multi-arrays.
class InputFeatures : public MLFeatureProvider {
public:
    std::vector<std::string> featureNames() const override;
    std::optional<MLFeatureValue> featureValue(const std::string& name) const override;

protected:
    // Returns pairs of a feature name and a pointer to one of this object's own members. The
    // pointers are valid only while the object lives and must not be null.
    virtual std::vector<std::pair<std::string, const MLMultiArray*>> fields() const = 0;
};

// Base of the output providers: a view of the provider a prediction returned.
class OutputFeatures : public MLFeatureProvider {
public:
    // The provider must not be null, because every accessor dereferences it.
    explicit OutputFeatures(std::shared_ptr<const MLFeatureProvider> features) : provider(std::move(features)) {}
    std::vector<std::string> featureNames() const override { return provider->featureNames(); }
    std::optional<MLFeatureValue> featureValue(const std::string& name) const override { return provider->featureValue(name); }

    // Copies of an output wrapper share this provider rather than the arrays being duplicated per
    // wrapper.
    std::shared_ptr<const MLFeatureProvider> provider;

protected:
    // Gives nullopt when the provider has no multi-array under this name.
    std::optional<MLMultiArray> array(const std::string& name) const { return provider->multiArray(name); }
    std::optional<MLShapedArray<Float16>> shaped(const std::string& name) const;
    // Builds a provider holding exactly the given named arrays. Subclasses use it to make outputs
    // from arrays they already hold.
    static std::shared_ptr<const MLFeatureProvider> dictionary(
        std::initializer_list<std::pair<std::string, MLMultiArray>> features);
};

class MelSpectrogramInput : public InputFeatures {
public:
    // Takes the array as given, with no type conversion, unlike the shaped-array overload.
    explicit MelSpectrogramInput(MLMultiArray audio) : audio(std::move(audio)) {}
    explicit MelSpectrogramInput(const MLShapedArray<float>& audio);
    MLMultiArray audio;

protected:
    // The single feature name the mel model reads.
    std::vector<std::pair<std::string, const MLMultiArray*>> fields() const override { return {{"audio", &audio}}; }
};

class MelSpectrogramOutput : public OutputFeatures {
public:
    using OutputFeatures::OutputFeatures;
    explicit MelSpectrogramOutput(MLMultiArray melspectrogram_features);
    std::optional<MLMultiArray> melspectrogramFeatures() const { return array("melspectrogram_features"); }
    std::optional<MLShapedArray<Float16>> melspectrogram_featuresShapedArray() const { return shaped("melspectrogram_features"); }
};

class AudioEncoderInput : public InputFeatures {
public:
    // The field name is the one the encoder model reads, which is also the mel stage's output
    // name.
    explicit AudioEncoderInput(MLMultiArray melspectrogram_features) : melspectrogram_features(std::move(melspectrogram_features)) {}
    explicit AudioEncoderInput(const MLShapedArray<float>& melspectrogram_features);
    MLMultiArray melspectrogram_features;

protected:
    std::vector<std::pair<std::string, const MLMultiArray*>> fields() const override {
        return {{"melspectrogram_features", &melspectrogram_features}};
    }
};

class AudioEncoderOutput : public OutputFeatures {
public:
    using OutputFeatures::OutputFeatures;
    explicit AudioEncoderOutput(MLMultiArray encoder_output_embeds);
    // Gives nullopt when the encoder output lacks "encoder_output_embeds".
    std::optional<MLMultiArray> encoder_output_embeds() const { return array("encoder_output_embeds"); }
    std::optional<MLShapedArray<Float16>> encoder_output_embedsShapedArray() const { return shaped("encoder_output_embeds"); }
};

class TextDecoderInput : public InputFeatures {
public:
    // The parameter order matches the order of the feature names in fields().
    TextDecoderInput(MLMultiArray input_ids, MLMultiArray cache_length, MLMultiArray key_cache, MLMultiArray value_cache,
                     MLMultiArray kv_cache_update_mask, MLMultiArray encoder_output_embeds, MLMultiArray decoder_key_padding_mask);
    TextDecoderInput(const MLShapedArray<std::int32_t>& input_ids, const MLShapedArray<std::int32_t>& cache_length,
                     const MLShapedArray<float>& key_cache, const MLShapedArray<float>& value_cache,
                     const MLShapedArray<float>& kv_cache_update_mask, const MLShapedArray<float>& encoder_output_embeds,
                     const MLShapedArray<float>& decoder_key_padding_mask);
    // The member names are exactly the decoder model's feature names, and fields() pairs each with
    // its string.
    MLMultiArray input_ids, cache_length, key_cache, value_cache, kv_cache_update_mask, encoder_output_embeds,
        decoder_key_padding_mask;

protected:
    std::vector<std::pair<std::string, const MLMultiArray*>> fields() const override;
};

class TextDecoderOutput : public OutputFeatures {
public:
    using OutputFeatures::OutputFeatures;
    // Holds the first three; the alignment weights are dropped.
    TextDecoderOutput(MLMultiArray logits, MLMultiArray key_cache_updates, MLMultiArray value_cache_updates,
                      MLMultiArray alignment_heads_weights);
    // Gives nullopt when the output has no "logits".
    std::optional<MLMultiArray> logits() const { return array("logits"); }
    std::optional<MLShapedArray<Float16>> logitsShapedArray() const { return shaped("logits"); }
    std::optional<MLMultiArray> key_cache_updates() const { return array("key_cache_updates"); }
    std::optional<MLShapedArray<Float16>> key_cache_updatesShapedArray() const { return shaped("key_cache_updates"); }
    std::optional<MLMultiArray> value_cache_updates() const { return array("value_cache_updates"); }
    std::optional<MLShapedArray<Float16>> value_cache_updatesShapedArray() const { return shaped("value_cache_updates"); }
    // Absent when the model gives no alignment weights.
    std::optional<MLMultiArray> alignment_heads_weights() const { return array("alignment_heads_weights"); }
    std::optional<MLShapedArray<Float16>> alignment_heads_weightsShapedArray() const { return shaped("alignment_heads_weights"); }
};

class TextDecoderCachePrefillInput : public InputFeatures {
public:
    // The multi-arrays are stored unconverted. The shaped-array overload converts each to Int32.
    TextDecoderCachePrefillInput(MLMultiArray task, MLMultiArray language) : task(std::move(task)), language(std::move(language)) {}
    TextDecoderCachePrefillInput(const MLShapedArray<std::int32_t>& task, const MLShapedArray<std::int32_t>& language);
    MLMultiArray task, language;

protected:
    // The two features the prefill model reads.
    std::vector<std::pair<std::string, const MLMultiArray*>> fields() const override {
        return {{"task", &task}, {"language", &language}};
    }
};

class TextDecoderCachePrefillOutput : public OutputFeatures {
public:
    using OutputFeatures::OutputFeatures;
    // Builds an output holding the two prefill caches under their model names.
    TextDecoderCachePrefillOutput(MLMultiArray key_cache_prefill, MLMultiArray value_cache_prefill);
    // Each prefill accessor gives nullopt when its named array is absent.
    std::optional<MLMultiArray> key_cache_prefill() const { return array("key_cache_prefill"); }
    std::optional<MLShapedArray<Float16>> key_cache_prefillShapedArray() const { return shaped("key_cache_prefill"); }
    std::optional<MLMultiArray> value_cache_prefill() const { return array("value_cache_prefill"); }
    std::optional<MLShapedArray<Float16>> value_cache_prefillShapedArray() const { return shaped("value_cache_prefill"); }
};

}  // namespace murova
