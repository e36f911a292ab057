#pragma once
// The memory of large arrays, kept when they are let go for the next array of the same size.
// A window makes the same arrays each time (the mel, the encoder output, the prompt pass's
// outputs, the decoder's caches), megabytes each. Handed back to the C library, such a block
// is given back to the system at once or after a while, and the next comes fresh: its pages
// cost a fault and the kernel's clearing of each, which the first window after a load paid
// in full (its stages warm up as they load, but what they let go went back to the system).
// Kept here, an array made the same size again finds its pages in place.
#include <cstddef>
#include <list>
#include <mutex>

namespace platform::ml {

class ArrayMemory {
public:
    // Keeps at most `capacity` bytes of blocks let go, each at least `smallest` bytes and at
    // most half the capacity; the one let go longest ago goes first.
    ArrayMemory(std::size_t capacity, std::size_t smallest);
    ~ArrayMemory();
    ArrayMemory(const ArrayMemory&) = delete;
    ArrayMemory& operator=(const ArrayMemory&) = delete;

    // The process's keeper, which MultiArray's storage comes from.
    static ArrayMemory& shared();

    struct Block {
        void* memory = nullptr;  // null when there is no memory
        std::size_t bytes = 0;
    };
    // At least `bytes` (a multiple of 64) on a 64-byte line: the smallest kept block that
    // holds them and is no more than a quarter larger (a prompt's outputs are a few tokens
    // longer or shorter from one window to the next), else fresh memory of that size. Its
    // contents are what they were.
    Block take(std::size_t bytes);
    // A block from take: kept, or given back to the system.
    void give(Block block);

    // Sees that a block for an array of `bytes` (rounded up to 64) is kept, its pages in: for
    // what the first window after a load makes, before it starts.
    void warm(std::size_t bytes);

    // The size a block for an array of `bytes` is taken at.
    static std::size_t blockSize(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

    // Gives every kept block back to the system (the models are unloaded).
    void clear();

    std::size_t keptBytes() const;

private:
    const std::size_t capacity_;
    const std::size_t smallest_;
    mutable std::mutex mutex_;
    std::list<Block> kept_;  // the most recently let go first
    std::size_t keptBytes_ = 0;
};

}  // namespace platform::ml
