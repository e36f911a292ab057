#include "platform/ml/Kernels.h"

#include "platform/ml/ComputePool.h"
#include "platform/ml/CpuFeatures.h"
#include "platform/ml/Float16.h"
#include "platform/ml/MatrixProduct.h"
#include "platform/ml/Prefetch.h"
#include "platform/ml/Transpose16.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::ml::kernels {

void configureBlas() {
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

void packTransposedOver(MatrixKernel kernel, const float* b, int ldb, int n, int k, float* packed, int threads) {
    const int strips = packedStripCount(kernel, n);
    const int stripsPerPiece = 4;
    parallelFor(static_cast<std::size_t>((strips + stripsPerPiece - 1) / stripsPerPiece), threads, [&](std::size_t c) {
        const int s0 = static_cast<int>(c) * stripsPerPiece;
        packTransposed(kernel, b, ldb, n, k, s0, std::min(strips, s0 + stripsPerPiece), packed);
    });
}

void linear(const float* x, int m, int k, const float* w, const float* bias, int n, float* y, int threads) {
    thread_local PackedBuffer buffer;  // the caller's; the lambdas in linear get its address
    linear(x, m, k, w, bias, n, y, threads, buffer);
}

namespace {

// Bias and activation go over each block of results right after its product, while it is
// still in cache, rather than in passes of their own over the whole output.
void finishRows(float* y, int n, const float* bias, Activation activation, int r0, int r1, int c0, int c1) {
    for (int r = r0; r < r1; ++r) {
        float* row = y + static_cast<std::size_t>(r) * n;
        if (bias) addVector(row + c0, bias + c0, static_cast<std::size_t>(c1 - c0));
        if (activation == Activation::gelu) gelu(row + c0, static_cast<std::size_t>(c1 - c0));
    }
}

// y = x · Wᵀ against W packed for `kernel`, the kernel in use, split by rows. The rows go out
// in small pieces, each taken by whichever thread is free: on cores shared with other
// programs, a thread the system pauses in the middle of a piece holds the others up for that
// piece only (with two large pieces a thread, a paused one kept the rest of the team waiting
// for milliseconds, dozens of times per window). How the rows are split changes no result.
void linearOverRows(MatrixKernel kernel, const float* x, int m, int k, const float* packed, const float* bias, int n, float* y,
                    int threads, Activation activation) {
    const int rows = (threads == 1 ? 4 : 2) * rowPanelHeight(kernel);
    const int chunks = (m + rows - 1) / rows;
    parallelFor(static_cast<std::size_t>(chunks), threads, [&](std::size_t c) {
        const int r0 = static_cast<int>(c) * rows;
        const int r1 = std::min(m, r0 + rows);
        if (r0 >= r1) return;
        matrixProductPacked(kernel, r1 - r0, n, k, x + static_cast<std::size_t>(r0) * k, k, packed, y + static_cast<std::size_t>(r0) * n,
                            n);
        finishRows(y, n, bias, activation, r0, r1, 0, n);
    });
}

}  // namespace

void linear(const float* x, int m, int k, const PackedWeights& w, const float* bias, int n, float* y, int threads, PackedBuffer& room,
            Activation activation) {
    const MatrixKernel kernel = matrixKernel();
    if (w.layout == kernel && kernel != MatrixKernel::blas) {
        linearOverRows(kernel, x, m, k, w.data, bias, n, y, std::max(1, threads), activation);
        return;
    }
    if (w.layout == MatrixKernel::blas) {
        linear(x, m, k, w.data, bias, n, y, threads, room, activation);
        return;
    }
    // Packed for another kernel than the one in use now (a path chosen after the load): the
    // weights are laid out as they came first, the same floats.
    thread_local PackedBuffer rowMajor;
    float* const plain = rowMajor.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(k));
    unpackTransposed(w.layout, w.data, n, k, plain, k);
    linear(x, m, k, plain, bias, n, y, threads, room, activation);
}

void linear(const float* x, int m, int k, const float* w, const float* bias, int n, float* y, int threads, PackedBuffer& room,
            Activation activation) {
    configureBlas();
    threads = std::max(1, threads);
    auto finish = [&](int r0, int r1, int c0, int c1) { finishRows(y, n, bias, activation, r0, r1, c0, c1); };
    const MatrixKernel kernel = matrixKernel();
    const std::size_t packedSize = packedTransposedSize(kernel, n, k);
    if (packedSize > 0 && m >= 32 * threads) {  // split the rows
        // B is packed once, by all threads, rather than once per row block.
        float* const packed = room.reserve(packedSize);
        packTransposedOver(kernel, w, k, n, k, packed, threads);
        linearOverRows(kernel, x, m, k, packed, bias, n, y, threads, activation);
        return;
    }
    if (threads == 1) {
        matrixProduct(true, m, n, k, 1.0f, x, k, w, k, y, n);
        finish(0, m, 0, n);
        return;
    }
    if (m >= 32 * threads) {  // split the rows
        const int chunks = threads * 2;
        const int rows = (m + chunks - 1) / chunks;
        parallelFor(static_cast<std::size_t>(chunks), threads, [&](std::size_t c) {
            const int r0 = static_cast<int>(c) * rows;
            const int r1 = std::min(m, r0 + rows);
            if (r0 >= r1) return;
            matrixProduct(true, r1 - r0, n, k, 1.0f, x + static_cast<std::size_t>(r0) * k, k, w, k,
                          y + static_cast<std::size_t>(r0) * n, n);
            finish(r0, r1, 0, n);
        });
        return;
    }
    const int chunks = threads * 2;  // split the columns
    const int cols = std::max(16, (n + chunks - 1) / chunks);
    const int used = (n + cols - 1) / cols;
    parallelFor(static_cast<std::size_t>(used), threads, [&](std::size_t c) {
        const int c0 = static_cast<int>(c) * cols;
        const int c1 = std::min(n, c0 + cols);
        if (c0 >= c1) return;
        matrixProduct(true, m, c1 - c0, k, 1.0f, x, k, w + static_cast<std::size_t>(c0) * k, k, y + c0, n);
        finish(0, m, c0, c1);
    });
}

