/*
 * One block of zeroed, aligned floats is kept per process and lent to window stages in turn.
 * `shared` hands every caller the same scratch while anyone holds it. `take` lends out the kept
 * block, or makes a fresh one when it is out or too small. A `Block`'s destructor returns it
 * through `giveBack`, which keeps the larger of the two and frees the other. `reserve` grows the
 * kept block ahead of time, allocating outside the lock.
 */
#include "platform/ml/WindowScratch.h"

#include "platform/ml/LargePages.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace platform::ml {

// A weak pointer lets the scratch die once the last holder drops it; the mutex stops two first
// callers from each making their own.
std::shared_ptr<WindowScratch> WindowScratch::shared() {
    static std::mutex mutex;
    static std::weak_ptr<WindowScratch> current;
    std::lock_guard lock(mutex);
    if (auto held = current.lock()) return held;
    auto made = std::make_shared<WindowScratch>();
    current = made;
    return made;
}

WindowScratch::Memory::Memory(std::size_t floats, int threads) : size_(floats) {
    if (floats == 0) return;
    // Example: 1,000,000 floats is 4,000,000 bytes, which is at least 2 MiB, so it is aligned on 2
    // MiB and rounded up to 4,194,304 bytes. `aligned_alloc` needs the size to be a multiple of
    // the alignment.
    constexpr std::size_t line = 64, largePage = 2u << 20;
    std::size_t bytes = (floats * sizeof(float) + line - 1) / line * line;
    const std::size_t alignment = bytes >= largePage ? largePage : line;
    bytes = (bytes + alignment - 1) / alignment * alignment;
    data_.reset(static_cast<float*>(std::aligned_alloc(alignment, bytes)));
    if (!data_) throw std::bad_alloc();
    adviseLargePages(data_.get(), bytes);
    if (threads > 1) bringInPages(data_.get(), bytes, threads);
    std::memset(data_.get(), 0, floats * sizeof(float));
}

// Paired with `aligned_alloc` above.
void WindowScratch::Memory::Free::operator()(float* p) const { std::free(p); }

void WindowScratch::reserve(std::size_t floats, int threads) {
    {
        std::lock_guard lock(mutex_);
        // The allocation below runs without the lock, so a window can take the kept block
        // meanwhile; if two callers race, `giveBack` keeps the larger result.
        if (kept_.size() >= floats) return;
    }
    giveBack(Memory(floats, threads));
}

WindowScratch::Block WindowScratch::take(std::size_t floats) {
    {
        std::lock_guard lock(mutex_);
        // The exchange leaves `kept_` empty (size 0), so a concurrent `take` makes its own block
        // instead of sharing this one.
        if (kept_.size() >= floats) return Block(this, std::exchange(kept_, {}));
    }
    return Block(this, Memory(floats, 1));
}

std::size_t WindowScratch::keptSize() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

void WindowScratch::giveBack(Memory memory) {
    std::lock_guard lock(mutex_);
    if (memory.size() > kept_.size()) std::swap(memory, kept_);
    // (the smaller goes with `memory`, once the lock is released)
}

WindowScratch::Block::~Block() {
    // A moved-from block has size 0 and gives nothing back.
    if (owner_ && memory_.size() > 0) owner_->giveBack(std::move(memory_));
}

}  // namespace platform::ml
