#pragma once
// The decoder's state between steps: the step's token, the number of filled cache
// positions, the key and value caches, the update and padding masks, the gathered
// alignment weights and the prefill model's caches. Shared by reference between the
// transcribe task, the text decoder and the predictions that read its arrays; one task
// uses one object at a time.
#include "Murova/MLMultiArrayExtensions.h"
#include "Murova/MLTypes.h"

#include <memory>
#include <vector>

namespace murova {

// What the rest of the recognizer sees of the state.
class DecodingInputsType {
public:
    virtual ~DecodingInputsType() = default;
    virtual std::vector<int>& initialPrompt() = 0;
    virtual MLMultiArray& inputIds() = 0;
    virtual MLMultiArray& cacheLength() = 0;
    // Prepares the masks for a new window whose first `prefilledCacheSize` positions hold.
    virtual void reset(int prefilledCacheSize, int maxTokenContext) = 0;
};

class DecodingInputs : public DecodingInputsType {
public:
    // Stores the ten values as given.
    DecodingInputs(std::vector<int> initialPrompt, MLMultiArray inputIds, MLMultiArray cacheLength, MLMultiArray keyCache,
                   MLMultiArray valueCache, MLMultiArray alignmentWeights, MLMultiArray kvCacheUpdateMask,
                   MLMultiArray decoderKeyPaddingMask, MLMultiArray prefillKeyCache, MLMultiArray prefillValueCache);

    // A fresh state for a decoder whose key cache is [1, E, 1, S] and whose encoder output
    // has W frames: token and length 0, zero caches and alignment weights [S, W], the update
    // mask 1 at position 0, the padding mask 0 at position 0 and -10000 elsewhere, and
    // [1, E, 1, S] prefill caches.
    static platform::core::Expected<std::shared_ptr<DecodingInputs>, MultiArrayError> create(std::vector<int> initialPrompt,
                                                                                             int kvCacheEmbedDim,
                                                                                             int kvCacheMaxSequenceLength,
                                                                                             int windowSize);

    std::vector<int>& initialPrompt() override { return initialPrompt_; }
    MLMultiArray& inputIds() override { return inputIds_; }
    MLMultiArray& cacheLength() override { return cacheLength_; }
    MLMultiArray& keyCache() { return keyCache_; }
    MLMultiArray& valueCache() { return valueCache_; }
    MLMultiArray& alignmentWeights() { return alignmentWeights_; }
    MLMultiArray& kvCacheUpdateMask() { return kvCacheUpdateMask_; }
    MLMultiArray& decoderKeyPaddingMask() { return decoderKeyPaddingMask_; }
    MLMultiArray& prefillKeyCache() { return prefillKeyCache_; }
    MLMultiArray& prefillValueCache() { return prefillValueCache_; }

    // After it: cacheLength[0] = p; for 0 <= i < m, the padding mask is 0 for i <= p and
    // -10000 beyond, the update mask 1 only at p. The caches and the positions at or beyond
    // m are left alone; m is clipped to the masks' length.
    void reset(int prefilledCacheSize, int maxTokenContext) override;

private:
    std::vector<int> initialPrompt_;
    MLMultiArray inputIds_, cacheLength_, keyCache_, valueCache_, alignmentWeights_, kvCacheUpdateMask_,
        decoderKeyPaddingMask_, prefillKeyCache_, prefillValueCache_;
};

}  // namespace murova
