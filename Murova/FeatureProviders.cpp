/*
 * Implements the stage feature providers. Input classes list their named arrays through fields(),
 * and the base class walks that list to answer name and value queries. Output classes built from
 * arrays wrap a dictionary provider holding those arrays under the model's feature names, so a
 * hand-built output reads the same way as one returned by a prediction. Constructors taking shaped
 * arrays first convert them to Float32 or Int32 multi-arrays.
 */
#include "Murova/FeatureProviders.h"

#include "Murova/MLMultiArrayExtensions.h"

namespace murova {

using platform::ml::DataType;

// Names come out in the order fields() lists them.
std::vector<std::string> InputFeatures::featureNames() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : fields()) names.push_back(name);
    return names;
}

// This is a linear search in fields() order, and the first matching name wins. An unknown name
// gives nullopt. The value is built by dereferencing the stored pointer, so fields() must point at
// members of this object.
std::optional<MLFeatureValue> InputFeatures::featureValue(const std::string& name) const {
    for (const auto& [field, value] : fields())
        if (field == name) return MLFeatureValue(*value);
    return std::nullopt;
}

// A missing feature gives nullopt. Otherwise the array is converted to a Float16 shaped array.
std::optional<MLShapedArray<Float16>> OutputFeatures::shaped(const std::string& name) const {
    const auto a = array(name);
    if (!a) return std::nullopt;
    return float16ShapedArray(*a);
}

// Each pair is set on a fresh dictionary provider in the given order. The result is shared by
// every output wrapper built on it.
std::shared_ptr<const MLFeatureProvider> OutputFeatures::dictionary(
    std::initializer_list<std::pair<std::string, MLMultiArray>> features) {
    auto provider = std::make_shared<MLDictionaryFeatureProvider>();
    for (const auto& [name, value] : features) provider->set(name, value);
    return provider;
}

MelSpectrogramInput::MelSpectrogramInput(const MLShapedArray<float>& a) : audio(multiArrayFromShaped(a, DataType::Float32)) {}

// Produces a one-feature provider, so melspectrogramFeatures() returns the array that was passed
// in.
MelSpectrogramOutput::MelSpectrogramOutput(MLMultiArray features)
    : OutputFeatures(dictionary({{"melspectrogram_features", std::move(features)}})) {}

AudioEncoderInput::AudioEncoderInput(const MLShapedArray<float>& a) : melspectrogram_features(multiArrayFromShaped(a, DataType::Float32)) {}

AudioEncoderOutput::AudioEncoderOutput(MLMultiArray embeds) : OutputFeatures(dictionary({{"encoder_output_embeds", std::move(embeds)}})) {}

TextDecoderInput::TextDecoderInput(MLMultiArray inputIds, MLMultiArray cacheLength, MLMultiArray keyCache, MLMultiArray valueCache,
                                   MLMultiArray updateMask, MLMultiArray encoderOutput, MLMultiArray paddingMask)
    : input_ids(std::move(inputIds)),
      cache_length(std::move(cacheLength)),
      key_cache(std::move(keyCache)),
      value_cache(std::move(valueCache)),
      kv_cache_update_mask(std::move(updateMask)),
      encoder_output_embeds(std::move(encoderOutput)),
      decoder_key_padding_mask(std::move(paddingMask)) {}

// Token ids and cache length become Int32 arrays and the other five become Float32, before
// delegating to the multi-array constructor.
TextDecoderInput::TextDecoderInput(const MLShapedArray<std::int32_t>& inputIds, const MLShapedArray<std::int32_t>& cacheLength,
                                   const MLShapedArray<float>& keyCache, const MLShapedArray<float>& valueCache,
                                   const MLShapedArray<float>& updateMask, const MLShapedArray<float>& encoderOutput,
                                   const MLShapedArray<float>& paddingMask)
    : TextDecoderInput(multiArrayFromShaped(inputIds, DataType::Int32), multiArrayFromShaped(cacheLength, DataType::Int32),
                       multiArrayFromShaped(keyCache, DataType::Float32), multiArrayFromShaped(valueCache, DataType::Float32),
                       multiArrayFromShaped(updateMask, DataType::Float32), multiArrayFromShaped(encoderOutput, DataType::Float32),
                       multiArrayFromShaped(paddingMask, DataType::Float32)) {}

// This order is the order featureNames() reports for the decoder input.
std::vector<std::pair<std::string, const MLMultiArray*>> TextDecoderInput::fields() const {
    return {{"input_ids", &input_ids},
            {"cache_length", &cache_length},
            {"key_cache", &key_cache},
            {"value_cache", &value_cache},
            {"kv_cache_update_mask", &kv_cache_update_mask},
            {"encoder_output_embeds", &encoder_output_embeds},
            {"decoder_key_padding_mask", &decoder_key_padding_mask}};
}

// The fourth argument is unnamed and never stored. An output built this way therefore has no
// "alignment_heads_weights" entry in its dictionary.
TextDecoderOutput::TextDecoderOutput(MLMultiArray logits, MLMultiArray keyUpdates, MLMultiArray valueUpdates, MLMultiArray)
    : OutputFeatures(dictionary({{"logits", std::move(logits)},
                                 {"key_cache_updates", std::move(keyUpdates)},
                                 {"value_cache_updates", std::move(valueUpdates)}})) {}

// Both task and language are converted to Int32 multi-arrays.
TextDecoderCachePrefillInput::TextDecoderCachePrefillInput(const MLShapedArray<std::int32_t>& t,
                                                           const MLShapedArray<std::int32_t>& l)
    : task(multiArrayFromShaped(t, DataType::Int32)), language(multiArrayFromShaped(l, DataType::Int32)) {}

// Stores the two arrays under the names the prefill accessors read back.
TextDecoderCachePrefillOutput::TextDecoderCachePrefillOutput(MLMultiArray key, MLMultiArray value)
    : OutputFeatures(dictionary({{"key_cache_prefill", std::move(key)}, {"value_cache_prefill", std::move(value)}})) {}

}  // namespace murova
