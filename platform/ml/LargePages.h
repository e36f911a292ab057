#pragma once
// Buffers of a few megabytes and more that the network reads again and again (a window's
// activations, the cross-attention keys and values) on 2 MB pages where the kernel's
// transparent huge pages allow it ("madvise" mode, Debian's default): the products stream
// through them, and on 4 kB pages every 4 kB costs a page walk and every fresh 4 kB a fault.
// Only whole 2 MB-aligned stretches inside a buffer can be backed so; where the system says
// no, the buffer stays on small pages and works the same.
#include <cstddef>
#include <vector>

namespace platform::ml {

// For memory not touched yet: its pages come in 2 MB at a time as they are first written.
void adviseLargePages(const void* data, std::size_t bytes);

// Brings in the pages of memory not touched yet, a share of them on each of `threads`
// threads: a fresh page costs a fault and the kernel's clearing of it, slow on some virtual
// machines, and the faults of separate pages run side by side.
void bringInPages(void* data, std::size_t bytes, int threads);

// A zeroed vector of `count` elements whose pages come in large, brought in over `threads`
// threads before it is zeroed.
template <typename T>
std::vector<T> largeVector(std::size_t count, int threads = 1) {
    std::vector<T> v;
    v.reserve(count);
    adviseLargePages(v.data(), count * sizeof(T));
    if (threads > 1) bringInPages(v.data(), count * sizeof(T), threads);
    v.resize(count);
    return v;
}

}  // namespace platform::ml