namespace {

// The portable products: weights widened a block at a time by the bulk conversion, then
// summed in eight lanes, a loop the compiler turns into vector code for any processor.
constexpr int portableBlock = 256;

float dotHalfPortable(const float* x, const std::uint16_t* w, int n) {
    float lanes[8] = {};
    float wide[portableBlock];
    for (int i0 = 0; i0 < n; i0 += portableBlock) {
        const int length = std::min(portableBlock, n - i0);
        convertHalfToFloatPortable(w + i0, wide, static_cast<std::size_t>(length));
        const float* xs = x + i0;
        int i = 0;
        for (; i + 8 <= length; i += 8)
            for (int l = 0; l < 8; ++l) lanes[l] += xs[i + l] * wide[i + l];
        for (; i < length; ++i) lanes[i % 8] += xs[i] * wide[i];
    }
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// y[j] += Σ_i x[i] · W[i][j], a block of columns at a time, each row's block widened once.
void accumulateHalfRowsPortable(const float* x, int count, const std::uint16_t* w, std::size_t stride, int width, float* y) {
    float wide[portableBlock];
    for (int c0 = 0; c0 < width; c0 += portableBlock) {
        const int length = std::min(portableBlock, width - c0);
        float* ys = y + c0;
        for (int i = 0; i < count; ++i) {
            convertHalfToFloatPortable(w + static_cast<std::size_t>(i) * stride + c0, wide, static_cast<std::size_t>(length));
            const float xi = x[i];
            for (int j = 0; j < length; ++j) ys[j] += xi * wide[j];
        }
    }
}

// How far ahead of their use the kernels for rows that lie apart and for short rows fetch
// weights: a stream from memory needs about 8 kB in flight to run at the core's full read
// rate.
constexpr std::size_t fetchAhead = 8192;  // bytes

#if defined(__x86_64__)
bool hasAvx2F16c() { return cpu::hasAvx2Fma(); }

__attribute__((target("avx2,fma,f16c"))) inline float hsum(__m256 v) {
    __m128 lo = _mm256_castps256_ps128(v);
    __m128 hi = _mm256_extractf128_ps(v, 1);
    lo = _mm_add_ps(lo, hi);
    lo = _mm_add_ps(lo, _mm_movehl_ps(lo, lo));
    lo = _mm_add_ss(lo, _mm_movehdup_ps(lo));
    return _mm_cvtss_f32(lo);
}

__attribute__((target("avx2,fma,f16c"))) float dotHalfAvx2(const float* x, const std::uint16_t* w, int n) {
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x + i), _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i))), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + 8),
                             _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i + 8))), a1);
    }
    float s = hsum(_mm256_add_ps(a0, a1));
    for (; i < n; ++i) s += x[i] * halfBitsToFloat(w[i]);
    return s;
}

// Four rows at once: each load of x serves four weight rows (one vector, xs[0] into outs[0]).
__attribute__((target("avx2,fma,f16c"))) void dot4HalfAvx2(const float* const* xs, int k, const std::uint16_t* const* rows,
                                                            float* const* outs) {
    const float* x = xs[0];
    float* out = outs[0];
    const std::uint16_t* w0 = rows[0];
    const std::uint16_t* w1 = rows[1];
    const std::uint16_t* w2 = rows[2];
    const std::uint16_t* w3 = rows[3];
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= k; i += 8) {
        const __m256 xv = _mm256_loadu_ps(x + i);
        a0 = _mm256_fmadd_ps(xv, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w0 + i))), a0);
        a1 = _mm256_fmadd_ps(xv, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w1 + i))), a1);
        a2 = _mm256_fmadd_ps(xv, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w2 + i))), a2);
        a3 = _mm256_fmadd_ps(xv, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w3 + i))), a3);
    }
    out[0] = hsum(a0);
    out[1] = hsum(a1);
    out[2] = hsum(a2);
    out[3] = hsum(a3);
    for (; i < k; ++i) {
        out[0] += x[i] * halfBitsToFloat(w0[i]);
        out[1] += x[i] * halfBitsToFloat(w1[i]);
        out[2] += x[i] * halfBitsToFloat(w2[i]);
        out[3] += x[i] * halfBitsToFloat(w3[i]);
    }
}

bool hasAvx512() { return cpu::hasAvx512(); }

// One round of 32 weights of four rows at `at`, for V vectors: each weight is converted once
// and goes into every vector's sums, each vector's sums formed as for it alone.
template <int V>
__attribute__((target("avx512f,avx2,fma,f16c"), always_inline)) inline void fourRowRound(const float* const* xs,
                                                                                        const std::uint16_t* const* ws,
                                                                                        int at, __m512 (*acc)[8]) {
    __m512 x[V][2];
    for (int v = 0; v < V; ++v) {
        x[v][0] = _mm512_loadu_ps(xs[v] + at);
        x[v][1] = _mm512_loadu_ps(xs[v] + at + 16);
    }
    for (int r = 0; r < 4; ++r) {
        // The masked forms: the plain ones leave an undefined operand that GCC warns about.
        const __m512 w0 = _mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ws[r] + at)));
        const __m512 w1 = _mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ws[r] + at + 16)));
        for (int v = 0; v < V; ++v) {
            acc[v][2 * r] = _mm512_fmadd_ps(x[v][0], w0, acc[v][2 * r]);
            acc[v][2 * r + 1] = _mm512_fmadd_ps(x[v][1], w1, acc[v][2 * r + 1]);
        }
    }
}

// The four rows' sums, each spread over two registers, side by side into out[0..3]: halves,
// then quarters of the registers folded together.
__attribute__((target("avx512f,avx2,fma,f16c"), always_inline)) inline void storeFourSums(const __m512* acc, float* out) {
    const __m512 r0 = _mm512_add_ps(acc[0], acc[1]), r1 = _mm512_add_ps(acc[2], acc[3]);
    const __m512 r2 = _mm512_add_ps(acc[4], acc[5]), r3 = _mm512_add_ps(acc[6], acc[7]);
    // (The masked forms of the shuffles again, all lanes kept.)
    constexpr __mmask16 all = 0xFFFF;
    const __m512 a01 = _mm512_add_ps(_mm512_maskz_shuffle_f32x4(all, r0, r1, 0x44), _mm512_maskz_shuffle_f32x4(all, r0, r1, 0xEE));
    const __m512 a23 = _mm512_add_ps(_mm512_maskz_shuffle_f32x4(all, r2, r3, 0x44), _mm512_maskz_shuffle_f32x4(all, r2, r3, 0xEE));
    // Blocks of four lanes: row 0, row 1, row 2, row 3.
    const __m512 q =
        _mm512_add_ps(_mm512_maskz_shuffle_f32x4(all, a01, a23, 0x88), _mm512_maskz_shuffle_f32x4(all, a01, a23, 0xDD));
    const __m512 h = _mm512_add_ps(q, _mm512_maskz_permute_ps(all, q, 0x4E));
    const __m512 sums = _mm512_add_ps(h, _mm512_maskz_permute_ps(all, h, 0xB1));
    const __m512i firstLanes = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 8, 4, 0);
    _mm_storeu_ps(out, _mm512_maskz_extractf32x4_ps(0xF, _mm512_maskz_permutexvar_ps(all, firstLanes, sums), 0));
}

