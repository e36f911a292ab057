#pragma once
// The vector arithmetic of the logits filters and the sampler: logits read as float32,
// bulk rounding through half precision and the sum of exponentials behind every softmax.
#include "Murova/MLTypes.h"

#include <cstddef>
#include <vector>

namespace murova::LogitsMath {

// Every element as float32, in flat order (Float16 widened in bulk).
std::vector<float> floats(const MLMultiArray& logits);

// Each value replaced by the nearest half-precision value (ties to even), in bulk.
void roundThroughHalf(std::vector<float>& values);

// Σ exp(values[i] - shift) in float32. Vector instructions are used when the processor has
// them; each exponential is then within a few units in the last place, and entries at or
// below shift - 87 count as (nearly) zero.
float sumOfExponentials(const float* values, std::size_t count, float shift);

}  // namespace murova::LogitsMath
