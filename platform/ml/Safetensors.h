#pragma once
// Reader of Hugging Face safetensors files (F32, F16 and BF16 tensors). The file is read
// with pread; every offset and shape in its header is checked against the file.
#include "platform/core/Expected.h"
#include "platform/ml/MLError.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ml {

class Safetensors {
public:
    enum class DType { F32, F16, BF16 };
    struct TensorInfo {
        DType dtype = DType::F32;
        std::vector<std::int64_t> shape;
        std::size_t begin = 0;  // byte offset of the data in the file
        std::size_t end = 0;
        std::int64_t count() const;
    };

    static platform::core::Expected<Safetensors, MLError> open(const std::filesystem::path& file);

    bool contains(const std::string& name) const { return tensors_.count(name) != 0; }
    const TensorInfo* info(const std::string& name) const;
    const std::map<std::string, TensorInfo>& tensors() const { return tensors_; }

    // The tensor's values as float; fails when it is missing or its shape differs.
    platform::core::Expected<std::vector<float>, MLError> floats(const std::string& name,
                                                                const std::vector<std::int64_t>& shape) const;
    // The tensor's values as binary16 bits (F32 and BF16 values are rounded).
    platform::core::Expected<std::vector<std::uint16_t>, MLError> halves(const std::string& name,
                                                                        const std::vector<std::int64_t>& shape) const;
    // A tensor's shape checked against `shape`; an error names what differs.
    platform::core::Expected<const TensorInfo*, MLError> checked(const std::string& name,
                                                                 const std::vector<std::int64_t>& shape) const;
    // Elements [first, first + count) of one of this file's tensors, converted, written to `out`.
    // Threads may read different parts at once. False when the file cannot be read there.
    bool readFloats(const TensorInfo& tensor, std::size_t first, std::size_t count, float* out) const;
    bool readHalves(const TensorInfo& tensor, std::size_t first, std::size_t count, std::uint16_t* out) const;
    // Bytes of the whole file.
    std::size_t fileSize() const;

private:
    struct Mapping;
    std::shared_ptr<Mapping> mapping_;
    std::map<std::string, TensorInfo> tensors_;
    std::size_t dataStart_ = 0;
};

}  // namespace platform::ml
