/*
 * Implements the array helpers on top of MLMultiArray. Creation wraps MLMultiArray::make and fills
 * through a raw element pointer. Writes at caller indexes go through checkedOffset, which turns a
 * tuple into a flat offset with linearOffset only when the tuple lies inside the shape and the
 * element count. The fill helpers store the value's raw bits, so a Float16 is written as its
 * 16-bit pattern. Failures come back as Expected errors or as a count of zero written.
 */
#include "Murova/MLMultiArrayExtensions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace murova {

using platform::core::unexpected;
using platform::ml::DataType;

std::string describe(const MultiArrayError& error) {
    // The creation error supplies its own text; the runtime error carries a message.
    if (const auto* e = std::get_if<MLMultiArrayCreationError>(&error)) return e->description();
    return std::get<MLError>(error).message;
}

MLShapedArray<Float16> float16ShapedArray(const MLMultiArray& array) {
    MLShapedArray<Float16> shaped;
    shaped.shape = array.shape();
    // Elements are read as floats and narrowed to Float16 one by one, whatever the source element
    // type.
    const auto values = array.toFloats();
    shaped.scalars.reserve(values.size());
    for (float v : values) shaped.scalars.emplace_back(v);
    return shaped;
}

namespace {

template <typename T>
void fillAll(MLMultiArray& array, T value) {
    // Writes count elements from the start of the buffer in flat order.
    T* p = array.mutableDataAs<T>();
    std::fill(p, p + array.count(), value);
}

}  // namespace

platform::core::Expected<MLMultiArray, MultiArrayError> makeMultiArray(const std::vector<std::int64_t>& shape,
                                                                       MLMultiArrayDataType dataType, InitialValue initialValue) {
    // Checked before creation, so an empty-shape half array never reaches make.
    if (dataType == DataType::Float16 && shape.empty()) return unexpected(MultiArrayError{MLMultiArrayCreationError{}});
    auto made = MLMultiArray::make(shape, dataType);
    if (!made) return unexpected(MultiArrayError{made.error()});
    MLMultiArray array = std::move(made.value());
    // With zero elements there is nothing to fill.
    if (array.count() == 0) return array;
    // A mismatched initial value leaves the array as make returned it; std::int64_t and bool
    // values match none of the cases and are never written.
    switch (dataType) {
        case DataType::Float16:
            if (const auto* v = std::get_if<Float16>(&initialValue)) fillAll<std::uint16_t>(array, v->bits);
            break;
        case DataType::Float32:
            if (const auto* v = std::get_if<float>(&initialValue)) fillAll<float>(array, *v);
            break;
        case DataType::Float64:
            if (const auto* v = std::get_if<double>(&initialValue)) fillAll<double>(array, *v);
            break;
        case DataType::Int32:
            if (const auto* v = std::get_if<std::int32_t>(&initialValue)) fillAll<std::int32_t>(array, *v);
            break;
        case DataType::Int8:
            if (const auto* v = std::get_if<std::int8_t>(&initialValue)) fillAll<std::int8_t>(array, *v);
            break;
    }
    return array;
}

platform::core::Expected<MLMultiArray, MLError> multiArrayFrom(const std::vector<std::int64_t>& values, int dims) {
    if (dims < 1) return unexpected(MLError{MLError::Kind::invalidArgument, "An array needs at least one dimension"});
    // Every value is checked before any array is made, so a failing list creates no array.
    for (auto v : values)
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            return unexpected(MLError{MLError::Kind::invalidArgument, "Value " + std::to_string(v) + " does not fit 32 bits"});
    std::vector<std::int64_t> shape(static_cast<std::size_t>(dims), 1);
    // Example: dims 3 and four values give shape [1, 1, 4]; an empty list gives a last dimension
    // of 0.
    shape.back() = static_cast<std::int64_t>(values.size());
    auto made = MLMultiArray::make(shape, DataType::Int32);
    if (!made) return unexpected(made.error());
    auto* p = made->mutableDataAs<std::int32_t>();
    for (std::size_t i = 0; i < values.size(); ++i) p[i] = static_cast<std::int32_t>(values[i]);
    return made;
}

std::int64_t linearOffset(const MLMultiArray& array, const std::vector<std::int64_t>& index,
                          const std::optional<std::vector<std::int64_t>>& strides) {
    const std::vector<std::int64_t>& s = strides ? *strides : array.strides();
    std::int64_t offset = 0;
    // Positions beyond the shorter list are ignored; for [0, 0, 5] with strides [V, V, 1] the
    // offset is 5.
    for (std::size_t i = 0; i < std::min(index.size(), s.size()); ++i) offset += index[i] * s[i];
    return offset;
}

namespace {

// The element offset of a tuple, when every position lies inside the array's shape.
std::optional<std::int64_t> checkedOffset(const MLMultiArray& array, const std::vector<std::int64_t>& index) {
    const auto& shape = array.shape();
    // A tuple shorter than the shape is accepted; the positions it leaves out add nothing to the
    // offset.
    if (index.size() > shape.size()) return std::nullopt;
    for (std::size_t i = 0; i < index.size(); ++i)
        if (index[i] < 0 || index[i] >= shape[i]) return std::nullopt;
    const std::int64_t offset = linearOffset(array, index);
    // After the per-position checks, the offset is checked again against the element count.
    if (offset < 0 || offset >= array.count()) return std::nullopt;
    return offset;
}

template <typename T>
std::size_t fillTyped(MLMultiArray& array, const std::vector<std::vector<std::int64_t>>& indexes, T value, DataType type) {
    // A value whose type differs from the element type, or an empty array, writes nothing and
    // reports 0.
    if (array.dataType() != type || array.isEmpty()) return 0;
    T* p = array.mutableDataAs<T>();
    std::size_t written = 0;
    for (const auto& index : indexes) {
        if (const auto offset = checkedOffset(array, index)) {
            p[*offset] = value;
            ++written;
        }
    }
    return written;
}

}  // namespace

std::size_t fill(MLMultiArray& array, const std::vector<std::vector<std::int64_t>>& indexes, Float16 value) {
    return fillTyped<std::uint16_t>(array, indexes, value.bits, DataType::Float16);
}
std::size_t fill(MLMultiArray& array, const std::vector<std::vector<std::int64_t>>& indexes, float value) {
    return fillTyped<float>(array, indexes, value, DataType::Float32);
}
std::size_t fill(MLMultiArray& array, const std::vector<std::vector<std::int64_t>>& indexes, std::int32_t value) {
    return fillTyped<std::int32_t>(array, indexes, value, DataType::Int32);
}

std::size_t fillLastDimension(MLMultiArray& array, std::int64_t begin, std::int64_t end, Float16 value) {
    const auto& shape = array.shape();
    // Anything but a Float16 array of shape [1, 1, N] is left untouched and reports 0.
    if (array.dataType() != DataType::Float16 || shape.size() != 3 || shape[0] != 1 || shape[1] != 1) return 0;
    const std::int64_t n = shape[2];
    begin = std::max<std::int64_t>(begin, 0);
    end = std::min(end, n);
    // Example: begin -3 and end N + 5 clamp to [0, N); an empty or reversed range writes nothing.
    if (begin >= end) return 0;
    auto* p = array.mutableDataAs<std::uint16_t>();
    // Stepping by the last dimension's stride reaches each element even when the array is not
    // densely packed.
    const std::int64_t stride = array.strides()[2];
    for (std::int64_t i = begin; i < end; ++i) p[i * stride] = value.bits;
    return static_cast<std::size_t>(end - begin);
}

}  // namespace murova
