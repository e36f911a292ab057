#pragma once
// Single-precision matrix products of our own, blocked and packed for the cache with a
// register-tiled inner kernel for each vector instruction set, chosen when the product
// runs from what the processor has (AVX-512, else AVX2 with FMA). Where neither is
// present the product goes to OpenBLAS. The network's speed therefore does not hang on
// whether the installed OpenBLAS recognises the processor.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::ml::kernels {

// C[M,N] = alpha · A[M,K] · B, with B either [K,N] (transposedB false) or given as
// Bᵀ = [N,K] (transposedB true). Row-major with leading dimensions lda, ldb, ldc; C is
// overwritten. Runs on the calling thread.
void matrixProduct(bool transposedB, int m, int n, int k, float alpha, const float* a, int lda, const float* b, int ldb,
                   float* c, int ldc);

// C[M,N] = A[M,K] · Bᵀ with Bᵀ = [N,K] held as binary16 (converted as it is packed).
void matrixProductHalf(int m, int n, int k, const float* a, int lda, const std::uint16_t* b, int ldb, float* c, int ldc);

enum class MatrixKernel { avx512, avx2, blas };
// The inner kernel matrixProduct uses on this processor now.
MatrixKernel matrixKernel();
// "avx512 (16x32 tiles)", "avx2 (6x16 tiles)" or "OpenBLAS <core>": for logs and benchmarks.
std::string matrixKernelDescription();
// B given as Bᵀ = [N,K] packed once for many products (split over threads by row blocks of
// A, each of which would otherwise pack all of B again). Strips are NR columns wide for the
// kernel; packTransposed writes strips [strip0, strip1) so threads can share the work.
std::size_t packedTransposedSize(MatrixKernel kernel, int n, int k);  // floats; 0 for blas
int packedStripCount(MatrixKernel kernel, int n);
void packTransposed(MatrixKernel kernel, const float* b, int ldb, int n, int k, int strip0, int strip1, float* packed);
// C[M,N] = A · B from a packed B; false (nothing done) when `kernel` is not the one in use.
bool matrixProductPacked(MatrixKernel kernel, int m, int n, int k, const float* a, int lda, const float* packed, float* c,
                         int ldc);

// The core OpenBLAS chose for this processor (e.g. "Haswell", "SkylakeX", "Prescott").
std::string blasCoreName();

}  // namespace platform::ml::kernels
