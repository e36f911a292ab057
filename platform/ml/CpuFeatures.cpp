#include "platform/ml/CpuFeatures.h"

#include <atomic>

namespace platform::ml::cpu {

namespace {
std::atomic<bool> enabled{true};
std::atomic<bool> avx512Enabled{true};

bool supports(bool avx2, bool avx512) {
#if defined(__x86_64__)
    static const bool f16c = __builtin_cpu_supports("avx") && __builtin_cpu_supports("f16c");
    static const bool a2 = f16c && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    static const bool a512 = a2 && __builtin_cpu_supports("avx512f");
    if (!enabled.load(std::memory_order_relaxed)) return false;
    if (avx512 && !avx512Enabled.load(std::memory_order_relaxed)) return false;
    return avx512 ? a512 : (avx2 ? a2 : f16c);
#else
    (void)avx2;
    (void)avx512;
    return false;
#endif
}
}  // namespace

bool hasF16c() { return supports(false, false); }
bool hasAvx2Fma() { return supports(true, false); }
bool hasAvx512() { return supports(true, true); }
void setVectorPathsEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }
void setAvx512Enabled(bool on) { avx512Enabled.store(on, std::memory_order_relaxed); }

}  // namespace platform::ml::cpu
