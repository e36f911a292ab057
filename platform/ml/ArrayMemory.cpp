#include "platform/ml/ArrayMemory.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace platform::ml {

ArrayMemory::ArrayMemory(std::size_t capacity, std::size_t smallest) : capacity_(capacity), smallest_(smallest) {}

ArrayMemory::~ArrayMemory() {
    for (const Block& block : kept_) std::free(block.memory);
}

ArrayMemory& ArrayMemory::shared() {
    // A window's arrays come to about 16 MB at base size; a larger model's fill what there is
    // room for. Below 256 kB the C library keeps memory of its own.
    static ArrayMemory* memory = new ArrayMemory(48u << 20, 256u << 10);  // lives for the process
    return *memory;
}

ArrayMemory::Block ArrayMemory::take(std::size_t bytes) {
    if (bytes >= smallest_) {
        std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->bytes >= bytes && it->bytes - bytes <= bytes / 4 && (best == kept_.end() || it->bytes < best->bytes)) best = it;
        if (best != kept_.end()) {
            const Block block = *best;
            keptBytes_ -= block.bytes;
            kept_.erase(best);
            return block;
        }
    }
    return {std::aligned_alloc(64, bytes), bytes};
}

void ArrayMemory::give(Block block) {
    if (!block.memory) return;
    if (block.bytes < smallest_ || block.bytes > capacity_ / 2) {
        std::free(block.memory);
        return;
    }
    std::list<Block> dropped;
    {
        std::lock_guard lock(mutex_);
        kept_.push_front(block);
        keptBytes_ += block.bytes;
        while (keptBytes_ > capacity_) {
            keptBytes_ -= kept_.back().bytes;
            dropped.splice(dropped.begin(), kept_, std::prev(kept_.end()));
        }
    }
    for (const Block& old : dropped) std::free(old.memory);
}

void ArrayMemory::warm(std::size_t bytes) {
    const std::size_t size = blockSize(bytes);
    if (size < smallest_ || size > capacity_ / 2) return;
    // A kept block goes round and comes back; a fresh one has its pages brought in first.
    const Block block = take(size);
    if (!block.memory) return;
    std::memset(block.memory, 0, size);
    give(block);
}

void ArrayMemory::clear() {
    std::list<Block> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(kept_);
        keptBytes_ = 0;
    }
    for (const Block& block : dropped) std::free(block.memory);
}

std::size_t ArrayMemory::keptBytes() const {
    std::lock_guard lock(mutex_);
    return keptBytes_;
}

}  // namespace platform::ml
