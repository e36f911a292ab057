#pragma once
// Single-precision matrix products of our own, blocked and packed for the cache with a
// register-tiled inner kernel for each vector instruction set, chosen when the product
// runs from what the processor has (AVX-512, else AVX2 with FMA). Where neither is
// present the product goes to OpenBLAS. The network's speed therefore does not hang on
// whether the installed OpenBLAS recognises the processor.
#include <cstddef>
#include <cstdint>
#include <new>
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
// "avx512 (14x32 tiles)", "avx2 (6x16 tiles)" or "OpenBLAS <core>": for logs and benchmarks.
std::string matrixKernelDescription();
// B given as Bᵀ = [N,K] packed once for many products (split over threads by row blocks of
// A, each of which would otherwise pack all of B again). Strips are NR columns wide for the
// kernel; packTransposed writes strips [strip0, strip1) so threads can share the work.
std::size_t packedTransposedSize(MatrixKernel kernel, int n, int k);  // floats; 0 for blas
int packedStripCount(MatrixKernel kernel, int n);
int packedStripWidth(MatrixKernel kernel);  // columns a strip; 0 for blas
void packTransposed(MatrixKernel kernel, const float* b, int ldb, int n, int k, int strip0, int strip1, float* packed);
// The same, from `rows`, which holds Bᵀ's rows from strip0's first (row strip0 · strip width)
// on: for weights packed a few strips at a time as they are read.
void packTransposedFrom(MatrixKernel kernel, const float* rows, int ldb, int n, int k, int strip0, int strip1, float* packed);
// Bᵀ = [N,K] as it was before packTransposed packed it for `kernel` (the same floats).
void unpackTransposed(MatrixKernel kernel, const float* packed, int n, int k, float* b, int ldb);
// Bᵀ = [N,K] held as binary16, packed the same way: products against it give the bits of
// matrixProductHalf.
void packTransposedHalf(MatrixKernel kernel, const std::uint16_t* b, int ldb, int n, int k, int strip0, int strip1,
                        float* packed);
// The rows of A the kernel takes at a time (0 for blas): products over a multiple of it
// waste no rows.
int rowPanelHeight(MatrixKernel kernel);
// B = [K,N] as it lies (row-major, leading dimension ldb) packed the same way: the size is
// packedTransposedSize(kernel, n, k).
void packPlain(MatrixKernel kernel, const float* b, int ldb, int k, int n, int strip0, int strip1, float* packed);
// C[M,N] = A · Bᵀ with Bᵀ = [N,K] binary16, A read where it lies instead of packed: for the
// runs of columns the threads of one product take, each of which would otherwise pack all of
// A for itself. The bits of matrixProductHalf. False (nothing done) when `kernel` is not the
// one in use.
bool matrixProductHalfInPlace(MatrixKernel kernel, int m, int n, int k, const float* a, int lda, const std::uint16_t* b, int ldb,
                              float* c, int ldc);
// A buffer for packed operands, 64-byte aligned as the kernels load them, kept and grown
// as needed by its owner (typically a thread_local of the calling thread).
struct PackedBuffer {
    float* data = nullptr;
    std::size_t capacity = 0;
    PackedBuffer() = default;
    PackedBuffer(const PackedBuffer&) = delete;
    PackedBuffer& operator=(const PackedBuffer&) = delete;
    ~PackedBuffer() { ::operator delete[](data, std::align_val_t(64)); }
    float* reserve(std::size_t floats) {
        if (floats > capacity) {
            ::operator delete[](data, std::align_val_t(64));
            data = static_cast<float*>(::operator new[](floats * sizeof(float), std::align_val_t(64)));
            capacity = floats;
        }
        return data;
    }
};
// C[M,N] = alpha · A · B from a packed B; false (nothing done) when `kernel` is not the one in
// use. Gives the bits matrixProduct gives for the same operands.
bool matrixProductPacked(MatrixKernel kernel, int m, int n, int k, const float* a, int lda, const float* packed, float* c,
                         int ldc, float alpha = 1.0f);
// The same (alpha 1) with A read where it lies instead of packed: for a few rows against few
// columns (attention's weights against a head's values), where packing A would cost about
// as much as the product. The bits of matrixProductPacked.
bool matrixProductPackedInPlace(MatrixKernel kernel, int m, int n, int k, const float* a, int lda, const float* packed, float* c,
                                int ldc);

// The core OpenBLAS chose for this processor (e.g. "Haswell", "SkylakeX", "Prescott").
std::string blasCoreName();

}  // namespace platform::ml::kernels
