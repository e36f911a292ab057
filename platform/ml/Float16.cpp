/*
 * Converts between float and IEEE binary16 bit patterns. The scalar pair works by integer bit
 * manipulation. The bulk functions choose the F16C instruction loop on each call where
 * cpu::hasF16c allows it, so the kernel-path switches turn it off; otherwise they use a scalar or
 * branch-free portable loop. The F16C loops take eight values at a time and hand any remainder to
 * the scalar functions, which round the same way, so results do not depend on the path taken.
 */
#include "platform/ml/Float16.h"

#include "platform/ml/CpuFeatures.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::ml {

namespace {

std::uint32_t floatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float bitsFloat(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

#if defined(__x86_64__)
__attribute__((target("avx,f16c"))) void toHalfF16c(const float* s, std::uint16_t* d, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 v = _mm256_loadu_ps(s + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
    for (; i < n; ++i) d[i] = floatToHalfBits(s[i]);
}

__attribute__((target("avx,f16c"))) void toFloatF16c(const std::uint16_t* s, float* d, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm256_storeu_ps(d + i, _mm256_cvtph_ps(h));
    }
    for (; i < n; ++i) d[i] = halfBitsToFloat(s[i]);
}
#endif

}  // namespace

std::uint16_t floatToHalfBits(float value) {
    const std::uint32_t f = floatBits(value);
    const std::uint32_t sign = (f >> 16) & 0x8000u;
    const std::uint32_t absBits = f & 0x7FFFFFFFu;
    if (absBits >= 0x7F800000u) {  // infinity or NaN (NaN stays quiet)
        const std::uint32_t mantissa = absBits & 0x007FFFFFu;
        // The bit 0x0200 is forced on so that a NaN whose payload lies only in the 13 low bits
        // dropped here does not become infinity.
        return static_cast<std::uint16_t>(sign | 0x7C00u | (mantissa ? (0x0200u | (mantissa >> 13)) : 0u));
    }
    // 0x477FF000 lies halfway between the largest half, 65504 (0x477FE000), and the next step.
    // That tie rounds up because 65504's last mantissa bit is odd, so >= keeps ties to even.
    if (absBits >= 0x477FF000u) {  // rounds to a value past the largest finite half
        return static_cast<std::uint16_t>(sign | 0x7C00u);
    }
    if (absBits < 0x38800000u) {  // below the smallest normal half: subnormal or zero
        // 0x33000000 is 2^-25. That exact value is a tie between zero and 2^-24, and it goes to
        // the even one, zero.
        if (absBits < 0x33000000u) return static_cast<std::uint16_t>(sign);  // under half of the smallest subnormal
        const std::uint32_t exponent = absBits >> 23;
        const std::uint32_t mantissa = (absBits & 0x007FFFFFu) | 0x00800000u;
        // Example: 2^-24 has exponent 103, so a shift of 23 leaves half = 1, the smallest
        // subnormal, with no remainder.
        const std::uint32_t shift = 126u - exponent;  // 14 .. 24
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
        const std::uint32_t halfway = 1u << (shift - 1u);
        if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    // Subtracting 0x38000000 moves the exponent bias from 127 to 15; for 1.0f, (0x3F800000 -
    // 0x38000000) >> 13 = 0x3C00. A round-up that carries out of the mantissa raises the exponent,
    // which gives the correct next value.
    std::uint32_t half = ((absBits - 0x38000000u) >> 13);
    const std::uint32_t rest = absBits & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
    return static_cast<std::uint16_t>(sign | half);
}

float halfBitsToFloat(std::uint16_t bits) {
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
    std::uint32_t mantissa = bits & 0x3FFu;
    if (exponent == 0) {
        if (mantissa == 0) return bitsFloat(sign);
        // Subnormal: normalise.
        int e = -1;
        // Shifts until the implicit bit 0x400 appears, with e counting the extra shifts. 0x0001
        // needs ten shifts, so e = 9 and the exponent is 103, which is 2^-24.
        do {
            ++e;
            mantissa <<= 1;
        } while ((mantissa & 0x400u) == 0);
        mantissa &= 0x3FFu;
        return bitsFloat(sign | (static_cast<std::uint32_t>(112 - e) << 23) | (mantissa << 13));
    }
    if (exponent == 0x1F) return bitsFloat(sign | 0x7F800000u | (mantissa << 13));
    return bitsFloat(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

Float16::Float16(float value) : bits(floatToHalfBits(value)) {}

Float16 Float16::fromBits(std::uint16_t b) {
    Float16 h;
    h.bits = b;
    return h;
}

Float16::operator float() const { return halfBitsToFloat(bits); }

void convertFloatToHalf(const float* source, std::uint16_t* destination, std::size_t count) {
#if defined(__x86_64__)
    if (cpu::hasF16c()) return toHalfF16c(source, destination, count);
#endif
    for (std::size_t i = 0; i < count; ++i) destination[i] = floatToHalfBits(source[i]);
}

namespace {

// The widening without branches, so that the compiler turns the loop into vector code on any
// processor: the half's exponent and mantissa moved into a float's place and scaled by 2^112
// (exact for normal and subnormal halves alike), infinities and NaNs put together apart and
// chosen by a mask (a conditional choice would keep the loop scalar).
inline float widen(std::uint16_t bits) {
    const std::int32_t magnitude = bits & 0x7FFF;
    const std::int32_t sign = (bits & 0x8000) << 16;
    // Example: 0x3C00 << 13 read as a float is 2^-112, and multiplied by 2^112 it is 1.0.
    const std::int32_t scaled = std::bit_cast<std::int32_t>(std::bit_cast<float>(magnitude << 13) * 0x1p112f);
    const std::int32_t special = 0x7F800000 | ((magnitude & 0x3FF) << 13);
    // Negating the comparison gives 0 or all ones: the mask that picks the special bits or the
    // scaled ones.
    const std::int32_t isSpecial = -static_cast<std::int32_t>(magnitude >= 0x7C00);
    return std::bit_cast<float>(sign | (special & isSpecial) | (scaled & ~isSpecial));
}

}  // namespace

void convertHalfToFloatPortable(const std::uint16_t* source, float* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) destination[i] = widen(source[i]);
}

void convertHalfToFloat(const std::uint16_t* source, float* destination, std::size_t count) {
#if defined(__x86_64__)
    if (cpu::hasF16c()) return toFloatF16c(source, destination, count);
#endif
    convertHalfToFloatPortable(source, destination, count);
}

}  // namespace platform::ml
