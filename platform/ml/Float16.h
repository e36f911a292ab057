#pragma once
// IEEE 754 binary16 values and conversions. Rounding is to nearest, ties to even, the
// same rounding the hardware conversion instructions apply, so a float written into a
// half-precision array always lands on the same bits (-10000 becomes 0xF0E2).
#include <cstddef>
#include <cstdint>

namespace platform::ml {

struct Float16 {
    std::uint16_t bits = 0;

    Float16() = default;
    explicit Float16(float value);
    static Float16 fromBits(std::uint16_t bits);
    explicit operator float() const;
    float toFloat() const { return static_cast<float>(*this); }
    friend bool operator==(Float16 a, Float16 b) { return a.bits == b.bits; }
};

// Scalar conversions (exact in the float direction).
std::uint16_t floatToHalfBits(float value);
float halfBitsToFloat(std::uint16_t bits);

// Bulk conversions; they use the processor's conversion instructions when it has them.
void convertFloatToHalf(const float* source, std::uint16_t* destination, std::size_t count);
void convertHalfToFloat(const std::uint16_t* source, float* destination, std::size_t count);
// The same widening in plain C++ (loops the compiler vectorises for any processor): what
// convertHalfToFloat runs where the conversion instructions are missing or turned off.
void convertHalfToFloatPortable(const std::uint16_t* source, float* destination, std::size_t count);

// The value a float takes after a round trip through binary16.
inline float roundToHalf(float value) { return halfBitsToFloat(floatToHalfBits(value)); }

}  // namespace platform::ml
