#pragma once
// Working memory of a window's stages. A window goes through the encoder, then the
// cross-attention keys and values are made from its output, then the prompt pass runs: one
// after the other, each needing megabytes only while it runs. They share one block instead
// of each keeping its own. The block is kept from one window to the next with its pages in
// (fresh memory costs a fault and the kernel's clearing of every page); a stage that runs
// while the block is out (windows decoded at once) makes one of its own, which goes back to
// the system when it is done unless it is the larger. The block lives while a stage that
// uses it is loaded.
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::ml {

class WindowScratch {
    class Memory {
    public:
        Memory() = default;
        // `floats` zeroed floats, their pages brought in over `threads` threads.
        Memory(std::size_t floats, int threads);
        Memory(Memory&& other) noexcept : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
        Memory& operator=(Memory&& other) noexcept {
            data_ = std::move(other.data_);
            size_ = std::exchange(other.size_, 0);
            return *this;
        }
        float* data() { return data_.get(); }
        std::size_t size() const { return size_; }

    private:
        struct Free {
            void operator()(float* p) const;
        };
        std::unique_ptr<float, Free> data_;
        std::size_t size_ = 0;
    };

public:
    // The scratch every stage loaded in this process shares.
    static std::shared_ptr<WindowScratch> shared();

    // Makes the kept block at least `floats` long, its pages brought in over `threads` threads.
    void reserve(std::size_t floats, int threads);

    // A block taken for a stage's run, given back when it goes. Its contents are what the
    // last user left (zero when fresh): a stage writes what it reads.
    // (on a 64-byte line, as the kernels' aligned loads want, and on a 2 MB page boundary
    // when it is that large)
    class Block {
    public:
        Block(Block&& other) noexcept = default;
        Block& operator=(Block&&) = delete;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block();
        float* data() { return memory_.data(); }
        std::size_t size() const { return memory_.size(); }

    private:
        friend class WindowScratch;
        Block(WindowScratch* owner, Memory memory) : owner_(owner), memory_(std::move(memory)) {}
        WindowScratch* owner_;
        Memory memory_;
    };
    // A block of at least `floats` floats: the kept one when it is in and large enough.
    Block take(std::size_t floats);

    // Floats of the kept block (0 while it is out).
    std::size_t keptSize() const;

    // Rounds a part's size up to whole 64-byte lines, so that parts laid one after the other
    // in a block each start on a line.
    static std::size_t lines(std::size_t floats) { return (floats + 15) / 16 * 16; }

private:
    void giveBack(Memory memory);
    mutable std::mutex mutex_;
    Memory kept_;
};

}  // namespace platform::ml
