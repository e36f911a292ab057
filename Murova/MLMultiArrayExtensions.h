#pragma once
// Utilities on multi-arrays shared by every model stage: creation with an initial value,
// integer arrays from token lists, index arithmetic and element writes. Writes that take
// indexes from callers check them against the array and skip the ones outside it.
#include "Murova/MLTypes.h"
#include "platform/core/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace murova {

// The one way creating an array can fail here: a half-precision array of an empty shape.
// (The text names the pixel buffer that backs such arrays on the original platform.)
struct MLMultiArrayCreationError {
    enum class Kind { pixelBufferFailed };
    Kind kind = Kind::pixelBufferFailed;
    std::string description() const { return "Failed to create IOSurface-backed pixel buffer for MLMultiArray"; }
    bool operator==(const MLMultiArrayCreationError&) const = default;
};

// The error of an array creation: the creation error above or the runtime's own.
using MultiArrayError = std::variant<MLMultiArrayCreationError, MLError>;
std::string describe(const MultiArrayError& error);

// An initial value of any of the element types; written only when its type is the array's.
using InitialValue = std::variant<Float16, float, double, std::int32_t, std::int8_t, std::int64_t, bool>;

// Creates an array and, when the initial value's type matches the element type, writes it
// into every element. Half-precision arrays of an empty shape fail with pixelBufferFailed.
platform::core::Expected<MLMultiArray, MultiArrayError> makeMultiArray(const std::vector<std::int64_t>& shape,
                                                                       MLMultiArrayDataType dataType, InitialValue initialValue);

// A 32-bit integer array holding the list, shaped [n] for dims 1, [1, n] for dims 2 and so on.
// Fails for dims below 1 and for values that do not fit 32 bits.
platform::core::Expected<MLMultiArray, MLError> multiArrayFrom(const std::vector<std::int64_t>& values, int dims);

// Σ index[i] · strides[i] over the positions both lists have; the array's own strides when
// none are given.
std::int64_t linearOffset(const MLMultiArray& array, const std::vector<std::int64_t>& index,
                          const std::optional<std::vector<std::int64_t>>& strides = std::nullopt);

// Writes the value at the offset of each index tuple. The value's type must be the element
// type; tuples that fall outside the array are skipped. Returns the number written.
std::size_t fill(MLMultiArray& array, const std::vector<std::vector<std::int64_t>>& indexes, Float16 value);
std::size_t fill(MLMultiArray& array, const std::vector<std::vector<std::int64_t>>& indexes, float value);
std::size_t fill(MLMultiArray& array, const std::vector<std::vector<std::int64_t>>& indexes, std::int32_t value);

// For a half-precision array of shape [1, 1, N]: writes the value at every index of
// [begin, end) along the last dimension; the part of the range outside [0, N) is skipped,
// and arrays of another shape or type are left alone. Returns the number written.
std::size_t fillLastDimension(MLMultiArray& array, std::int64_t begin, std::int64_t end, Float16 value);

}  // namespace murova
