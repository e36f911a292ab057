#pragma once
// Loads a network's weights from a checkpoint into one block of memory. The network first
// asks for every tensor it needs (each request gives the tensor's place at once, though
// nothing is read yet), then `fill` reads them all, spread over several threads: each value is
// read from the file and converted straight into its place, so no byte is zeroed first or
// copied twice, and the block's pages (2 MB pages where the system gives them) come in as the
// reads first write them, on every thread at once. Fresh memory costs a page fault per page
// and the kernel's clearing of it, which is most of a model's load on one thread.
#include "platform/core/Expected.h"
#include "platform/ml/MLError.h"
#include "platform/ml/MatrixProduct.h"
#include "platform/ml/Safetensors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ml {

// Read-only view of one run of loaded weights; the block it lies in is kept alive by whoever
// holds the block (see WeightLoader::fill).
template <typename T>
class WeightSpan {
public:
    WeightSpan() = default;
    WeightSpan(const T* data, std::size_t size) : data_(data), size_(size) {}
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    const T* data_ = nullptr;
    std::size_t size_ = 0;
};

// A matrix W[N,K] of loaded weights, laid out as a matrix kernel packs Wᵀ or as it lies (see
// WeightLoader::packedFloats).
struct WeightMatrix {
    WeightSpan<float> values;
    int n = 0, k = 0;
};

class WeightLoader {
public:
    // In a list of names: a run of zeros of the list's shape in place of a tensor.
    static inline const std::string zeros;

    explicit WeightLoader(const Safetensors& file);
    WeightLoader(const WeightLoader&) = delete;
    WeightLoader& operator=(const WeightLoader&) = delete;

    // Room for the named tensors one after another, each of `shape`, as float32 or binary16
    // (F32 and BF16 values rounded to binary16 as the hardware rounds). A missing tensor or a
    // shape that differs is reported by fill; the span is empty then.
    WeightSpan<float> floats(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape);
    WeightSpan<std::uint16_t> halves(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape);

    // Room for a matrix W[N,K] made of the named tensors one under another, each of `shape`
    // (rows shape[0], K the product of the rest), laid out as the matrix kernel `layout`
    // packs Wᵀ for its products (kernels::packTransposed), or as it lies where `layout` is
    // MatrixKernel::blas. Packed as it is read: the products against it pack nothing.
    WeightMatrix packedFloats(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape,
                              kernels::MatrixKernel layout);

    // Reads every tensor asked for, over `threads` threads. The result owns the block: the spans
    // stay valid while it is held. Fails with the first request's error or a failed read.
    platform::core::Expected<std::shared_ptr<const void>, MLError> fill(int threads);

private:
    struct Block;
    struct Piece {
        const Safetensors::TensorInfo* tensor;
        void* to;
        bool half;
    };
    // A matrix read a few strips at a time into the kernel's layout.
    struct PackedPiece {
        std::vector<const Safetensors::TensorInfo*> tensors;  // null for a run of zeros
        int rowsEach, n, k;
        kernels::MatrixKernel layout;
        float* to;
    };
    std::vector<const Safetensors::TensorInfo*> tensorsOf(const std::vector<std::string>& names,
                                                          const std::vector<std::int64_t>& shape);
    char* place(std::size_t bytes);
    void* room(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape, std::size_t width);
    bool readPacked(const PackedPiece& piece, int strip0, int strip1) const;
    template <typename T>
    WeightSpan<T> span(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape);

    const Safetensors& file_;
    std::shared_ptr<Block> block_;
    std::size_t used_ = 0;
    std::vector<Piece> pieces_;
    std::vector<PackedPiece> packedPieces_;
    std::optional<MLError> error_;
};

}  // namespace platform::ml
