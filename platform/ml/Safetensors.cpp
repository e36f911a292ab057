/*
 * Reads safetensors checkpoints. open reads an 8-byte little-endian header length and parses the
 * JSON header that follows it. For each F32, F16 or BF16 tensor it records the shape and the
 * absolute byte range, after checking that the range fits the data section. Tensor bytes are
 * fetched later with pread through a shared Mapping that owns the descriptor, so copies of a
 * Safetensors share one open file. readFloats and readHalves convert between formats a block at a
 * time through thread-local buffers. floats and halves check the name and shape before reading a
 * whole tensor.
 */
#include "platform/ml/Safetensors.h"

#include "platform/ml/Float16.h"

#include "platform/core/Json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace platform::ml {

using platform::core::unexpected;

// The open file. Tensors are read with pread rather than mapped, so the checkpoint's pages
// never count as the process's resident memory.
struct Safetensors::Mapping {
    int fd = -1;
    std::size_t size = 0;
    ~Mapping() {
        if (fd >= 0) ::close(fd);
    }
    // Loops because pread may return fewer bytes than asked for. End of file (0) or an error
    // (negative) returns false, possibly after part of `to` has been filled.
    bool read(std::size_t offset, void* to, std::size_t bytes) const {
        auto* p = static_cast<char*>(to);
        while (bytes > 0) {
            const ssize_t n = ::pread(fd, p, bytes, static_cast<off_t>(offset));
            if (n <= 0) return false;
            p += n;
            offset += static_cast<std::size_t>(n);
            bytes -= static_cast<std::size_t>(n);
        }
        return true;
    }
};

