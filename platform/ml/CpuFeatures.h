#pragma once
// Which vector instruction sets the kernels may use: those the processor has, unless a
// test turns them off to run the portable paths.
namespace platform::ml::cpu {

bool hasF16c();        // AVX and the half-precision conversions
bool hasAvx2Fma();     // AVX2, FMA and the half-precision conversions
bool hasAvx512();      // AVX-512F on top of the above

// Off: every kernel takes its portable path (for tests).
void setVectorPathsEnabled(bool enabled);
// Off: kernels with an AVX2 path take it in place of the AVX-512 one (for tests).
void setAvx512Enabled(bool enabled);

}  // namespace platform::ml::cpu