// Four rows at once against V vectors, 32 weights of each row per round. The last partial
// round reads the rows' tails through a zero-padded copy, so every weight goes through the
// vector path.
template <int V>
__attribute__((target("avx512f,avx2,fma,f16c"), always_inline)) inline void dot4HalfRows(const float* const* xs, int k,
                                                                                        const std::uint16_t* const* rows,
                                                                                        float* const* outs) {
    __m512 acc[V][8];
    for (auto& set : acc)
        for (auto& a : set) a = _mm512_setzero_ps();
    int i = 0;
    for (; i + 32 <= k; i += 32) {
        fourRowRound<V>(xs, rows, i, acc);
    }
    if (i < k) {
        alignas(64) float xt[V][32] = {};
        alignas(64) std::uint16_t wt[4][32] = {};
        const std::size_t left = static_cast<std::size_t>(k - i);
        const float* tailX[V];
        for (int v = 0; v < V; ++v) {
            std::memcpy(xt[v], xs[v] + i, left * sizeof(float));
            tailX[v] = xt[v];
        }
        for (int r = 0; r < 4; ++r) std::memcpy(wt[r], rows[r] + i, left * sizeof(std::uint16_t));
        const std::uint16_t* tails[4] = {wt[0], wt[1], wt[2], wt[3]};
        fourRowRound<V>(tailX, tails, 0, acc);
    }
    for (int v = 0; v < V; ++v) storeFourSums(acc[v], outs[v]);
}

__attribute__((target("avx512f,avx2,fma,f16c"))) void dot4HalfAvx512(const float* const* xs, int k,
                                                                     const std::uint16_t* const* rows, float* const* outs) {
    dot4HalfRows<1>(xs, k, rows, outs);
}

// Two vectors through the same four rows: the weights are read and converted once.
__attribute__((target("avx512f,avx2,fma,f16c"))) void dot4HalfPairAvx512(const float* const* xs, int k,
                                                                         const std::uint16_t* const* rows, float* const* outs) {
    dot4HalfRows<2>(xs, k, rows, outs);
}
#endif

// A four-row kernel: four rows of weights against the vectors xs into outs[v][0..3].
using FourRows = void (*)(const float* const* xs, int k, const std::uint16_t* const* rows, float* const* outs);

// The last one to three rows of a run through a four-row kernel, the final row standing in
// for the missing ones: a row's value never depends on where a split of the rows put it.
template <int V, FourRows Four>
void lastRows(const float* const* xs, int k, const std::uint16_t* w, std::size_t stride, int r0, int r1, float* const* ys) {
    const std::uint16_t* rows[4];
    for (int j = 0; j < 4; ++j) rows[j] = w + static_cast<std::size_t>(std::min(r0 + j, r1 - 1)) * stride;
    float sums[V][4];
    float* outs[V];
    for (int v = 0; v < V; ++v) outs[v] = sums[v];
    Four(xs, k, rows, outs);
    for (int v = 0; v < V; ++v) std::copy_n(sums[v], r1 - r0, ys[v] + r0);
}

// Rows r0 to r1 that lie side by side, for V vectors at once. The run is read as four
// streams: a group of four takes one row from each quarter of the run, and each quarter is
// read in order from its start to its end, which the prefetchers follow at what the core
// gets from memory. Four neighbouring rows read side by side, 32 weights at a time, are
// four streams a row apart, which they follow at two thirds of that, fetches of ours ahead
// or not; one row at a time leaves the sums too few to keep the core busy once the weights
// are in cache.
template <int V, FourRows Four>
void fourQuarters(const float* const* xs, int k, const std::uint16_t* w, int r0, int r1, float* const* ys) {
    const std::size_t stride = static_cast<std::size_t>(k);
    const int quarter = (r1 - r0) / 4;
    for (int i = 0; i < quarter; ++i) {
        const std::uint16_t* rows[4];
        for (int j = 0; j < 4; ++j) rows[j] = w + static_cast<std::size_t>(r0 + i + j * quarter) * stride;
        float sums[V][4];
        float* outs[V];
        for (int v = 0; v < V; ++v) outs[v] = sums[v];
        Four(xs, k, rows, outs);
        for (int v = 0; v < V; ++v)
            for (int j = 0; j < 4; ++j) ys[v][r0 + i + j * quarter] = sums[v][j];
    }
    if (r0 + 4 * quarter < r1) lastRows<V, Four>(xs, k, w, stride, r0 + 4 * quarter, r1, ys);
}

// Rows that lie apart (a cache's row per channel, of which only the open slots are read) in
// groups of four neighbours, each row of the group ahead fetched from its start to its end.
template <int V, FourRows Four>
void fourRowsApart(const float* const* xs, int k, const std::uint16_t* w, std::size_t stride, int r0, int r1, float* const* ys) {
    const std::size_t group = 4 * stride * sizeof(std::uint16_t);
    const std::size_t ahead = std::max<std::size_t>(1, (fetchAhead + group - 1) / group) * group;
    const std::size_t rowBytes = static_cast<std::size_t>(k) * sizeof(std::uint16_t);
    int r = r0;
    for (; r + 4 <= r1; r += 4) {
        const std::uint16_t* rows[4];
        for (int j = 0; j < 4; ++j) rows[j] = w + static_cast<std::size_t>(r + j) * stride;
        for (int j = 0; j < 4; ++j) {
            const char* row = reinterpret_cast<const char*>(rows[j]) + ahead;
            for (std::size_t o = 0; o < rowBytes; o += 64) fetchLine(row + o);
            fetchLine(row + rowBytes - 1);
        }
        float* outs[V];
        for (int v = 0; v < V; ++v) outs[v] = ys[v] + r;
        Four(xs, k, rows, outs);
    }
    if (r < r1) lastRows<V, Four>(xs, k, w, stride, r, r1, ys);
}

template <int V, FourRows Four>
void fourRowGroups(const float* const* xs, int k, const std::uint16_t* w, std::size_t stride, int r0, int r1, float* const* ys) {
    if (stride == static_cast<std::size_t>(k))
        fourQuarters<V, Four>(xs, k, w, r0, r1, ys);
    else
        fourRowsApart<V, Four>(xs, k, w, stride, r0, r1, ys);
}

#if defined(__x86_64__)
// The loops over the groups compiled for the kernel's instructions, the kernel inline in
// them: a call per group of four rows took a tenth of the time with the weights in cache.
template <int V, FourRows Four>
__attribute__((target("avx512f,avx2,fma,f16c"), flatten)) void fourRowGroupsAvx512(const float* const* xs, int k,
                                                                                   const std::uint16_t* w, std::size_t stride,
                                                                                   int r0, int r1, float* const* ys) {
    fourRowGroups<V, Four>(xs, k, w, stride, r0, r1, ys);
}

