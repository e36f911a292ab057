/*
 * Implements MultiArray over a reference-counted Storage. Storage takes its bytes from the shared
 * ArrayMemory pool, zeroes them and gives them back when destroyed. Every copy of a handle shares
 * one Storage, so a write through one handle is seen by all of them. mutableData raises the
 * storage's generation counter. An attachment records the generation at which it was set and is
 * returned only while that generation is unchanged. Element access converts between the stored
 * type and double, saturating for integer types.
 */
#include "platform/ml/MultiArray.h"

#include "platform/ml/ArrayMemory.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>

namespace platform::ml {

struct MultiArray::Storage {
    // size keeps the requested byte count, while the block covers the size rounded by
    // ArrayMemory::blockSize. No block is taken when the rounded size is 0. A pool failure throws
    // bad_alloc, which make turns into an error. The whole rounded block is zeroed.
    explicit Storage(std::size_t bytes) : size(bytes) {
        const std::size_t rounded = ArrayMemory::blockSize(bytes);
        if (rounded) {
            block = ArrayMemory::shared().take(rounded);
            if (!block.memory) throw std::bad_alloc();
            std::memset(block.memory, 0, rounded);
        }
    }
    ~Storage() { ArrayMemory::shared().give(block); }
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    ArrayMemory::Block block;
    std::size_t size = 0;
    // Raised on every mutableData call and read with acquire ordering, so cached results can tell
    // that the contents changed.
    std::atomic<std::uint64_t> generation{0};
    std::mutex attachmentMutex;
    // Maps each key to the generation at which it was set and its value. attachmentMutex guards it
    // because the const attachment calls may run on many threads at once.
    std::map<std::uint64_t, std::pair<std::uint64_t, std::shared_ptr<void>>> attachments;
};

std::size_t elementSize(DataType type) {
    switch (type) {
        case DataType::Float16: return 2;
        case DataType::Float32: return 4;
        case DataType::Float64: return 8;
        case DataType::Int32: return 4;
        case DataType::Int8: return 1;
    }
    // Reached only for a value outside the enumerators.
    return 1;
}

std::string_view dataTypeName(DataType type) {
    switch (type) {
        case DataType::Float16: return "Float16";
        case DataType::Float32: return "Float32";
        case DataType::Float64: return "Float64";
        case DataType::Int32: return "Int32";
        case DataType::Int8: return "Int8";
    }
    return "Unknown";
}

std::optional<std::int64_t> elementCount(const Shape& shape) {
    std::int64_t n = 1;
    for (std::int64_t d : shape) {
        if (d < 0) return std::nullopt;
        // The check keeps the running product at or below max/16, so multiplying the count by an
        // element size of up to 8 bytes cannot overflow. A zero dimension skips the check and
        // gives a count of 0.
        if (d != 0 && n > std::numeric_limits<std::int64_t>::max() / 16 / d) return std::nullopt;
        n *= d;
    }
    return n;
}

Shape rowMajorStrides(const Shape& shape) {
    Shape strides(shape.size(), 1);
    // Works from the last dimension backwards and counts zero dimensions as 1, so strides stay
    // nonzero: [2,3,4] gives [12,4,1] and [2,0,4] gives [4,4,1].
    for (std::size_t i = shape.size(); i-- > 1;) strides[i - 1] = strides[i] * std::max<std::int64_t>(shape[i], 1);
    return strides;
}

platform::core::Expected<MultiArray, MLError> MultiArray::make(Shape shape, DataType type) {
    const auto n = elementCount(shape);
    if (!n) return platform::core::unexpected(MLError{MLError::Kind::invalidArgument, "Invalid array shape"});
    MultiArray a;
    a.type_ = type;
    a.count_ = *n;
    a.strides_ = rowMajorStrides(shape);
    a.shape_ = std::move(shape);
    // The Storage constructor throws bad_alloc when the pool has no block, and that is reported as
    // an error instead.
    try {
        a.storage_ = std::make_shared<Storage>(static_cast<std::size_t>(*n) * elementSize(type));
    } catch (const std::bad_alloc&) {
        return platform::core::unexpected(MLError{MLError::Kind::invalidArgument, "Array too large to allocate"});
    }
    return a;
}

MultiArray::MultiArray(Shape shape, DataType type) {
    auto made = make(std::move(shape), type);
    // The throwing form is for shapes the caller knows are valid.
    if (!made) throw std::invalid_argument(made.error().message);
    *this = std::move(made.value());
}

MultiArray MultiArray::fromFloats(Shape shape, DataType type, const std::vector<float>& values) {
    MultiArray a(std::move(shape), type);
    // Copies the shorter of the array and the values: shape [4] with two values leaves the last
    // two elements at zero, and extra values are dropped.
    const std::int64_t n = std::min<std::int64_t>(a.count(), static_cast<std::int64_t>(values.size()));
    if (type == DataType::Float32) {
        std::memcpy(a.mutableData(), values.data(), static_cast<std::size_t>(n) * sizeof(float));
    } else if (type == DataType::Float16) {
        convertFloatToHalf(values.data(), a.mutableDataAs<std::uint16_t>(), static_cast<std::size_t>(n));
    } else {
        for (std::int64_t i = 0; i < n; ++i) a.setValue(i, values[static_cast<std::size_t>(i)]);
    }
    return a;
}

const void* MultiArray::data() const { return storage_ ? storage_->block.memory : nullptr; }

void* MultiArray::mutableData() {
    if (!storage_) return nullptr;
    // Every call raises the generation, even if nothing is then written. A pointer kept and
    // written through later raises it only once.
    storage_->generation.fetch_add(1, std::memory_order_acq_rel);
    return storage_->block.memory;
}

std::uint64_t MultiArray::generation() const {
    return storage_ ? storage_->generation.load(std::memory_order_acquire) : 0;
}

std::optional<double> MultiArray::value(std::int64_t i) const {
    if (!storage_ || i < 0 || i >= count_) return std::nullopt;
    const void* p = storage_->block.memory;
    switch (type_) {
        case DataType::Float16: return halfBitsToFloat(static_cast<const std::uint16_t*>(p)[i]);
        case DataType::Float32: return static_cast<const float*>(p)[i];
        case DataType::Float64: return static_cast<const double*>(p)[i];
        case DataType::Int32: return static_cast<const std::int32_t*>(p)[i];
        case DataType::Int8: return static_cast<const std::int8_t*>(p)[i];
    }
    return std::nullopt;
}

// Gives 0 for an index outside the array or for an empty handle.
float MultiArray::floatAt(std::int64_t i) const { return static_cast<float>(value(i).value_or(0.0)); }

namespace {
template <typename I>
I saturate(double v) {
    // NaN becomes 0, and values beyond the range clamp: 300.0 gives 127 for Int8. Other values
    // truncate towards zero, so 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (v >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}
}  // namespace

bool MultiArray::setValue(std::int64_t i, double v) {
    if (!storage_ || i < 0 || i >= count_) return false;
    // Goes through mutableData, so each element set raises the generation once.
    void* p = mutableData();
    switch (type_) {
        case DataType::Float16: static_cast<std::uint16_t*>(p)[i] = floatToHalfBits(static_cast<float>(v)); break;
        case DataType::Float32: static_cast<float*>(p)[i] = static_cast<float>(v); break;
        case DataType::Float64: static_cast<double*>(p)[i] = v; break;
        case DataType::Int32: static_cast<std::int32_t*>(p)[i] = saturate<std::int32_t>(v); break;
        case DataType::Int8: static_cast<std::int8_t*>(p)[i] = saturate<std::int8_t>(v); break;
    }
    return true;
}

std::vector<float> MultiArray::toFloats() const {
    // An empty handle has count_ 0, so the result is an empty vector.
    std::vector<float> out(static_cast<std::size_t>(count_));
    if (!storage_) return out;
    if (type_ == DataType::Float32) {
        std::memcpy(out.data(), storage_->block.memory, out.size() * sizeof(float));
    } else if (type_ == DataType::Float16) {
        convertHalfToFloat(static_cast<const std::uint16_t*>(storage_->block.memory), out.data(), out.size());
    } else {
        for (std::int64_t i = 0; i < count_; ++i) out[static_cast<std::size_t>(i)] = floatAt(i);
    }
    return out;
}

std::vector<std::int32_t> MultiArray::toInt32s() const {
    std::vector<std::int32_t> out(static_cast<std::size_t>(count_));
    for (std::int64_t i = 0; i < count_; ++i) out[static_cast<std::size_t>(i)] = saturate<std::int32_t>(value(i).value_or(0));
    return out;
}

MultiArray MultiArray::converted(DataType type) const {
    // Float targets go through toFloats, so Float64 data pass through float precision on the way
    // to Float16. Other targets take each value as a double through setValue, which saturates for
    // integer types.
    MultiArray out(shape_, type);
    if (type == DataType::Float32 || type == DataType::Float16) {
        const auto floats = toFloats();
        if (type == DataType::Float32) std::memcpy(out.mutableData(), floats.data(), floats.size() * sizeof(float));
        else convertFloatToHalf(floats.data(), out.mutableDataAs<std::uint16_t>(), floats.size());
    } else {
        for (std::int64_t i = 0; i < count_; ++i) out.setValue(i, *value(i));
    }
    return out;
}

std::shared_ptr<void> MultiArray::attachment(std::uint64_t key) const {
    if (!storage_) return nullptr;
    std::lock_guard lock(storage_->attachmentMutex);
    const auto it = storage_->attachments.find(key);
    // An entry set before a later write counts as absent but stays in the map until it is
    // overwritten. The generation is read while the lock is held.
    if (it == storage_->attachments.end() || it->second.first != generation()) return nullptr;
    return it->second.second;
}

void MultiArray::setAttachment(std::uint64_t key, std::shared_ptr<void> value) const {
    if (!storage_) return;
    std::lock_guard lock(storage_->attachmentMutex);
    // Replaces any earlier value for the key and stamps it with the current generation. A later
    // mutableData call makes it stale.
    storage_->attachments[key] = {generation(), std::move(value)};
}

}  // namespace platform::ml
