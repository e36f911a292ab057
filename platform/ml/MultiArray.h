#pragma once
// A shaped array of numbers with shared storage: copies of a MultiArray are handles on the
// same elements, as model inputs and outputs are passed around by reference.
#include "platform/core/Expected.h"
#include "platform/ml/Float16.h"
#include "platform/ml/MLError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::ml {

enum class DataType { Float16, Float32, Float64, Int32, Int8 };

std::size_t elementSize(DataType type);
std::string_view dataTypeName(DataType type);

using Shape = std::vector<std::int64_t>;

// Element count of a shape; absent when a dimension is negative or the product overflows.
std::optional<std::int64_t> elementCount(const Shape& shape);
// Row-major strides (in elements) of a shape.
Shape rowMajorStrides(const Shape& shape);

class MultiArray {
public:
    // An empty handle: no storage, no shape.
    MultiArray() = default;

    // A zero-filled array. Fails on a negative dimension or a size that overflows.
    static platform::core::Expected<MultiArray, MLError> make(Shape shape, DataType type);
    // A zero-filled array; the shape must be valid (for code that builds known shapes).
    MultiArray(Shape shape, DataType type);
    // An array over the given floats, stored as the given type.
    static MultiArray fromFloats(Shape shape, DataType type, const std::vector<float>& values);

    bool isEmpty() const { return storage_ == nullptr; }
    DataType dataType() const { return type_; }
    const Shape& shape() const { return shape_; }
    const Shape& strides() const { return strides_; }
    std::int64_t count() const { return count_; }
    std::size_t byteCount() const { return static_cast<std::size_t>(count_) * elementSize(type_); }

    // Raw element memory; the array owns it. Writing through mutableData marks the contents
    // changed, so results cached from the old contents are no longer reused.
    const void* data() const;
    void* mutableData();
    template <typename T>
    const T* dataAs() const { return static_cast<const T*>(data()); }
    template <typename T>
    T* mutableDataAs() { return static_cast<T*>(mutableData()); }

    // Element access by flat index, converting to and from float (Float16 rounds to nearest
    // even, integers truncate towards zero). Indexes outside the array are refused.
    std::optional<double> value(std::int64_t flatIndex) const;
    bool setValue(std::int64_t flatIndex, double value);
    float floatAt(std::int64_t flatIndex) const;  // the index must be valid

    // Every element as float, in flat order.
    std::vector<float> toFloats() const;
    std::vector<std::int32_t> toInt32s() const;
    // Element-wise copy into a new array of another type (same shape).
    MultiArray converted(DataType type) const;

    // Whether both handles refer to the same storage.
    bool sharesStorage(const MultiArray& other) const { return storage_ && storage_ == other.storage_; }
    // Identity and change counter of the storage: results derived from an array's contents
    // are keyed by these two.
    const void* storageIdentity() const { return storage_.get(); }
    std::uint64_t generation() const;

    // Data a model attaches to the storage (keyed by the model), dropped with the storage
    // and ignored once the contents change.
    std::shared_ptr<void> attachment(std::uint64_t key) const;
    void setAttachment(std::uint64_t key, std::shared_ptr<void> value) const;

private:
    struct Storage;
    std::shared_ptr<Storage> storage_;
    DataType type_ = DataType::Float32;
    Shape shape_;
    Shape strides_;
    std::int64_t count_ = 0;
};

}  // namespace platform::ml