template <int V, FourRows Four>
__attribute__((target("avx2,fma,f16c"), flatten)) void fourRowGroupsAvx2(const float* const* xs, int k, const std::uint16_t* w,
                                                                        std::size_t stride, int r0, int r1, float* const* ys) {
    fourRowGroups<V, Four>(xs, k, w, stride, r0, r1, ys);
}
#endif

// Short rows (a multiple of 16 weights, at most 128: an attention head's keys) sixteen at
// a time: each row's products are summed in a register of sixteen lanes, and the sixteen
// registers are turned around and added lane after lane, a few instructions per row where
// four-row groups spend most of their time folding their sums. The last rows go through the
// same kernel with the final row standing in for the missing ones, so a row's value never
// depends on where a split of the rows put it.
bool shortRows(int k) { return k % 16 == 0 && k <= 128; }

__attribute__((target("avx512f,avx2,fma,f16c"))) void sixteenShortRowsAvx512(const float* x, int k, const std::uint16_t* w,
                                                                            std::size_t stride, int r0, int r1, float* y) {
    // Each row fetches the row at least 16 rows and about fetchAhead bytes further on.
    const std::size_t aheadWeights = fetchAhead / sizeof(std::uint16_t);
    const std::size_t ahead = std::max<std::size_t>(16, (aheadWeights + stride - 1) / stride) * stride;
    for (int r = r0; r < r1; r += 16) {
        const int count = std::min(16, r1 - r);
        __m512 acc[16];
        for (int j = 0; j < 16; ++j) {
            const std::uint16_t* row = w + static_cast<std::size_t>(r + std::min(j, count - 1)) * stride;
            if (j < count) _mm_prefetch(reinterpret_cast<const char*>(row + ahead), _MM_HINT_T0);
            if (j < count && k > 32) _mm_prefetch(reinterpret_cast<const char*>(row + ahead + 32), _MM_HINT_T0);
            acc[j] = _mm512_setzero_ps();
            for (int c = 0; c < k; c += 16)
                acc[j] = _mm512_fmadd_ps(_mm512_loadu_ps(x + c),
                                         _mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c))),
                                         acc[j]);
        }
        transpose16(acc);
        __m512 sums = acc[0];
        for (int i = 1; i < 16; ++i) sums = _mm512_add_ps(sums, acc[i]);
        _mm512_mask_storeu_ps(y + r, static_cast<__mmask16>((1u << count) - 1u), sums);
    }
}

// Rows r0 to r1 of W, whose rows lie `stride` weights apart.
void gemvHalfRows(const float* x, int k, const std::uint16_t* w, std::size_t stride, const float* bias, int r0, int r1,
                  float* y) {
#if defined(__x86_64__)
    if (hasAvx512() && shortRows(k))
        sixteenShortRowsAvx512(x, k, w, stride, r0, r1, y);
    else if (hasAvx512())
        fourRowGroupsAvx512<1, dot4HalfAvx512>(&x, k, w, stride, r0, r1, &y);
    else if (hasAvx2F16c())
        fourRowGroupsAvx2<1, dot4HalfAvx2>(&x, k, w, stride, r0, r1, &y);
    else
#endif
        for (int r = r0; r < r1; ++r) y[r] = dotHalfPortable(x, w + static_cast<std::size_t>(r) * stride, k);
    if (bias) addVector(y + r0, bias + r0, static_cast<std::size_t>(r1 - r0));
}

// Whether the kernel has a two-vector form for rows of k weights (AVX-512, rows longer than
// short rows).
bool hasPairKernel(int k) {
#if defined(__x86_64__)
    return hasAvx512() && !shortRows(k);
#else
    (void)k;
    return false;
#endif
}

// Rows r0 to r1 for two vectors in one pass over the weights where the kernel has a
// two-vector form, each result as gemvHalfRows gives it; false, with nothing done, where it
// has not.
bool gemvHalfRowsPair(const float* const* xs, int k, const std::uint16_t* w, std::size_t stride, const float* bias, int r0,
                      int r1, float* const* ys) {
#if defined(__x86_64__)
    if (!hasPairKernel(k)) return false;
    fourRowGroupsAvx512<2, dot4HalfPairAvx512>(xs, k, w, stride, r0, r1, ys);
    if (bias)
        for (int v = 0; v < 2; ++v) addVector(ys[v] + r0, bias + r0, static_cast<std::size_t>(r1 - r0));
    return true;
#else
    (void)xs, (void)k, (void)w, (void)stride, (void)bias, (void)r0, (void)r1, (void)ys;
    return false;
#endif
}


#if defined(__x86_64__)
__attribute__((target("avx512f,avx2,fma,f16c"))) int accumulateHalfRowsAvx512(const float* x, int count, const std::uint16_t* w,
                                                                              std::size_t stride, int width, float* y) {
    int j = 0;
    for (; j + 64 <= width; j += 64) {
        __m512 acc[4];
        for (int c = 0; c < 4; ++c) acc[c] = _mm512_loadu_ps(y + j + 16 * c);
        for (int i = 0; i < count; ++i) {
            const __m512 xi = _mm512_set1_ps(x[i]);
            const std::uint16_t* row = w + static_cast<std::size_t>(i) * stride + j;
            for (int c = 0; c < 4; ++c)
                acc[c] = _mm512_fmadd_ps(
                    xi, _mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * c))), acc[c]);
        }
        for (int c = 0; c < 4; ++c) _mm512_storeu_ps(y + j + 16 * c, acc[c]);
    }
    for (; j + 16 <= width; j += 16) {
        __m512 acc = _mm512_loadu_ps(y + j);
        for (int i = 0; i < count; ++i)
            acc = _mm512_fmadd_ps(_mm512_set1_ps(x[i]),
                                  _mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                                                    w + static_cast<std::size_t>(i) * stride + j))),
                                  acc);
        _mm512_storeu_ps(y + j, acc);
    }
    if (j < width) {  // the last columns: each row's tail through a zero-padded copy
        const int left = width - j;
        const __mmask16 lanes = static_cast<__mmask16>((1u << left) - 1u);
        __m512 acc = _mm512_maskz_loadu_ps(lanes, y + j);
        alignas(32) std::uint16_t tail[16] = {};
        for (int i = 0; i < count; ++i) {
            std::memcpy(tail, w + static_cast<std::size_t>(i) * stride + j, static_cast<std::size_t>(left) * sizeof(std::uint16_t));
            acc = _mm512_fmadd_ps(_mm512_set1_ps(x[i]), _mm512_maskz_cvtph_ps(0xFFFF, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail))),
                                  acc);
        }
        _mm512_mask_storeu_ps(y + j, lanes, acc);
        j = width;
    }
    return j;
}

