#include "platform/ml/LargePages.h"

#include "platform/ml/ComputePool.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>

namespace platform::ml {

namespace {

constexpr std::uintptr_t largePage = 2u << 20;
constexpr std::uintptr_t smallPage = 4096;

// The whole small pages inside [data, data + bytes), when the buffer can hold a large page.
bool pagesInside(const void* data, std::size_t bytes, std::uintptr_t& begin, std::uintptr_t& end) {
    if (!data || bytes < largePage) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    begin = (start + smallPage - 1) & ~(smallPage - 1);
    end = (start + bytes) & ~(smallPage - 1);
    return end > begin;
}

}  // namespace

void adviseLargePages(const void* data, std::size_t bytes) {
    std::uintptr_t begin = 0, end = 0;
    if (pagesInside(data, bytes, begin, end)) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void bringInPages(void* data, std::size_t bytes, int threads) {
    if (!data || bytes == 0) return;
    auto* const bytesAt = static_cast<unsigned char*>(data);
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Pieces of whole large pages, so that no two threads fault within one.
    const std::size_t head = static_cast<std::size_t>(((start + largePage - 1) & ~(largePage - 1)) - start);
    const std::size_t pieces = 1 + (bytes > head ? (bytes - head + largePage - 1) / largePage : 0);
    parallelFor(pieces, threads, [&](std::size_t piece) {
        const std::size_t from = piece == 0 ? 0 : head + (piece - 1) * largePage;
        const std::size_t to = std::min(bytes, piece == 0 ? head : from + largePage);
        // One write a small page: the memory is about to be zeroed or written whole anyway.
        for (std::size_t at = from; at < to; at += smallPage - (start + at) % smallPage) bytesAt[at] = 0;
    });
}

}  // namespace platform::ml
