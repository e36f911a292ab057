/*
 * Bundles the seven multi-arrays one decoder prediction takes, and the logits and key/value cache
 * it gives back, as concrete forms of the stage hand-over input and output types.
 */
#pragma once
// The inputs and outputs of one decoder step as multi-arrays.
#include "Murova/DecodingCache.h"
#include "Murova/StageHandOver.h"

#include <optional>

namespace murova {

// The inputs keep the order the constructor takes them in, the same order as the seven-array
// predictLogits.
struct TextDecoderMLMultiArrayInputType : public TextDecoderInputType {
    MLMultiArray inputIds;
    MLMultiArray cacheLength;
    MLMultiArray keyCache;
    MLMultiArray valueCache;
    MLMultiArray kvCacheUpdateMask;
    MLMultiArray encoderOutputEmbeds;
    MLMultiArray decoderKeyPaddingMask;

    TextDecoderMLMultiArrayInputType(MLMultiArray inputIds, MLMultiArray cacheLength, MLMultiArray keyCache,
                                     MLMultiArray valueCache, MLMultiArray kvCacheUpdateMask, MLMultiArray encoderOutputEmbeds,
                                     MLMultiArray decoderKeyPaddingMask)
        : inputIds(std::move(inputIds)),
          cacheLength(std::move(cacheLength)),
          keyCache(std::move(keyCache)),
          valueCache(std::move(valueCache)),
          kvCacheUpdateMask(std::move(kvCacheUpdateMask)),
          encoderOutputEmbeds(std::move(encoderOutputEmbeds)),
          decoderKeyPaddingMask(std::move(decoderKeyPaddingMask)) {}
};

struct TextDecoderMLMultiArrayOutputType : public TextDecoderOutputType {
    // Both fields are optional: the default constructor leaves both absent, which lets a
    // prediction that produced nothing still return an output object.
    std::optional<MLMultiArray> logits;
    std::optional<DecodingCache> cache;

    TextDecoderMLMultiArrayOutputType() = default;
    TextDecoderMLMultiArrayOutputType(std::optional<MLMultiArray> logits, std::optional<DecodingCache> cache)
        : logits(std::move(logits)), cache(std::move(cache)) {}
};

}  // namespace murova