__attribute__((target("avx2,fma,f16c"))) int accumulateHalfRowsAvx2(const float* x, int count, const std::uint16_t* w,
                                                                    std::size_t stride, int width, float* y) {
    int j = 0;
    for (; j + 32 <= width; j += 32) {
        __m256 acc[4];
        for (int c = 0; c < 4; ++c) acc[c] = _mm256_loadu_ps(y + j + 8 * c);
        for (int i = 0; i < count; ++i) {
            const __m256 xi = _mm256_set1_ps(x[i]);
            const std::uint16_t* row = w + static_cast<std::size_t>(i) * stride + j;
            for (int c = 0; c < 4; ++c)
                acc[c] = _mm256_fmadd_ps(xi, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * c))), acc[c]);
        }
        for (int c = 0; c < 4; ++c) _mm256_storeu_ps(y + j + 8 * c, acc[c]);
    }
    for (; j + 8 <= width; j += 8) {
        __m256 acc = _mm256_loadu_ps(y + j);
        for (int i = 0; i < count; ++i)
            acc = _mm256_fmadd_ps(_mm256_set1_ps(x[i]),
                                  _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + static_cast<std::size_t>(i) * stride + j))),
                                  acc);
        _mm256_storeu_ps(y + j, acc);
    }
    return j;
}
#endif
}  // namespace

float dotHalf(const float* x, const std::uint16_t* w, int n) {
#if defined(__x86_64__)
    if (hasAvx2F16c()) return dotHalfAvx2(x, w, n);
#endif
    return dotHalfPortable(x, w, n);
}

void linearHalfStrided(const float* x, int k, const std::uint16_t* w, std::size_t stride, int n, float* y) {
    gemvHalfRows(x, k, w, stride, nullptr, 0, n, y);
}

void accumulateHalfRows(const float* x, int count, const std::uint16_t* w, std::size_t stride, int width, float* y) {
    int j = 0;
#if defined(__x86_64__)
    if (hasAvx512())
        j = accumulateHalfRowsAvx512(x, count, w, stride, width, y);
    else if (hasAvx2F16c())
        j = accumulateHalfRowsAvx2(x, count, w, stride, width, y);
#endif
    if (j > 0) {  // the vector path's last columns, fused as its sums are
        for (; j < width; ++j) {
            float s = y[j];
            for (int i = 0; i < count; ++i) s = std::fma(x[i], halfBitsToFloat(w[static_cast<std::size_t>(i) * stride + j]), s);
            y[j] = s;
        }
        return;
    }
    accumulateHalfRowsPortable(x, count, w, stride, width, y);
}

void linearHalf(const float* x, int k, const std::uint16_t* w, const float* bias, int n, float* y, int threads) {
    threads = std::max(1, threads);
    // Small products finish in a few microseconds: waking other threads would cost as much.
    const std::size_t work = static_cast<std::size_t>(n) * static_cast<std::size_t>(k);
    if (threads == 1 || work < (1u << 17)) {
        gemvHalfRows(x, k, w, static_cast<std::size_t>(k), bias, 0, n, y);
        return;
    }
    // Units of 16 rows, shared out: each thread reads long runs of its own share, in order,
    // and a slower core holds up nobody for longer than one unit.
    constexpr int unitRows = 16;
    parallelShares((n + unitRows - 1) / unitRows, threads, [&](int u0, int u1) {
        gemvHalfRows(x, k, w, static_cast<std::size_t>(k), bias, u0 * unitRows, std::min(n, u1 * unitRows), y);
    });
}

void linearHalfBatch(const float* const* xs, int count, int k, const std::uint16_t* w, const float* bias, int n,
                     float* const* ys, int threads) {
    if (count == 1) return linearHalf(xs[0], k, w, bias, n, ys[0], threads);
    threads = std::max(1, threads);
    // Blocks of about 64 kB of weights stay in the core's cache while every vector passes.
    // Each thread takes a few long runs of blocks, as linearHalf takes rows: a run is read
    // from memory in order, so the prefetchers keep ahead of it.
    const int rows = std::max(4, (32768 / std::max(1, k)) / 4 * 4);
    const std::size_t work = static_cast<std::size_t>(n) * static_cast<std::size_t>(k) * static_cast<std::size_t>(count);
    const int used = work < (1u << 17) ? 1 : threads;
    const int runs = used * 4;
    const int runRows = ((n + runs - 1) / runs + rows - 1) / rows * rows;
    // Two vectors the kernel takes in one pass read each weight once: their runs go whole to
    // the kernel, which reads a run as four streams of its own.
    const int blockRows = count == 2 && hasPairKernel(k) ? runRows : rows;
    parallelFor(static_cast<std::size_t>((n + runRows - 1) / runRows), used, [&](std::size_t c) {
        const int end = std::min(n, static_cast<int>(c + 1) * runRows);
        for (int r0 = static_cast<int>(c) * runRows; r0 < end; r0 += blockRows) {
            const int r1 = std::min(end, r0 + blockRows);
            int b = 0;  // two vectors per read of the weights where the kernel can
            while (b + 2 <= count && gemvHalfRowsPair(xs + b, k, w, static_cast<std::size_t>(k), bias, r0, r1, ys + b)) b += 2;
            for (; b < count; ++b) gemvHalfRows(xs[b], k, w, static_cast<std::size_t>(k), bias, r0, r1, ys[b]);
        }
    });
}

namespace {

constexpr int stripColumns = 32;

// Bias and activation for columns [c0, c1) of every row, while they are in cache.
void finishColumns(float* y, int m, int n, int c0, int c1, const float* bias, Activation activation) {
    for (int r = 0; r < m; ++r) {
        float* row = y + static_cast<std::size_t>(r) * n;
        if (bias) addVector(row + c0, bias + c0, static_cast<std::size_t>(c1 - c0));
        if (activation == Activation::gelu) gelu(row + c0, static_cast<std::size_t>(c1 - c0));
    }
}

}  // namespace

void linearHalfBlock(const float* x, int m, int k, const std::uint16_t* w, const float* bias, int n, float* y, int threads,
                     Activation activation) {
    if (m == 1) {
        linearHalf(x, k, w, bias, n, y, threads);
        if (activation == Activation::gelu) gelu(y, static_cast<std::size_t>(n));
        return;
    }
    threads = std::max(1, threads);
    const MatrixKernel kernel = matrixKernel();
    if (threads == 1) {
        matrixProductHalf(m, n, k, x, k, w, k, y, n);
        finishColumns(y, m, n, 0, n, bias, activation);
        return;
    }
    if (kernel == MatrixKernel::blas) {  // one block of columns per thread
        const int cols = (n + threads - 1) / threads;
        parallelFor(static_cast<std::size_t>((n + cols - 1) / cols), threads, [&](std::size_t c) {
            const int c0 = static_cast<int>(c) * cols, c1 = std::min(n, c0 + cols);
            matrixProductHalf(m, c1 - c0, k, x, k, w + static_cast<std::size_t>(c0) * k, k, y + c0, n);
            finishColumns(y, m, n, c0, c1, bias, activation);
        });
        return;
    }
    // The 32-column strips, shared out over the threads: a core that runs slower (another
    // program on it, a smaller core) holds up nobody. The rows are read where they lie:
    // packing them would be done by every thread.
    parallelShares((n + stripColumns - 1) / stripColumns, threads, [&](int s0, int s1) {
        const int c0 = s0 * stripColumns, c1 = std::min(n, s1 * stripColumns);
        matrixProductHalfInPlace(kernel, m, c1 - c0, k, x, k, w + static_cast<std::size_t>(c0) * k, k, y + c0, n);
        finishColumns(y, m, n, c0, c1, bias, activation);
    });
}