namespace {

MLError invalid(const std::string& message) { return MLError{MLError::Kind::modelInvalid, message}; }

// Only the three kept dtypes occur: F32 has 4 bytes, F16 and BF16 have 2.
std::size_t dtypeSize(Safetensors::DType d) { return d == Safetensors::DType::F32 ? 4 : 2; }

// A bfloat16 is the upper 16 bits of a float32, so shifting it up and reinterpreting the bits
// gives its exact value: 0x3F80 becomes 0x3F800000, which is 1.0.
float bf16ToFloat(std::uint16_t b) {
    const std::uint32_t u = static_cast<std::uint32_t>(b) << 16;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
}  // namespace

// open rejects a dimension or running product above 2^40, so shapes it stores give products of
// that size or less. An empty shape gives 1, a scalar.
std::int64_t Safetensors::TensorInfo::count() const {
    std::int64_t n = 1;
    for (auto d : shape) n *= d;
    return n;
}

platform::core::Expected<Safetensors, MLError> Safetensors::open(const std::filesystem::path& file) {
    // O_CLOEXEC keeps the descriptor out of any child processes started with exec.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return unexpected(MLError{MLError::Kind::modelNotFound, "Cannot open " + file.string()});
    struct stat st {};
    // The descriptor is closed by hand here because no Mapping owns it yet. Fewer than 8 bytes
    // cannot even hold the length prefix.
    if (fstat(fd, &st) != 0 || st.st_size < 8) {
        ::close(fd);
        return unexpected(invalid("Not a safetensors file: " + file.string()));
    }
    // From here the Mapping owns the descriptor, so every early return closes it through the
    // destructor.
    auto mapping = std::make_shared<Mapping>();
    mapping->fd = fd;
    mapping->size = static_cast<std::size_t>(st.st_size);

    unsigned char sizeBytes[8];
    if (!mapping->read(0, sizeBytes, 8)) return unexpected(invalid("Cannot read " + file.string()));
    std::uint64_t headerSize = 0;
    // Little-endian order puts byte 0 lowest: the bytes 10 00 00 00 00 00 00 00 give 16.
    for (int i = 7; i >= 0; --i) headerSize = (headerSize << 8) | sizeBytes[i];
    // The header must fit in the file after the prefix (size is at least 8, so size - 8 cannot
    // wrap) and be at most 100 MiB.
    if (headerSize > mapping->size - 8 || headerSize > (100u << 20))
        return unexpected(invalid("Safetensors header size is out of range"));
    std::string headerText(static_cast<std::size_t>(headerSize), '\0');
    if (!mapping->read(8, headerText.data(), headerText.size())) return unexpected(invalid("Cannot read " + file.string()));

    Safetensors result;
    result.mapping_ = mapping;
    // Header offsets count from this point, just after the JSON.
    result.dataStart_ = 8 + static_cast<std::size_t>(headerSize);
    const std::size_t dataSize = mapping->size - result.dataStart_;
    auto parsed = platform::core::JsonText::parse(headerText);
    if (!parsed) return unexpected(invalid("Safetensors header is not valid JSON"));
    nlohmann::json& header = *parsed;
    if (!header.is_object()) return unexpected(invalid("Safetensors header is not an object"));
    for (const auto& [name, entry] : header.items()) {
        // The __metadata__ key holds free-form strings, not a tensor.
        if (name == "__metadata__") continue;
        if (!entry.is_object() || !entry.contains("dtype") || !entry.contains("shape") || !entry.contains("data_offsets"))
            return unexpected(invalid("Malformed safetensors entry " + name));
        TensorInfo info;
        const auto dtype = entry["dtype"];
        if (dtype == "F32") info.dtype = DType::F32;
        else if (dtype == "F16") info.dtype = DType::F16;
        else if (dtype == "BF16") info.dtype = DType::BF16;
        else continue;  // tensors of other types are not used by the runtime
        const auto& shape = entry["shape"];
        const auto& offsets = entry["data_offsets"];
        if (!shape.is_array() || !offsets.is_array() || offsets.size() != 2)
            return unexpected(invalid("Malformed safetensors entry " + name));
        std::uint64_t count = 1;
        for (const auto& d : shape) {
            // Each dimension must be unsigned and at most 2^40, and the running count is checked
            // against the same bound after each multiply.
            if (!d.is_number_unsigned() || d.get<std::uint64_t>() > (1ull << 40)) return unexpected(invalid("Bad shape of " + name));
            info.shape.push_back(static_cast<std::int64_t>(d.get<std::uint64_t>()));
            count *= d.get<std::uint64_t>();
            if (count > (1ull << 40)) return unexpected(invalid("Bad shape of " + name));
        }
        if (!offsets[0].is_number_unsigned() || !offsets[1].is_number_unsigned())
            return unexpected(invalid("Bad offsets of " + name));
        const std::uint64_t begin = offsets[0].get<std::uint64_t>();
        const std::uint64_t end = offsets[1].get<std::uint64_t>();
        // The range must be ordered, lie inside the data section and hold exactly count × element
        // size bytes: an F16 tensor of shape [2,3] needs end - begin = 12.
        if (begin > end || end > dataSize || end - begin != count * dtypeSize(info.dtype))
            return unexpected(invalid("Offsets of " + name + " do not match its shape or the file"));
        // Stored as absolute file offsets, so reads need no further adjustment.
        info.begin = result.dataStart_ + static_cast<std::size_t>(begin);
        info.end = result.dataStart_ + static_cast<std::size_t>(end);
        result.tensors_.emplace(name, std::move(info));
    }
    return result;
}

const Safetensors::TensorInfo* Safetensors::info(const std::string& name) const {
    const auto it = tensors_.find(name);
    return it == tensors_.end() ? nullptr : &it->second;
}

platform::core::Expected<const Safetensors::TensorInfo*, MLError> Safetensors::checked(
    const std::string& name, const std::vector<std::int64_t>& shape) const {
    // A missing tensor and a wrong shape are both modelInvalid. Shapes appear in the message as
    // "384x80".
    const TensorInfo* t = info(name);
    if (!t) return unexpected(invalid("Checkpoint lacks tensor " + name));
    if (t->shape != shape) {
        std::string want, got;
        for (auto d : shape) want += (want.empty() ? "" : "x") + std::to_string(d);
        for (auto d : t->shape) got += (got.empty() ? "" : "x") + std::to_string(d);
        return unexpected(invalid("Tensor " + name + " has shape " + got + ", expected " + want));
    }
    return t;
}

std::size_t Safetensors::fileSize() const { return mapping_->size; }

namespace {
// Values are converted a block at a time through buffers of the reading thread, small enough
// to stay in its cache.
constexpr std::size_t block = 1 << 16;
std::uint16_t* rawBlock() {
    // Allocated once per thread on first use and kept for the thread's life: 65536 values each.
    thread_local std::unique_ptr<std::uint16_t[]> buffer(new std::uint16_t[block]);
    return buffer.get();
}
float* floatBlock() {
    thread_local std::unique_ptr<float[]> buffer(new float[block]);
    return buffer.get();
}
}  // namespace

bool Safetensors::readFloats(const TensorInfo& tensor, std::size_t first, std::size_t count, float* out) const {
    // Written as count > total - first so that first + count cannot overflow. first equal to the
    // count with a count of 0 is accepted and reads nothing.
    if (first > static_cast<std::size_t>(tensor.count()) || count > static_cast<std::size_t>(tensor.count()) - first) return false;
    const std::size_t width = dtypeSize(tensor.dtype);
    const std::size_t offset = tensor.begin + first * width;
    // F32 is read straight into out. Two-byte types are read a block at a time and widened: F16
    // through convertHalfToFloat, BF16 by shifting.
    if (tensor.dtype == DType::F32) return mapping_->read(offset, out, count * 4);
    std::uint16_t* raw = rawBlock();
    // A count of 150000 reads blocks of 65536, 65536 and 18928.
    for (std::size_t i = 0; i < count; i += block) {
        const std::size_t m = std::min(block, count - i);
        if (!mapping_->read(offset + i * 2, raw, m * 2)) return false;
        if (tensor.dtype == DType::F16) convertHalfToFloat(raw, out + i, m);
        else
            for (std::size_t j = 0; j < m; ++j) out[i + j] = bf16ToFloat(raw[j]);
    }
    return true;
}

bool Safetensors::readHalves(const TensorInfo& tensor, std::size_t first, std::size_t count, std::uint16_t* out) const {
    if (first > static_cast<std::size_t>(tensor.count()) || count > static_cast<std::size_t>(tensor.count()) - first) return false;
    // F16 is copied as it lies. F32 and BF16 go through readFloats a block at a time into
    // floatBlock and are then narrowed. readFloats uses the separate rawBlock buffer, so the two
    // do not overwrite each other.
    if (tensor.dtype == DType::F16) return mapping_->read(tensor.begin + first * 2, out, count * 2);
    float* values = floatBlock();
    for (std::size_t i = 0; i < count; i += block) {
        const std::size_t m = std::min(block, count - i);
        if (!readFloats(tensor, first + i, m, values)) return false;
        convertFloatToHalf(values, out + i, m);
    }
    return true;
}

platform::core::Expected<std::vector<float>, MLError> Safetensors::floats(const std::string& name,
                                                                         const std::vector<std::int64_t>& shape) const {
    auto t = checked(name, shape);
    if (!t) return unexpected(t.error());
    // Reads the whole tensor into a new vector; a failed read is reported as modelInvalid.
    std::vector<float> out(static_cast<std::size_t>(t.value()->count()));
    if (!readFloats(*t.value(), 0, out.size(), out.data())) return unexpected(invalid("Cannot read tensor " + name));
    return out;
}

platform::core::Expected<std::vector<std::uint16_t>, MLError> Safetensors::halves(
    const std::string& name, const std::vector<std::int64_t>& shape) const {
    auto t = checked(name, shape);
    if (!t) return unexpected(t.error());
    std::vector<std::uint16_t> out(static_cast<std::size_t>(t.value()->count()));
    if (!readHalves(*t.value(), 0, out.size(), out.data())) return unexpected(invalid("Cannot read tensor " + name));
    return out;
}

}  // namespace platform::ml
