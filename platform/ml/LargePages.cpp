#include "platform/ml/LargePages.h"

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

}  // namespace platform::ml
