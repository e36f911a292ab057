#include "Murova/LogitsMath.h"

#include "platform/ml/CpuFeatures.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace murova::LogitsMath {

using platform::ml::DataType;

std::vector<float> floats(const MLMultiArray& logits) {
    if (logits.isEmpty()) return {};
    if (logits.dataType() != DataType::Float16) return logits.toFloats();
    std::vector<float> values(static_cast<std::size_t>(logits.count()));
    platform::ml::convertHalfToFloat(logits.dataAs<std::uint16_t>(), values.data(), values.size());
    return values;
}

void roundThroughHalf(std::vector<float>& values) {
    std::vector<std::uint16_t> half(values.size());
    platform::ml::convertFloatToHalf(values.data(), half.data(), values.size());
    platform::ml::convertHalfToFloat(half.data(), values.data(), values.size());
}

namespace {

#if defined(__x86_64__)
// exp of eight lanes: x = n ln 2 + r with |r| <= ln 2 / 2, a degree-7 polynomial for e^r
// and 2^n built in the exponent bits.
__attribute__((target("avx2,fma"))) inline __m256 exp8(__m256 x) {
    x = _mm256_max_ps(x, _mm256_set1_ps(-87.3f));
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.44269504088896341f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), x);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), r);
    __m256 p = _mm256_set1_ps(1.9875691500e-4f);
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.3981999507e-3f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(8.3334519073e-3f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(4.1665795894e-2f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.6666665459e-1f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(5.0000001201e-1f));
    p = _mm256_fmadd_ps(_mm256_mul_ps(p, r), r, _mm256_add_ps(r, _mm256_set1_ps(1.0f)));
    const __m256i exponent = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(exponent));
}

__attribute__((target("avx2,fma"))) float sumAvx2(const float* values, std::size_t count, float shift) {
    __m256 sum = _mm256_setzero_ps();
    const __m256 offset = _mm256_set1_ps(shift);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) sum = _mm256_add_ps(sum, exp8(_mm256_sub_ps(_mm256_loadu_ps(values + i), offset)));
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, sum);
    float total = 0.0f;
    for (float lane : lanes) total += lane;
    for (; i < count; ++i) total += std::exp(values[i] - shift);
    return total;
}
#endif

}  // namespace

float sumOfExponentials(const float* values, std::size_t count, float shift) {
    if (!std::isfinite(shift)) {
        float total = 0.0f;
        for (std::size_t i = 0; i < count; ++i) total += std::exp(values[i] - shift);
        return total;
    }
#if defined(__x86_64__)
    if (platform::ml::cpu::hasAvx2Fma()) return sumAvx2(values, count, shift);
#endif
    float sums[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (std::size_t j = 0; j < 4; ++j) sums[j] += std::exp(values[i + j] - shift);
    }
    for (; i < count; ++i) sums[0] += std::exp(values[i] - shift);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

}  // namespace murova::LogitsMath