namespace {

#if defined(__x86_64__)
// GCC 12 reports the deliberately undefined pass-through operands inside its AVX-512
// reduction and mask intrinsics as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The row's mean, then the mean of the squared differences, each summed in 16 lanes; a
// partial last vector is read and written under a mask.
__attribute__((target("avx512f,avx2,fma,f16c"))) void layerNormRowAvx512(const float* x, float* y, int n, const float* gamma,
                                                                         const float* beta, float eps) {
    const int whole = n / 16 * 16;
    const __mmask16 tail = static_cast<__mmask16>((1u << (n - whole)) - 1u);
    __m512 s0 = _mm512_setzero_ps(), s1 = _mm512_setzero_ps();
    int i = 0;
    for (; i + 32 <= whole; i += 32) {
        s0 = _mm512_add_ps(s0, _mm512_loadu_ps(x + i));
        s1 = _mm512_add_ps(s1, _mm512_loadu_ps(x + i + 16));
    }
    if (i < whole) s0 = _mm512_add_ps(s0, _mm512_loadu_ps(x + i));
    s1 = _mm512_add_ps(s1, _mm512_maskz_loadu_ps(tail, x + whole));
    const float mean = _mm512_reduce_add_ps(_mm512_add_ps(s0, s1)) / static_cast<float>(n);
    const __m512 m = _mm512_set1_ps(mean);
    s0 = s1 = _mm512_setzero_ps();
    for (i = 0; i + 32 <= whole; i += 32) {
        const __m512 d0 = _mm512_sub_ps(_mm512_loadu_ps(x + i), m);
        const __m512 d1 = _mm512_sub_ps(_mm512_loadu_ps(x + i + 16), m);
        s0 = _mm512_fmadd_ps(d0, d0, s0);
        s1 = _mm512_fmadd_ps(d1, d1, s1);
    }
    if (i < whole) {
        const __m512 d = _mm512_sub_ps(_mm512_loadu_ps(x + i), m);
        s0 = _mm512_fmadd_ps(d, d, s0);
    }
    const __m512 dt = _mm512_maskz_sub_ps(tail, _mm512_maskz_loadu_ps(tail, x + whole), m);
    s1 = _mm512_fmadd_ps(dt, dt, s1);
    const float var = _mm512_reduce_add_ps(_mm512_add_ps(s0, s1)) / static_cast<float>(n);
    const __m512 inv = _mm512_set1_ps(1.0f / std::sqrt(var + eps));
    for (i = 0; i < whole; i += 16) {
        const __m512 d = _mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(x + i), m), inv);
        _mm512_storeu_ps(y + i, _mm512_fmadd_ps(d, _mm512_loadu_ps(gamma + i), _mm512_loadu_ps(beta + i)));
    }
    if (tail) {
        const __m512 d = _mm512_mul_ps(_mm512_sub_ps(_mm512_maskz_loadu_ps(tail, x + whole), m), inv);
        _mm512_mask_storeu_ps(y + whole, tail,
                              _mm512_fmadd_ps(d, _mm512_maskz_loadu_ps(tail, gamma + whole), _mm512_maskz_loadu_ps(tail, beta + whole)));
    }
}

#pragma GCC diagnostic pop

__attribute__((target("avx2,fma,f16c"))) void layerNormRowAvx2(const float* x, float* y, int n, const float* gamma,
                                                               const float* beta, float eps) {
    __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm256_add_ps(s0, _mm256_loadu_ps(x + i));
        s1 = _mm256_add_ps(s1, _mm256_loadu_ps(x + i + 8));
    }
    float total = hsum(_mm256_add_ps(s0, s1));
    for (; i < n; ++i) total += x[i];
    const float mean = total / static_cast<float>(n);
    const __m256 m = _mm256_set1_ps(mean);
    s0 = s1 = _mm256_setzero_ps();
    for (i = 0; i + 16 <= n; i += 16) {
        const __m256 d0 = _mm256_sub_ps(_mm256_loadu_ps(x + i), m);
        const __m256 d1 = _mm256_sub_ps(_mm256_loadu_ps(x + i + 8), m);
        s0 = _mm256_fmadd_ps(d0, d0, s0);
        s1 = _mm256_fmadd_ps(d1, d1, s1);
    }
    total = hsum(_mm256_add_ps(s0, s1));
    for (; i < n; ++i) total += (x[i] - mean) * (x[i] - mean);
    const float inv = 1.0f / std::sqrt(total / static_cast<float>(n) + eps);
    const __m256 invs = _mm256_set1_ps(inv);
    for (i = 0; i + 8 <= n; i += 8) {
        const __m256 d = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(x + i), m), invs);
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(d, _mm256_loadu_ps(gamma + i), _mm256_loadu_ps(beta + i)));
    }
    for (; i < n; ++i) y[i] = (x[i] - mean) * inv * gamma[i] + beta[i];
}
#endif

}  // namespace

void layerNormRow(const float* x, float* y, int n, const float* gamma, const float* beta, float eps) {
#if defined(__x86_64__)
    if (cpu::hasAvx512()) return layerNormRowAvx512(x, y, n, gamma, beta, eps);
    if (cpu::hasAvx2Fma()) return layerNormRowAvx2(x, y, n, gamma, beta, eps);
#endif
    float mean = 0.0f;
    for (int i = 0; i < n; ++i) mean += x[i];
    mean /= static_cast<float>(n);
    float var = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = x[i] - mean;
        var += d * d;
    }
    var /= static_cast<float>(n);
    const float inv = 1.0f / std::sqrt(var + eps);
    for (int i = 0; i < n; ++i) y[i] = (x[i] - mean) * inv * gamma[i] + beta[i];
}

void layerNorm(float* x, int rows, int n, const float* gamma, const float* beta, float eps) {
    for (int r = 0; r < rows; ++r) {
        float* row = x + static_cast<std::size_t>(r) * n;
        layerNormRow(row, row, n, gamma, beta, eps);
    }
}

