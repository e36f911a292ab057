/*
 * Implements the logits arithmetic with the platform's half-precision converters and its
 * exponential-sum kernel.
 */
#include "Murova/LogitsMath.h"

#include "platform/ml/Kernels.h"

#include <cmath>
#include <cstdint>

namespace murova::LogitsMath {

using platform::ml::DataType;

std::vector<float> floats(const MLMultiArray& logits) {
    if (logits.isEmpty()) return {};
    // Other element types go through the array's own float conversion; only Float16 is widened
    // from its raw bits.
    if (logits.dataType() != DataType::Float16) return logits.toFloats();
    std::vector<float> values(static_cast<std::size_t>(logits.count()));
    platform::ml::convertHalfToFloat(logits.dataAs<std::uint16_t>(), values.data(), values.size());
    return values;
}

void roundThroughHalf(std::vector<float>& values) {
    std::vector<std::uint16_t> half(values.size());
    platform::ml::convertFloatToHalf(values.data(), half.data(), values.size());
    // Converting to a temporary half buffer and back leaves each value at its half-precision
    // neighbour.
    platform::ml::convertHalfToFloat(half.data(), values.data(), values.size());
}

float sumOfExponentials(const float* values, std::size_t count, float shift) {
    // A non-finite shift skips the vector kernel and uses std::exp element by element.
    if (!std::isfinite(shift)) {
        float total = 0.0f;
        for (std::size_t i = 0; i < count; ++i) total += std::exp(values[i] - shift);
        return total;
    }
    return platform::ml::kernels::sumOfExponentials(values, count, shift);
}

}  // namespace murova::LogitsMath
