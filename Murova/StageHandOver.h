#pragma once
// What one stage hands to the next. The hand-over kinds are marker interfaces; the
// multi-array value is the one kind that implements them all, and a stage given any other
// kind refuses it.
#include "Murova/MLTypes.h"

#include <memory>

namespace murova {

class AudioProcessorOutputType {
public:
    virtual ~AudioProcessorOutputType() = default;
};
class FeatureExtractorOutputType {
public:
    virtual ~FeatureExtractorOutputType() = default;
};
class AudioEncoderOutputType {
public:
    virtual ~AudioEncoderOutputType() = default;
};
// The input and output of one decoder step, and the decoder's tensors.
class TextDecoderInputType {
public:
    virtual ~TextDecoderInputType() = default;
};
class TextDecoderOutputType {
public:
    virtual ~TextDecoderOutputType() = default;
};
class TextDecoderTensorType {
public:
    virtual ~TextDecoderTensorType() = default;
};

// A multi-array handed between stages.
class MLMultiArrayValue final : public AudioProcessorOutputType,
                                public FeatureExtractorOutputType,
                                public AudioEncoderOutputType,
                                public TextDecoderInputType,
                                public TextDecoderTensorType {
public:
    explicit MLMultiArrayValue(MLMultiArray value) : array(std::move(value)) {}
    MLMultiArray array;
};

// The array inside a hand-over value; null when the value is of another kind.
template <typename Marker>
const MLMultiArray* asMultiArray(const Marker& value) {
    const auto* v = dynamic_cast<const MLMultiArrayValue*>(&value);
    return v ? &v->array : nullptr;
}

}  // namespace murova