namespace {

float erfApprox(float x);

// The exponential's clamp, its range reduction (ln 2 in two parts) and its polynomial on
// [-ln2/2, ln2/2], highest power first: shared by every width, so that all give the same bits.
constexpr float expHigh = 88.3762626647949f, expLow = -87.3365478515625f;
constexpr float log2e = 1.44269504088896341f;
constexpr float ln2High = 0.693359375f, ln2Low = -2.12194440e-4f;
constexpr float expPolynomial[] = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                                   4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};
// erf after Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7): t = 1 / (1 + erfP·|x|),
// then the polynomial in t (highest power first) times t.
constexpr float erfP = 0.3275911f;
constexpr float erfPolynomial[] = {1.061405429f, -1.453152027f, 1.421413741f, -0.284496736f, 0.254829592f};
constexpr float inverseSqrt2 = 0.70710678118654752f;

#if defined(__x86_64__)
// exp(x) for 8 lanes: range reduction to r in [-ln2/2, ln2/2], a degree-6 polynomial, and
// the power of two put into the exponent bits (relative error about 2 ulp).
__attribute__((target("avx2,fma,f16c"))) inline __m256 exp8(__m256 x) {
    x = _mm256_max_ps(_mm256_min_ps(x, _mm256_set1_ps(expHigh)), _mm256_set1_ps(expLow));
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(log2e)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(ln2High), x);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(ln2Low), r);
    __m256 p = _mm256_set1_ps(expPolynomial[0]);
#pragma GCC unroll 8
    for (int i = 1; i < 6; ++i) p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(expPolynomial[i]));
    p = _mm256_fmadd_ps(p, _mm256_mul_ps(r, r), _mm256_add_ps(r, _mm256_set1_ps(1.0f)));
    const __m256i e = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(e));
}

bool hasAvx2Fma() { return hasAvx2F16c(); }

__attribute__((target("avx2,fma,f16c"))) float maxAvx2(const float* x, int n) {
    __m256 m = _mm256_set1_ps(-INFINITY);
    int i = 0;
    for (; i + 8 <= n; i += 8) m = _mm256_max_ps(m, _mm256_loadu_ps(x + i));
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, m);
    float r = lanes[0];
    for (float l : lanes) r = std::max(r, l);
    for (; i < n; ++i) r = std::max(r, x[i]);
    return r;
}

__attribute__((target("avx2,fma,f16c"))) void scaleAvx2(float* x, int n, float factor) {
    const __m256 f = _mm256_set1_ps(factor);
    int i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), f));
    for (; i < n; ++i) x[i] *= factor;
}

// Subtracts `shift`, exponentiates in place and returns the sum.
__attribute__((target("avx2,fma,f16c"))) float expSumAvx2(float* x, int n, float shift) {
    const __m256 s = _mm256_set1_ps(shift);
    __m256 sum = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 e = exp8(_mm256_sub_ps(_mm256_loadu_ps(x + i), s));
        _mm256_storeu_ps(x + i, e);
        sum = _mm256_add_ps(sum, e);
    }
    float total = hsum(sum);
    for (; i < n; ++i) {
        x[i] = std::exp(x[i] - shift);
        total += x[i];
    }
    return total;
}

__attribute__((target("avx2,fma,f16c"))) float sumExpAvx2(const float* x, std::size_t n, float shift) {
    const __m256 s = _mm256_set1_ps(shift);
    __m256 sum = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) sum = _mm256_add_ps(sum, exp8(_mm256_sub_ps(_mm256_loadu_ps(x + i), s)));
    float total = hsum(sum);
    for (; i < n; ++i) total += std::exp(x[i] - shift);
    return total;
}

// GELU with the erf above.
__attribute__((target("avx2,fma,f16c"))) void geluAvx2(float* x, std::size_t n) {
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        const __m256 z = _mm256_mul_ps(v, _mm256_set1_ps(inverseSqrt2));
        const __m256 a = _mm256_andnot_ps(signMask, z);
        const __m256 t = _mm256_div_ps(one, _mm256_fmadd_ps(_mm256_set1_ps(erfP), a, one));
        __m256 p = _mm256_set1_ps(erfPolynomial[0]);
#pragma GCC unroll 8
        for (int j = 1; j < 5; ++j) p = _mm256_fmadd_ps(p, t, _mm256_set1_ps(erfPolynomial[j]));
        p = _mm256_mul_ps(p, t);
        const __m256 e = exp8(_mm256_sub_ps(_mm256_setzero_ps(), _mm256_mul_ps(a, a)));
        __m256 erfAbs = _mm256_fnmadd_ps(p, e, one);
        const __m256 erf = _mm256_or_ps(erfAbs, _mm256_and_ps(z, signMask));
        _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), v), _mm256_add_ps(one, erf)));
    }
    for (; i < n; ++i) x[i] = 0.5f * x[i] * (1.0f + erfApprox(x[i] * inverseSqrt2));
}

// GCC 12 reports the deliberately undefined pass-through operands inside its AVX-512
// reduction and mask intrinsics as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same exponential for 16 lanes: lane by lane the operations of exp8, but for the power of
// two, which scalef applies in one step (p · 2ⁿ rounded once, as the product with 2ⁿ is).
// Both give the same bits wherever 2ⁿ is a float, that is below the clamp (every use here
// takes x ≤ 0); at the clamp itself exp8 overflows to infinity and this gives 2.4e38.
__attribute__((target("avx512f,avx2,fma,f16c"))) inline __m512 exp16(__m512 x) {
    x = _mm512_max_ps(_mm512_min_ps(x, _mm512_set1_ps(expHigh)), _mm512_set1_ps(expLow));
    const __m512 n = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(log2e)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m512 r = _mm512_fnmadd_ps(n, _mm512_set1_ps(ln2High), x);
    r = _mm512_fnmadd_ps(n, _mm512_set1_ps(ln2Low), r);
    __m512 p = _mm512_set1_ps(expPolynomial[0]);
#pragma GCC unroll 8
    for (int i = 1; i < 6; ++i) p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(expPolynomial[i]));
    p = _mm512_fmadd_ps(p, _mm512_mul_ps(r, r), _mm512_add_ps(r, _mm512_set1_ps(1.0f)));
    return _mm512_scalef_ps(p, n);
}

