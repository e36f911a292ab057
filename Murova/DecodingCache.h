#pragma once
// Caches carried out of a decoder step, out of the prefill model, or out of a window.
#include "Murova/MLTypes.h"

#include <optional>

namespace murova {

struct DecodingCache {
    std::optional<MLMultiArray> keyCache;
    std::optional<MLMultiArray> valueCache;
    std::optional<MLMultiArray> alignmentWeights;

    DecodingCache() = default;
    DecodingCache(std::optional<MLMultiArray> keyCache, std::optional<MLMultiArray> valueCache,
                  std::optional<MLMultiArray> alignmentWeights)
        : keyCache(std::move(keyCache)), valueCache(std::move(valueCache)), alignmentWeights(std::move(alignmentWeights)) {}
};

}  // namespace murova
