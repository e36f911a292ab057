#include "platform/ml/WeightLoader.h"

#include "platform/ml/ComputePool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>

namespace platform::ml {

using platform::core::unexpected;

namespace {

constexpr std::size_t largePage = 2u << 20;
constexpr std::size_t smallPage = 4096;
constexpr std::size_t alignment = 64;  // every tensor starts on a cache line
constexpr std::size_t chunkElements = 1u << 18;  // a thread's share of a tensor at a time

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

MLError invalid(const std::string& message) { return MLError{MLError::Kind::modelInvalid, message}; }

}  // namespace

// Address space for the weights: a reservation that costs nothing until written, aligned to
// 2 MB so that every whole 2 MB of it can come in as one large page.
struct WeightLoader::Block {
    char* base = nullptr;
    std::size_t bytes = 0;

    explicit Block(std::size_t capacity) {
        bytes = roundUp(std::max<std::size_t>(capacity, smallPage), smallPage);
        const std::size_t mapped = bytes + largePage;
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            bytes = 0;
            return;
        }
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = roundUp(start, largePage);
        if (aligned > start) munmap(p, aligned - start);
        const std::uintptr_t tail = aligned + bytes;
        if (start + mapped > tail) munmap(reinterpret_cast<void*>(tail), start + mapped - tail);
        base = reinterpret_cast<char*>(aligned);
        madvise(base, bytes, MADV_HUGEPAGE);
    }
    // Gives back the address space past the first `kept` bytes.
    void trim(std::size_t kept) {
        kept = roundUp(std::max<std::size_t>(kept, smallPage), smallPage);
        if (!base || kept >= bytes) return;
        munmap(base + kept, bytes - kept);
        bytes = kept;
    }
    ~Block() {
        if (base) munmap(base, bytes);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

WeightLoader::WeightLoader(const Safetensors& file)
    // A float32 copy of every tensor of the file is the most the weights can take (binary16
    // files widen to twice their size), with room for the alignment of each, and for runs of
    // zeros and the strips that round up packed matrices. Address space only: the pages come
    // as they are written, and what is left over goes back at the fill.
    : file_(file),
      block_(std::make_shared<Block>(2 * file.fileSize() + file.fileSize() / 2 + (8u << 20) +
                                     alignment * (file.tensors().size() + 64))) {
    if (!block_->base) error_ = MLError{MLError::Kind::outOfMemory, "Cannot reserve memory for the model's weights"};
}

std::vector<const Safetensors::TensorInfo*> WeightLoader::tensorsOf(const std::vector<std::string>& names,
                                                                    const std::vector<std::int64_t>& shape) {
    std::vector<const Safetensors::TensorInfo*> tensors;
    if (error_) return tensors;
    for (const std::string& name : names) {
        if (name.empty()) {
            tensors.push_back(nullptr);
            continue;
        }
        auto t = file_.checked(name, shape);
        if (!t) {
            error_ = t.error();
            return {};
        }
        tensors.push_back(t.value());
    }
    return tensors;
}

char* WeightLoader::place(std::size_t bytes) {
    const std::size_t at = roundUp(used_, alignment);
    if (at + bytes > block_->bytes) {
        error_ = invalid("The model's weights do not fit the room the checkpoint's size leaves for them");
        return nullptr;
    }
    used_ = at + bytes;
    return block_->base + at;
}

void* WeightLoader::room(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape, std::size_t width) {
    const auto tensors = tensorsOf(names, shape);
    if (error_) return nullptr;
    std::size_t count = 1;
    for (const auto d : shape) count *= static_cast<std::size_t>(d);
    char* const at = place(count * width * names.size());
    if (!at) return nullptr;
    for (std::size_t i = 0; i < tensors.size(); ++i)
        if (tensors[i]) pieces_.push_back(Piece{tensors[i], at + i * count * width, width == 2});
    // A run of zeros needs nothing written: fresh memory reads as zero.
    return at;
}

WeightMatrix WeightLoader::packedFloats(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape,
                                        kernels::MatrixKernel layout) {
    std::int64_t k = 1;
    for (std::size_t i = 1; i < shape.size(); ++i) k *= shape[i];
    const std::int64_t n = shape.empty() ? 0 : shape[0] * static_cast<std::int64_t>(names.size());
    if (kernels::packedStripWidth(layout) == 0 || shape.empty())
        return WeightMatrix{floats(names, shape), static_cast<int>(n), static_cast<int>(k)};
    auto tensors = tensorsOf(names, shape);
    if (error_) return {};
    if (n > (1 << 30) || k > (1 << 30)) {
        error_ = invalid("A weight matrix of the model is too large");
        return {};
    }
    const std::size_t floats = kernels::packedTransposedSize(layout, static_cast<int>(n), static_cast<int>(k));
    auto* const at = reinterpret_cast<float*>(place(floats * sizeof(float)));
    if (!at) return {};
    packedPieces_.push_back(PackedPiece{std::move(tensors), static_cast<int>(shape[0]), static_cast<int>(n), static_cast<int>(k), layout, at});
    return WeightMatrix{WeightSpan<float>(at, floats), static_cast<int>(n), static_cast<int>(k)};
}

// Strips strip0 to strip1 of a packed matrix: their rows read one after another from the
// tensors they lie in, then packed into place.
bool WeightLoader::readPacked(const PackedPiece& piece, int strip0, int strip1) const {
    const int width = kernels::packedStripWidth(piece.layout);
    const int row0 = strip0 * width, row1 = std::min(piece.n, strip1 * width);
    const auto k = static_cast<std::size_t>(piece.k);
    // A loading thread keeps the room of its largest group of strips (about a chunk, 1 MB).
    thread_local std::vector<float> rows;
    rows.resize(static_cast<std::size_t>(row1 - row0) * k);
    for (int r = row0; r < row1;) {
        const int tensor = r / piece.rowsEach, within = r % piece.rowsEach;
        const int count = std::min(row1 - r, piece.rowsEach - within);
        float* const to = rows.data() + static_cast<std::size_t>(r - row0) * k;
        const auto* const t = piece.tensors[static_cast<std::size_t>(tensor)];
        if (!t) std::fill(to, to + static_cast<std::size_t>(count) * k, 0.0f);
        else if (!file_.readFloats(*t, static_cast<std::size_t>(within) * k, static_cast<std::size_t>(count) * k, to))
            return false;
        r += count;
    }
    kernels::packTransposedFrom(piece.layout, rows.data(), piece.k, piece.n, piece.k, strip0, strip1, piece.to);
    return true;
}

template <typename T>
WeightSpan<T> WeightLoader::span(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape) {
    void* place = room(names, shape, sizeof(T));
    if (!place) return {};
    std::size_t count = names.size();
    for (const auto d : shape) count *= static_cast<std::size_t>(d);
    return WeightSpan<T>(static_cast<const T*>(place), count);
}

WeightSpan<float> WeightLoader::floats(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape) {
    return span<float>(names, shape);
}

WeightSpan<std::uint16_t> WeightLoader::halves(const std::vector<std::string>& names, const std::vector<std::int64_t>& shape) {
    return span<std::uint16_t>(names, shape);
}

platform::core::Expected<std::shared_ptr<const void>, MLError> WeightLoader::fill(int threads) {
    if (error_) return unexpected(*error_);
    block_->trim(used_);
    struct Chunk {
        const Piece* piece;
        std::size_t first, count;
    };
    // Packed matrices go by whole strips, about a chunk's worth at a time.
    struct PackedChunk {
        const PackedPiece* piece;
        int strip0, strip1;
    };
    std::vector<Chunk> chunks;
    std::vector<PackedChunk> packedChunks;
    for (const Piece& piece : pieces_) {
        const auto total = static_cast<std::size_t>(piece.tensor->count());
        for (std::size_t first = 0; first < total; first += chunkElements)
            chunks.push_back(Chunk{&piece, first, std::min(chunkElements, total - first)});
    }
    for (const PackedPiece& piece : packedPieces_) {
        const auto width = static_cast<std::size_t>(kernels::packedStripWidth(piece.layout));
        const int strips = kernels::packedStripCount(piece.layout, piece.n);
        const int step = static_cast<int>(std::max<std::size_t>(1, chunkElements / (width * static_cast<std::size_t>(piece.k))));
        for (int s0 = 0; s0 < strips; s0 += step) packedChunks.push_back(PackedChunk{&piece, s0, std::min(strips, s0 + step)});
    }
    std::atomic<bool> failed{false};
    parallelFor(packedChunks.size() + chunks.size(), std::max(1, threads), [&](std::size_t i) {
        bool read;
        if (i < packedChunks.size()) {
            const PackedChunk& c = packedChunks[i];
            read = readPacked(*c.piece, c.strip0, c.strip1);
        } else {
            const Chunk& c = chunks[i - packedChunks.size()];
            read = c.piece->half ? file_.readHalves(*c.piece->tensor, c.first, c.count, static_cast<std::uint16_t*>(c.piece->to) + c.first)
                                 : file_.readFloats(*c.piece->tensor, c.first, c.count, static_cast<float*>(c.piece->to) + c.first);
        }
        if (!read) failed.store(true, std::memory_order_relaxed);
    });
    if (failed.load()) return unexpected(invalid("Cannot read the model's weights"));
    return std::shared_ptr<const void>(block_, block_->base);
}

}  // namespace platform::ml