// Softmax of one row in three passes (largest value, exponentials and their sum, scaling); a
// partial last vector is handled under a mask.
__attribute__((target("avx512f,avx2,fma,f16c"))) void softmaxAvx512(float* x, int n) {
    const int whole = n / 16 * 16;
    const __mmask16 tail = static_cast<__mmask16>((1u << (n - whole)) - 1u);
    __m512 m = _mm512_set1_ps(-INFINITY);
    for (int i = 0; i < whole; i += 16) m = _mm512_max_ps(m, _mm512_loadu_ps(x + i));
    m = _mm512_mask_max_ps(m, tail, m, _mm512_maskz_loadu_ps(tail, x + whole));
    const __m512 shift = _mm512_set1_ps(_mm512_reduce_max_ps(m));
    __m512 s0 = _mm512_setzero_ps(), s1 = _mm512_setzero_ps();
    int i = 0;
    for (; i + 32 <= whole; i += 32) {
        const __m512 e0 = exp16(_mm512_sub_ps(_mm512_loadu_ps(x + i), shift));
        const __m512 e1 = exp16(_mm512_sub_ps(_mm512_loadu_ps(x + i + 16), shift));
        _mm512_storeu_ps(x + i, e0);
        _mm512_storeu_ps(x + i + 16, e1);
        s0 = _mm512_add_ps(s0, e0);
        s1 = _mm512_add_ps(s1, e1);
    }
    if (i < whole) {
        const __m512 e = exp16(_mm512_sub_ps(_mm512_loadu_ps(x + i), shift));
        _mm512_storeu_ps(x + i, e);
        s0 = _mm512_add_ps(s0, e);
    }
    if (tail) {
        const __m512 e = _mm512_maskz_mov_ps(tail, exp16(_mm512_sub_ps(_mm512_maskz_loadu_ps(tail, x + whole), shift)));
        _mm512_mask_storeu_ps(x + whole, tail, e);
        s1 = _mm512_add_ps(s1, e);
    }
    const __m512 factor = _mm512_set1_ps(1.0f / _mm512_reduce_add_ps(_mm512_add_ps(s0, s1)));
    for (i = 0; i < whole; i += 16) _mm512_storeu_ps(x + i, _mm512_mul_ps(_mm512_loadu_ps(x + i), factor));
    if (tail) _mm512_mask_storeu_ps(x + whole, tail, _mm512_mul_ps(_mm512_maskz_loadu_ps(tail, x + whole), factor));
}

__attribute__((target("avx512f,avx2,fma,f16c"))) inline __m512 gelu16(__m512 v) {
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 z = _mm512_mul_ps(v, _mm512_set1_ps(inverseSqrt2));
    const __m512 a = _mm512_abs_ps(z);
    const __m512 t = _mm512_div_ps(one, _mm512_fmadd_ps(_mm512_set1_ps(erfP), a, one));
    __m512 p = _mm512_set1_ps(erfPolynomial[0]);
#pragma GCC unroll 8
    for (int j = 1; j < 5; ++j) p = _mm512_fmadd_ps(p, t, _mm512_set1_ps(erfPolynomial[j]));
    p = _mm512_mul_ps(p, t);
    const __m512 e = exp16(_mm512_sub_ps(_mm512_setzero_ps(), _mm512_mul_ps(a, a)));
    const __m512 erfAbs = _mm512_fnmadd_ps(p, e, one);
    const __m512 sign = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(z), _mm512_set1_epi32(INT32_MIN)));
    const __m512 erf = _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(erfAbs), _mm512_castps_si512(sign)));
    return _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(0.5f), v), _mm512_add_ps(one, erf));
}

// The GELU of geluAvx2, 16 lanes at a time (the same bits).
__attribute__((target("avx512f,avx2,fma,f16c"))) void geluAvx512(float* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) _mm512_storeu_ps(x + i, gelu16(_mm512_loadu_ps(x + i)));
    if (i < n) {
        const __mmask16 tail = static_cast<__mmask16>((1u << (n - i)) - 1u);
        _mm512_mask_storeu_ps(x + i, tail, gelu16(_mm512_maskz_loadu_ps(tail, x + i)));
    }
}
#pragma GCC diagnostic pop
#endif

float erfApprox(float x) {
    const float a = std::fabs(x);
    const float t = 1.0f / (1.0f + erfP * a);
    float p = erfPolynomial[0];
    for (int i = 1; i < 5; ++i) p = p * t + erfPolynomial[i];
    const float r = 1.0f - p * t * std::exp(-a * a);
    return x < 0 ? -r : r;
}

}  // namespace

void gelu(float* x, std::size_t n) {
#if defined(__x86_64__)
    if (cpu::hasAvx512()) return geluAvx512(x, n);
    if (hasAvx2Fma()) return geluAvx2(x, n);
#endif
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.5f * x[i] * (1.0f + erfApprox(x[i] * inverseSqrt2));
}

namespace {
#if defined(__x86_64__)
__attribute__((target("avx512f"))) void addVectorAvx512(float* y, const float* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) _mm512_storeu_ps(y + i, _mm512_add_ps(_mm512_loadu_ps(y + i), _mm512_loadu_ps(x + i)));
    if (i < n) {
        const __mmask16 tail = static_cast<__mmask16>((1u << (n - i)) - 1u);
        _mm512_mask_storeu_ps(y + i, tail, _mm512_add_ps(_mm512_maskz_loadu_ps(tail, y + i), _mm512_maskz_loadu_ps(tail, x + i)));
    }
}

__attribute__((target("avx2"))) void addVectorAvx2(float* y, const float* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, _mm256_add_ps(_mm256_loadu_ps(y + i), _mm256_loadu_ps(x + i)));
    for (; i < n; ++i) y[i] += x[i];
}
#endif
}  // namespace

void addVector(float* y, const float* x, std::size_t n) {
#if defined(__x86_64__)
    if (cpu::hasAvx512()) return addVectorAvx512(y, x, n);
    if (hasAvx2Fma()) return addVectorAvx2(y, x, n);
#endif
    for (std::size_t i = 0; i < n; ++i) y[i] += x[i];
}

float sumOfExponentials(const float* x, std::size_t n, float shift) {
#if defined(__x86_64__)
    if (hasAvx2Fma()) return sumExpAvx2(x, n, shift);
#endif
    float sums[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (std::size_t j = 0; j < 4; ++j) sums[j] += std::exp(x[i + j] - shift);
    }
    for (; i < n; ++i) sums[0] += std::exp(x[i] - shift);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

void softmax(float* x, int n) {
#if defined(__x86_64__)
    if (cpu::hasAvx512()) return softmaxAvx512(x, n);
    if (hasAvx2Fma()) {
        const float sum = expSumAvx2(x, n, maxAvx2(x, n));
        scaleAvx2(x, n, 1.0f / sum);
        return;
    }
#endif
    float mx = x[0];
    for (int i = 1; i < n; ++i) mx = std::max(mx, x[i]);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        x[i] = std::exp(x[i] - mx);
        sum += x[i];
    }
    const float inv = 1.0f / sum;
    for (int i = 0; i < n; ++i) x[i] *= inv;
}

}  // namespace platform::ml::kernels
