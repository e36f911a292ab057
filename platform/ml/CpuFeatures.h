#pragma once
// Which vector instruction sets the kernels may use: those the processor has, unless a
// benchmark or a test narrows them to compare or check the narrower paths.
#include <optional>
#include <string_view>

namespace platform::ml::cpu {

bool hasF16c();        // AVX and the half-precision conversions
bool hasAvx2Fma();     // AVX2, FMA and the half-precision conversions
bool hasAvx512();      // AVX-512F on top of the above

// The kernels' paths, widest first. Portable is plain C++ that any processor runs (the
// compiler vectorises its loops for the baseline instruction set).
enum class KernelPath { avx512, avx2, portable };

// The widest path this processor has.
KernelPath widestPath();
// The path the kernels take now: the widest the processor has, or a narrower one chosen by
// setKernelPath or, at the start of the process, by ZEDUV_ML_KERNELS ("avx512", "avx2" or
// "portable"; a path the processor lacks falls back to the next narrower one).
KernelPath kernelPath();
// Narrows (or widens again) the kernels' path, for benchmarks and tests; the processor's own
// limit still applies. Gives the path that is in force afterwards.
KernelPath setKernelPath(KernelPath path);
// "avx512", "avx2", "portable" and back.
std::string_view kernelPathName(KernelPath path);
std::optional<KernelPath> kernelPathNamed(std::string_view name);

// Off: every kernel takes its portable path (for tests).
void setVectorPathsEnabled(bool enabled);
// Off: kernels with an AVX2 path take it in place of the AVX-512 one (for tests).
void setAvx512Enabled(bool enabled);

}  // namespace platform::ml::cpu
