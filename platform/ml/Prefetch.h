#pragma once
// Cache-line fetches for loops that also build where there are no x86 intrinsics (there they
// do nothing).
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::ml::kernels {

// Asks for the cache line at p, into the level-1 cache.
inline void fetchLine(const void* p) {
#if defined(__x86_64__)
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
    (void)p;
#endif
}

// Asks for the cache line at p, into the level-2 cache.
inline void fetchIntoLevel2(const void* p) {
#if defined(__x86_64__)
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T1);
#else
    (void)p;
#endif
}

}  // namespace platform::ml::kernels
