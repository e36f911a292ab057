/*
 * Decides which vector paths the kernels may take from two sources: the processor's instruction
 * sets, probed once and cached, and two atomic switches that the environment variable sets at
 * first use and that setKernelPath and the setters change later. Every query goes through
 * supports, which lets a path through only where both the hardware and the switches allow it, so a
 * switch can narrow the path but never widen it past the processor.
 */
#include "platform/ml/CpuFeatures.h"

#include <atomic>
#include <cstdlib>

namespace platform::ml::cpu {

namespace {

struct Limits {
    std::atomic<bool> vectors{true};
    std::atomic<bool> avx512{true};
};

// The switches, set once from ZEDUV_ML_KERNELS when first read.
Limits& limits() {
    static Limits* const made = [] {
        auto* l = new Limits;  // lives for the process: kernels may run during static teardown
        // An unknown name leaves both switches on, which is the widest path. A known name the
        // processor lacks is narrowed later, in supports: "avx512" on an AVX2-only processor gives
        // avx2.
        if (const char* name = std::getenv("ZEDUV_ML_KERNELS")) {
            if (const auto path = kernelPathNamed(name)) {
                l->vectors.store(*path != KernelPath::portable, std::memory_order_relaxed);
                l->avx512.store(*path == KernelPath::avx512, std::memory_order_relaxed);
            }
        }
        return l;
    }();
    return *made;
}

struct Hardware {
    bool f16c = false, avx2 = false, avx512 = false;
};

const Hardware& hardware() {
    static const Hardware h = [] {
        Hardware found;
#if defined(__x86_64__)
        // Each flag needs the one before it, so the three nest: a processor with AVX2 but no F16C
        // reports neither. Off x86-64 all three stay false, so every query falls to portable.
        found.f16c = __builtin_cpu_supports("avx") && __builtin_cpu_supports("f16c");
        found.avx2 = found.f16c && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        found.avx512 = found.avx2 && __builtin_cpu_supports("avx512f");
#endif
        return found;
    }();
    return h;
}

bool supports(bool avx2, bool avx512) {
    const Hardware& h = hardware();
    const Limits& l = limits();
    if (!l.vectors.load(std::memory_order_relaxed)) return false;
    if (avx512) return h.avx512 && l.avx512.load(std::memory_order_relaxed);
    return avx2 ? h.avx2 : h.f16c;
}

}  // namespace

bool hasF16c() { return supports(false, false); }
bool hasAvx2Fma() { return supports(true, false); }
bool hasAvx512() { return supports(true, true); }

KernelPath widestPath() {
    const Hardware& h = hardware();
    // Reads the hardware alone, ignoring the switches, whatever a test has set.
    return h.avx512 ? KernelPath::avx512 : h.avx2 ? KernelPath::avx2 : KernelPath::portable;
}

KernelPath kernelPath() {
    if (hasAvx512()) return KernelPath::avx512;
    if (hasAvx2Fma()) return KernelPath::avx2;
    return KernelPath::portable;
}

KernelPath setKernelPath(KernelPath path) {
    Limits& l = limits();
    l.vectors.store(path != KernelPath::portable, std::memory_order_relaxed);
    l.avx512.store(path == KernelPath::avx512, std::memory_order_relaxed);
    return kernelPath();
}

std::string_view kernelPathName(KernelPath path) {
    switch (path) {
    case KernelPath::avx512:
        return "avx512";
    case KernelPath::avx2:
        return "avx2";
    case KernelPath::portable:
        // This case breaks instead of returning, so any value outside the enumerators also gets
        // the name portable.
        break;
    }
    return "portable";
}

std::optional<KernelPath> kernelPathNamed(std::string_view name) {
    for (KernelPath p : {KernelPath::avx512, KernelPath::avx2, KernelPath::portable})
        if (kernelPathName(p) == name) return p;
    return std::nullopt;
}

void setVectorPathsEnabled(bool on) { limits().vectors.store(on, std::memory_order_relaxed); }
void setAvx512Enabled(bool on) { limits().avx512.store(on, std::memory_order_relaxed); }

}  // namespace platform::ml::cpu
