/*
 * Creates the decoder's step state, with every array sized from the cache and window dimensions,
 * and rewinds its masks for each new window while leaving the caches as they are.
 */
#include "Murova/DecodingInputs.h"

#include <algorithm>

namespace murova {

using platform::core::unexpected;
using platform::ml::DataType;

DecodingInputs::DecodingInputs(std::vector<int> initialPrompt, MLMultiArray inputIds, MLMultiArray cacheLength,
                               MLMultiArray keyCache, MLMultiArray valueCache, MLMultiArray alignmentWeights,
                               MLMultiArray kvCacheUpdateMask, MLMultiArray decoderKeyPaddingMask, MLMultiArray prefillKeyCache,
                               MLMultiArray prefillValueCache)
    : initialPrompt_(std::move(initialPrompt)),
      inputIds_(std::move(inputIds)),
      cacheLength_(std::move(cacheLength)),
      keyCache_(std::move(keyCache)),
      valueCache_(std::move(valueCache)),
      alignmentWeights_(std::move(alignmentWeights)),
      kvCacheUpdateMask_(std::move(kvCacheUpdateMask)),
      decoderKeyPaddingMask_(std::move(decoderKeyPaddingMask)),
      prefillKeyCache_(std::move(prefillKeyCache)),
      prefillValueCache_(std::move(prefillValueCache)) {}

platform::core::Expected<std::shared_ptr<DecodingInputs>, MultiArrayError> DecodingInputs::create(
    std::vector<int> initialPrompt, int kvCacheEmbedDim, int kvCacheMaxSequenceLength, int windowSize) {
    const std::int64_t e = kvCacheEmbedDim, s = kvCacheMaxSequenceLength, w = windowSize;
    std::vector<MLMultiArray> arrays;
    // The rows follow constructor order: inputIds, cacheLength, keyCache, valueCache,
    // alignmentWeights, kvCacheUpdateMask, decoderKeyPaddingMask and the two prefill caches. So
    // indices 5 and 6 below are the update and padding masks, and moving a row swaps which array
    // each field receives.
    const struct {
        std::vector<std::int64_t> shape;
        DataType type;
        InitialValue value;
    } layout[] = {
        {{1}, DataType::Int32, std::int32_t{0}},
        {{1}, DataType::Int32, std::int32_t{0}},
        {{1, e, 1, s}, DataType::Float16, Float16(0.0f)},
        {{1, e, 1, s}, DataType::Float16, Float16(0.0f)},
        {{s, w}, DataType::Float16, Float16(0.0f)},
        {{1, s}, DataType::Int32, std::int32_t{0}},
        {{1, s}, DataType::Float16, Float16(-10000.0f)},
        {{1, e, 1, s}, DataType::Float16, std::int8_t{0}},  // prefill caches: contents not set
        {{1, e, 1, s}, DataType::Float16, std::int8_t{0}},
    };
    for (const auto& entry : layout) {
        auto made = makeMultiArray(entry.shape, entry.type, entry.value);
        // The first array that cannot be made ends creation with its error, and the arrays made
        // before it are dropped.
        if (!made) return unexpected(made.error());
        arrays.push_back(std::move(made.value()));
    }
    arrays[5].setValue(0, 1);
    arrays[6].setValue(0, 0.0);
    return std::make_shared<DecodingInputs>(std::move(initialPrompt), arrays[0], arrays[1], arrays[2], arrays[3], arrays[4],
                                            arrays[5], arrays[6], arrays[7], arrays[8]);
}

// Example: p = 3, m = 224 and masks of length 448 give padding 0 and update 0 at positions 0-2,
// padding 0 and update 1 at 3, and padding -10000 and update 0 at 4-223, leaving 224-447
// untouched. When p is at or past the clipped limit, every visited position gets padding 0 and no
// position gets update 1.
void DecodingInputs::reset(int prefilledCacheSize, int maxTokenContext) {
    const int p = prefilledCacheSize;
    cacheLength_.setValue(0, p);
    const auto limit = std::min<std::int64_t>({maxTokenContext, decoderKeyPaddingMask_.count(), kvCacheUpdateMask_.count()});
    for (std::int64_t i = 0; i < limit; ++i) {
        if (i > p) {
            decoderKeyPaddingMask_.setValue(i, -10000.0);
            kvCacheUpdateMask_.setValue(i, 0);
        } else {
            decoderKeyPaddingMask_.setValue(i, 0.0);
            kvCacheUpdateMask_.setValue(i, i == p ? 1 : 0);
        }
    }
}

}  // namespace murova
