#pragma once
// The numeric building blocks of the Whisper network. Matrix products go through OpenBLAS
// (single-threaded calls, split over threads by us); the decoder's matrix-vector products
// read binary16 weights directly.
#include <cstddef>
#include <cstdint>

namespace platform::ml::kernels {

struct PackedBuffer;
enum class MatrixKernel;

// y[M,N] = x[M,K] · W[N,K]ᵀ (+ bias[N]); rows of x and y are contiguous.
void linear(const float* x, int m, int k, const float* w, const float* bias, int n, float* y, int threads);
// What a product applies to its results after the bias.
enum class Activation { none, gelu };
// The same, with W packed for the threads into `room` (grown as needed) instead of a buffer of
// the calling thread's: an owner that keeps the room pays for its fresh memory once, whichever
// thread calls. With Activation::gelu each block of results goes through gelu while it is in
// cache (the bits gelu gives the whole output afterwards).
void linear(const float* x, int m, int k, const float* w, const float* bias, int n, float* y, int threads, PackedBuffer& room,
            Activation activation = Activation::none);
// Weights W[N,K] as packTransposed lays them out for the kernel `layout`, or as they lie
// (row-major) where `layout` is MatrixKernel::blas.
struct PackedWeights {
    const float* data = nullptr;
    MatrixKernel layout;
};
// The same product against weights laid out beforehand: none of the packing a product
// otherwise does each time. Weights laid out for another kernel than the one in use are
// first put back as they lay. The bits of the product against the plain weights.
void linear(const float* x, int m, int k, const PackedWeights& w, const float* bias, int n, float* y, int threads, PackedBuffer& room,
            Activation activation = Activation::none);
// Bᵀ = [N,K] packed for `kernel` into `packed` (packedTransposedSize floats), over `threads`
// threads: a few strips a piece, each piece taken by whichever thread is free.
void packTransposedOver(MatrixKernel kernel, const float* b, int ldb, int n, int k, float* packed, int threads);
// y[N] = W[N,K] · x[K] (+ bias[N]) with binary16 weights.
void linearHalf(const float* x, int k, const std::uint16_t* w, const float* bias, int n, float* y, int threads);
// The same product for several vectors at once: ys[b] = W · xs[b] (+ bias). Each block of
// weight rows is read from memory once and applied to every vector while it is in cache;
// each result equals what linearHalf gives for that vector alone.
void linearHalfBatch(const float* const* xs, int count, int k, const std::uint16_t* w, const float* bias, int n,
                     float* const* ys, int threads);
// y[M,N] = x[M,K] · W[N,K]ᵀ (+ bias[N]) with binary16 weights: the matrix-matrix form of
// linearHalf for a block of rows (a prompt). Split over threads by columns; with
// Activation::gelu each block of columns goes through gelu while it is in cache.
void linearHalfBlock(const float* x, int m, int k, const std::uint16_t* w, const float* bias, int n, float* y, int threads,
                     Activation activation = Activation::none);
// y[N] = W · x on the calling thread, for N rows of binary16 weights that lie `stride`
// weights apart (K ≤ stride). Each row comes out as linearHalf gives it.
void linearHalfStrided(const float* x, int k, const std::uint16_t* w, std::size_t stride, int n, float* y);
// y[j] += Σ_i x[i] · W[i][j] for j < width, over `count` rows of binary16 weights that lie
// `stride` weights apart (the product with Wᵀ), each y[j] summed over i in order.
void accumulateHalfRows(const float* x, int count, const std::uint16_t* w, std::size_t stride, int width, float* y);
// Dot product of a float vector with a binary16 vector.
float dotHalf(const float* x, const std::uint16_t* w, int n);

// In place, per row of width n: (x - mean) / sqrt(var + eps) * gamma + beta.
void layerNorm(float* x, int rows, int n, const float* gamma, const float* beta, float eps = 1e-5f);
void layerNormRow(const float* x, float* y, int n, const float* gamma, const float* beta, float eps = 1e-5f);
// y[i] += x[i] for i < n.
void addVector(float* y, const float* x, std::size_t n);
// In place: 0.5 x (1 + erf(x / sqrt 2)).
void gelu(float* x, std::size_t n);
// In place softmax of one row.
void softmax(float* x, int n);
// Σ exp(x[i] - shift) in float32, x left as it is. With vector instructions each
// exponential is within a few units in the last place; terms at or below shift - 87 count
// as (nearly) zero.
float sumOfExponentials(const float* x, std::size_t n, float shift);

// Sets the BLAS library to single-threaded calls (once per process).
void configureBlas();

}  // namespace platform::ml::kernels
