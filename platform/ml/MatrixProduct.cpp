#include "platform/ml/MatrixProduct.h"

#include "platform/ml/CpuFeatures.h"
#include "platform/ml/Float16.h"
#include "platform/ml/Prefetch.h"
#include "platform/ml/Transpose16.h"

#include <cblas.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::ml::kernels {

namespace {

// Blocking: a KC-deep strip of B (KC·NR floats, 64 kB for the AVX-512 tiles) stays in the
// near caches while the packed rows of A (MC·KC floats, level 2) stream past it; B's packed
// block of NC columns is shared by every row block of A. The Whisper products are 512 or
// 2048 deep: a block of 512 passes over C once or four times (at 256 the products ran 5-10 %
// slower on AVX-512, and no faster on AVX2).
constexpr int kc = 512;
constexpr int nc = 2048;

struct Aligned {
    void operator()(float* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<float, Aligned>;

// Per-thread packing buffers, grown on demand and kept: a product allocates nothing once
// the thread has run one of the same size.
float* scratch(Buffer& buffer, std::size_t& capacity, std::size_t floats) {
    if (floats > capacity) {
        const std::size_t bytes = (floats * sizeof(float) + 63) / 64 * 64;
        buffer.reset(static_cast<float*>(std::aligned_alloc(64, bytes)));
        capacity = bytes / sizeof(float);
    }
    return buffer.get();
}

float* packBufferA(std::size_t floats) {
    thread_local Buffer buffer;
    thread_local std::size_t capacity = 0;
    return scratch(buffer, capacity, floats);
}

float* packBufferB(std::size_t floats) {
    thread_local Buffer buffer;
    thread_local std::size_t capacity = 0;
    return scratch(buffer, capacity, floats);
}

bool emptyProduct(int m, int n, int k, float* c, int ldc) {
    if (m <= 0 || n <= 0) return true;
    if (k > 0) return false;
    for (int i = 0; i < m; ++i) std::fill_n(c + static_cast<std::size_t>(i) * ldc, n, 0.0f);
    return true;
}

// A[rows, depth] (scaled by alpha) as strips of MR rows: strip s holds [depth][MR], rows
// past the end zero.
#if defined(__x86_64__)
void packPanel14Avx512(const float* a, int lda, int rows, int depth, float alpha, float* out);
#endif

template <int MR>
void packA(const float* a, int lda, int rows, int depth, float alpha, float* out) {
    for (int r0 = 0; r0 < rows; r0 += MR) {
        const int mr = std::min(MR, rows - r0);
#if defined(__x86_64__)
        if constexpr (MR == 14) {  // the AVX-512 kernel's panels: only used where that kernel runs
            packPanel14Avx512(a + static_cast<std::size_t>(r0) * lda, lda, mr, depth, alpha, out);
            out += static_cast<std::size_t>(depth) * MR;
            continue;
        }
#endif
        for (int p = 0; p < depth; ++p) {
            float* dst = out + static_cast<std::size_t>(p) * MR;
            int i = 0;
            for (; i < mr; ++i) dst[i] = alpha * a[static_cast<std::size_t>(r0 + i) * lda + p];
            for (; i < MR; ++i) dst[i] = 0.0f;
        }
        out += static_cast<std::size_t>(depth) * MR;
    }
}

// B's block [depth, cols] as strips of NR columns: strip s holds [depth][NR], columns past
// the end zero. B is read as [K,N] or, transposed, as Bᵀ = [N,K].
inline float element(float v) { return v; }
inline float element(std::uint16_t v) { return halfBitsToFloat(v); }

#if defined(__x86_64__)
// GCC 12 reports the deliberately undefined pass-through operands inside its AVX-512 shuffle
// and conversion intrinsics as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// One panel of up to 14 rows of A: sixteen depths of the rows at a time are turned around in
// registers and stored a depth (14 floats) after another, instead of one scattered load per
// element. Multiplying by alpha here rounds as the plain loop does.
__attribute__((target("avx512f"))) void packPanel14Avx512(const float* a, int lda, int rows, int depth, float alpha,
                                                          float* out) {
    const __m512 scale = _mm512_set1_ps(alpha);
    for (int p0 = 0; p0 < depth; p0 += 16) {
        const int width = std::min(16, depth - p0);
        const __mmask16 lanes = static_cast<__mmask16>((1u << width) - 1u);
        __m512 r[16];
        for (int i = 0; i < 16; ++i)
            r[i] = i < rows ? _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, a + static_cast<std::size_t>(i) * lda + p0), scale)
                            : _mm512_setzero_ps();
        transpose16(r);
        for (int q = 0; q < width; ++q) _mm512_mask_storeu_ps(out + static_cast<std::size_t>(p0 + q) * 14, 0x3FFF, r[q]);
    }
}

// One full strip of 32 columns from rows of Bᵀ (float32 or binary16): sixteen depths of
// sixteen rows are loaded (widened), turned around in registers and stored a depth at a
// time, instead of one scattered store per element.
template <typename T>
__attribute__((target("avx512f"))) inline __m512 loadSixteen(const T* src) {
    if constexpr (std::is_same_v<T, float>) return _mm512_loadu_ps(src);
    else return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
}

template <typename T>
__attribute__((target("avx512f"))) void packStrip32(const T* b, int ldb, int depth, float* out) {
    constexpr int lineElements = 64 / static_cast<int>(sizeof(T));
    const int whole = depth / 16 * 16;
    for (int p0 = 0; p0 < whole; p0 += 16) {
        // Thirty-two rows are read side by side, more streams than the hardware prefetchers
        // follow: each row's line two ahead is asked for once per line.
        if (p0 % lineElements == 0 && p0 + 2 * lineElements < depth)
            for (int j = 0; j < 32; ++j)
                _mm_prefetch(reinterpret_cast<const char*>(b + static_cast<std::size_t>(j) * ldb + p0 + 2 * lineElements), _MM_HINT_T0);
        for (int half = 0; half < 2; ++half) {
            __m512 r[16];
            for (int j = 0; j < 16; ++j) r[j] = loadSixteen(b + static_cast<std::size_t>(half * 16 + j) * ldb + p0);
            transpose16(r);
            for (int q = 0; q < 16; ++q) _mm512_storeu_ps(out + static_cast<std::size_t>(p0 + q) * 32 + half * 16, r[q]);
        }
    }
    for (int j = 0; j < 32; ++j)
        for (int p = whole; p < depth; ++p) out[static_cast<std::size_t>(p) * 32 + j] = element(b[static_cast<std::size_t>(j) * ldb + p]);
}
#pragma GCC diagnostic pop
#endif

#if defined(__x86_64__)
// Eight vectors of eight floats turned around in AVX registers: afterwards r[i] holds what
// was lane i of every input, in input order.
__attribute__((target("avx2,fma,f16c"))) inline void transpose8(__m256 r[8]) {
    __m256 t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
    }
}

template <typename T>
__attribute__((target("avx2,fma,f16c"))) inline __m256 loadEight(const T* src) {
    if constexpr (std::is_same_v<T, float>) return _mm256_loadu_ps(src);
    else return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
}

// One full strip of 16 columns for the AVX2 kernel, as packStrip32 packs one of 32: eight
// depths of eight rows at a time, turned around in registers.
template <typename T>
__attribute__((target("avx2,fma,f16c"))) void packStrip16(const T* b, int ldb, int depth, float* out) {
    const int whole = depth / 8 * 8;
    for (int p0 = 0; p0 < whole; p0 += 8) {
        for (int half = 0; half < 2; ++half) {
            __m256 r[8];
            for (int j = 0; j < 8; ++j) r[j] = loadEight(b + static_cast<std::size_t>(half * 8 + j) * ldb + p0);
            transpose8(r);
            for (int q = 0; q < 8; ++q) _mm256_storeu_ps(out + static_cast<std::size_t>(p0 + q) * 16 + half * 8, r[q]);
        }
    }
    for (int j = 0; j < 16; ++j)
        for (int p = whole; p < depth; ++p) out[static_cast<std::size_t>(p) * 16 + j] = element(b[static_cast<std::size_t>(j) * ldb + p]);
}
#endif

template <int NR, typename T>
void packB(bool transposed, const T* b, int ldb, int depth, int cols, float* out) {
    for (int c0 = 0; c0 < cols; c0 += NR) {
        const int nr = std::min(NR, cols - c0);
#if defined(__x86_64__)
        // 32-column strips come only with the AVX-512 kernel, 16-column ones with the AVX2 one.
        if constexpr (NR == 32 || NR == 16) {
            if (transposed && nr == NR) {
                if constexpr (NR == 32) packStrip32(b + static_cast<std::size_t>(c0) * ldb, ldb, depth, out);
                else packStrip16(b + static_cast<std::size_t>(c0) * ldb, ldb, depth, out);
                out += static_cast<std::size_t>(depth) * NR;
                continue;
            }
        }
#endif
        if (transposed) {
            for (int j = 0; j < nr; ++j) {
                const T* row = b + static_cast<std::size_t>(c0 + j) * ldb;
                const float* src;
                float wide[kc];
                if constexpr (std::is_same_v<T, float>) {
                    src = row;
                } else {
                    convertHalfToFloat(row, wide, static_cast<std::size_t>(depth));
                    src = wide;
                }
                for (int p = 0; p < depth; ++p) out[static_cast<std::size_t>(p) * NR + j] = src[p];
            }
            for (int j = nr; j < NR; ++j)
                for (int p = 0; p < depth; ++p) out[static_cast<std::size_t>(p) * NR + j] = 0.0f;
        } else {
            for (int p = 0; p < depth; ++p) {
                const T* src = b + static_cast<std::size_t>(p) * ldb + c0;
                float* dst = out + static_cast<std::size_t>(p) * NR;
                int j = 0;
                for (; j < nr; ++j) dst[j] = element(src[j]);
                for (; j < NR; ++j) dst[j] = 0.0f;
            }
        }
        out += static_cast<std::size_t>(depth) * NR;
    }
}

#if defined(__x86_64__)

// The tile's rows of C are fetched as its products start: they arrive while the products
// run instead of stalling the sums' stores at the end (C is seldom still in the near caches
// when the next depth block comes back to it).
inline void fetchRows(const float* c, int ldc, int rows, int width) {
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < width; j += 16) fetchLine(c + static_cast<std::size_t>(i) * ldc + j);
}

// 14 rows × 32 columns: 28 accumulators, two B vectors and a broadcast use 31 of the 32
// vector registers.
constexpr int mr512 = 14;
constexpr int nr512 = 32;

// R of the panel's rows (R ≤ 14; the panel is laid out for 14): the last panel of a product
// whose rows are not a multiple of 14 computes only the rows it has. Every element is the
// same sum in the same order whatever R is. With Direct the rows are read where they lie in
// A (lda apart) instead of from a packed panel, for the same sums.
template <int R, bool Direct>
__attribute__((target("avx512f,avx2,fma"), always_inline)) inline void tile512Rows(int depth, const float* ap, int lda,
                                                                                   const float* bp, float* c, int ldc, int rows,
                                                                                   int cols, bool accumulate) {
    __m512 acc[R][2];
    for (auto& row : acc) row[0] = row[1] = _mm512_setzero_ps();
    const float* rowOf[R];
    if constexpr (Direct)
        for (int i = 0; i < R; ++i) rowOf[i] = ap + static_cast<std::size_t>(i < rows ? i : 0) * lda;
    fetchRows(c, ldc, std::min(R, rows), nr512);
    for (int p = 0; p < depth; ++p) {
        const __m512 b0 = _mm512_load_ps(bp);
        const __m512 b1 = _mm512_load_ps(bp + 16);
        for (int i = 0; i < R; ++i) {
            const __m512 a = _mm512_set1_ps(Direct ? rowOf[i][p] : ap[i]);
            acc[i][0] = _mm512_fmadd_ps(a, b0, acc[i][0]);
            acc[i][1] = _mm512_fmadd_ps(a, b1, acc[i][1]);
        }
        if constexpr (!Direct) ap += mr512;
        bp += nr512;
    }
    const __mmask16 m0 = cols >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << cols) - 1);
    const __mmask16 m1 = cols >= 32 ? __mmask16(0xFFFF) : (cols <= 16 ? __mmask16(0) : __mmask16((1u << (cols - 16)) - 1));
    for (int i = 0; i < R; ++i) {
        if (i >= rows) break;
        float* row = c + static_cast<std::size_t>(i) * ldc;
        __m512 v0 = acc[i][0], v1 = acc[i][1];
        if (accumulate) {
            v0 = _mm512_add_ps(v0, _mm512_maskz_loadu_ps(m0, row));
            v1 = _mm512_add_ps(v1, _mm512_maskz_loadu_ps(m1, row + 16));
        }
        _mm512_mask_storeu_ps(row, m0, v0);
        _mm512_mask_storeu_ps(row + 16, m1, v1);
    }
}

template <bool Direct>
__attribute__((target("avx512f,avx2,fma"))) void tile512(int depth, const float* ap, int lda, const float* bp, float* c, int ldc,
                                                         int rows, int cols, bool accumulate) {
    if (rows > 10) return tile512Rows<14, Direct>(depth, ap, lda, bp, c, ldc, rows, cols, accumulate);
    if (rows > 7) return tile512Rows<10, Direct>(depth, ap, lda, bp, c, ldc, rows, cols, accumulate);
    if (rows > 4) return tile512Rows<7, Direct>(depth, ap, lda, bp, c, ldc, rows, cols, accumulate);
    if (rows > 2) return tile512Rows<4, Direct>(depth, ap, lda, bp, c, ldc, rows, cols, accumulate);
    tile512Rows<2, Direct>(depth, ap, lda, bp, c, ldc, rows, cols, accumulate);
}

// 6 rows × 16 columns: 12 accumulators.
constexpr int mr256 = 6;
constexpr int nr256 = 16;

template <int R, bool Direct>
__attribute__((target("avx2,fma"), always_inline)) inline void tile256Rows(int depth, const float* ap, int lda, const float* bp,
                                                                           float* c, int ldc, int rows, int cols, bool accumulate) {
    __m256 acc[R][2];
    for (auto& row : acc) row[0] = row[1] = _mm256_setzero_ps();
    const float* rowOf[R];
    if constexpr (Direct)
        for (int i = 0; i < R; ++i) rowOf[i] = ap + static_cast<std::size_t>(i < rows ? i : 0) * lda;
    fetchRows(c, ldc, std::min(R, rows), nr256);
    for (int p = 0; p < depth; ++p) {
        const __m256 b0 = _mm256_load_ps(bp);
        const __m256 b1 = _mm256_load_ps(bp + 8);
#pragma GCC unroll 8
        for (int i = 0; i < R; ++i) {
            const __m256 a = _mm256_broadcast_ss(Direct ? rowOf[i] + p : ap + i);
            acc[i][0] = _mm256_fmadd_ps(a, b0, acc[i][0]);
            acc[i][1] = _mm256_fmadd_ps(a, b1, acc[i][1]);
        }
        if constexpr (!Direct) ap += mr256;
        bp += nr256;
    }
    // The sums leave the registers once, through a copy with constant indices: any index into
    // acc known only at run time (the tile's row count) makes the compiler keep acc in memory
    // and store it on every step of the loop above.
    alignas(32) float tile[R][nr256];
#pragma GCC unroll 8
    for (int i = 0; i < R; ++i) {
        _mm256_store_ps(tile[i], acc[i][0]);
        _mm256_store_ps(tile[i] + 8, acc[i][1]);
    }
    for (int i = 0; i < rows; ++i) {
        float* row = c + static_cast<std::size_t>(i) * ldc;
        if (cols == nr256) {
            __m256 v0 = _mm256_load_ps(tile[i]), v1 = _mm256_load_ps(tile[i] + 8);
            if (accumulate) {
                v0 = _mm256_add_ps(v0, _mm256_loadu_ps(row));
                v1 = _mm256_add_ps(v1, _mm256_loadu_ps(row + 8));
            }
            _mm256_storeu_ps(row, v0);
            _mm256_storeu_ps(row + 8, v1);
        } else {
            for (int j = 0; j < cols; ++j) row[j] = accumulate ? row[j] + tile[i][j] : tile[i][j];
        }
    }
}

template <bool Direct>
__attribute__((target("avx2,fma"))) void tile256(int depth, const float* ap, int lda, const float* bp, float* c, int ldc, int rows,
                                                 int cols, bool accumulate) {
    if (rows > 3) return tile256Rows<6, Direct>(depth, ap, lda, bp, c, ldc, rows, cols, accumulate);
    tile256Rows<3, Direct>(depth, ap, lda, bp, c, ldc, rows, cols, accumulate);
}

#endif

// A tile reads its rows of A from a packed panel (lda unused) or, for the Direct tiles, in
// place, lda apart.
using Tile = void (*)(int depth, const float* ap, int lda, const float* bp, float* c, int ldc, int rows, int cols,
                      bool accumulate);

// The tile of the kernel whose panels are MR rows high.
template <int MR, bool Direct>
constexpr Tile tileOf() {
#if defined(__x86_64__)
    if constexpr (MR == mr512) return tile512<Direct>;
    else return tile256<Direct>;
#else
    return nullptr;
#endif
}

template <int MR, int NR, typename T>
void blocked(bool transposedB, int m, int n, int k, float alpha, const float* a, int lda, const T* b, int ldb, float* c, int ldc) {
    constexpr Tile tile = tileOf<MR, false>();
    // Row blocks of A sized for the level-2 cache.
    constexpr int mc = MR * (160 / MR);
    float* ap = packBufferA(static_cast<std::size_t>(mc) * kc);
    float* bp = packBufferB(static_cast<std::size_t>(kc) * ((std::min(n, nc) + NR - 1) / NR * NR));
    for (int j0 = 0; j0 < n; j0 += nc) {
        const int cols = std::min(nc, n - j0);
        for (int p0 = 0; p0 < k; p0 += kc) {
            const int depth = std::min(kc, k - p0);
            const T* bBlock = transposedB ? b + static_cast<std::size_t>(j0) * ldb + p0 : b + static_cast<std::size_t>(p0) * ldb + j0;
            packB<NR>(transposedB, bBlock, ldb, depth, cols, bp);
            const bool accumulate = p0 > 0;
            for (int i0 = 0; i0 < m; i0 += mc) {
                const int rows = std::min(mc, m - i0);
                packA<MR>(a + static_cast<std::size_t>(i0) * lda + p0, lda, rows, depth, alpha, ap);
                for (int jj = 0; jj < cols; jj += NR) {
                    const float* bStrip = bp + static_cast<std::size_t>(jj) * depth;
                    for (int ii = 0; ii < rows; ii += MR)
                        tile(depth, ap + static_cast<std::size_t>(ii) * depth, 0, bStrip,
                             c + static_cast<std::size_t>(i0 + ii) * ldc + j0 + jj, ldc, std::min(MR, rows - ii),
                             std::min(NR, cols - jj), accumulate);
                }
            }
        }
    }
}

// A few rows against Bᵀ = [N,K] (a prompt's rows against a layer's weights), A read where it
// lies instead of being packed: the product is split by columns over threads, each of which
// would otherwise pack all of A for itself. The tiles run the sums blocked() runs, so the
// bits are the same. One strip of B goes through all of its depth blocks before the next, so
// the strip's sums stay in the near caches; while a block's tiles run, the weights of the
// next block are fetched into the level-2 cache, a share before each tile: packing them then
// waits on no memory.
template <int MR, int NR, typename T>
void blockedInPlace(int m, int n, int k, const float* a, int lda, const T* b, int ldb, float* c, int ldc) {
    constexpr Tile tile = tileOf<MR, true>();
    constexpr int mc = MR * (160 / MR);
    constexpr int lineElements = 64 / sizeof(T);
    float* bp = packBufferB(static_cast<std::size_t>(kc) * NR);
    const int strips = (n + NR - 1) / NR, depthBlocks = (k + kc - 1) / kc;
    for (int i0 = 0; i0 < m; i0 += mc) {
        const int rows = std::min(mc, m - i0), panels = (rows + MR - 1) / MR;
        for (int block = 0; block < strips * depthBlocks; ++block) {
            const int j0 = block / depthBlocks * NR, p0 = block % depthBlocks * kc;
            const int cols = std::min(NR, n - j0), depth = std::min(kc, k - p0);
            packB<NR>(true, b + static_cast<std::size_t>(j0) * ldb + p0, ldb, depth, cols, bp);
            // The next block's weights: `lines` lines of each of its rows (none after the last
            // block, whose next strip starts past the last column).
            const int nextJ0 = (block + 1) / depthBlocks * NR, nextP0 = (block + 1) % depthBlocks * kc;
            const int lines = (std::min(kc, k - nextP0) + lineElements - 1) / lineElements;
            const int toFetch = std::max(0, std::min(NR, n - nextJ0)) * lines, share = (toFetch + panels - 1) / panels;
            for (int ii = 0, fetched = 0; ii < rows; ii += MR) {
                for (const int end = std::min(toFetch, fetched + share); fetched < end; ++fetched) {
                    const T* line = b + static_cast<std::size_t>(nextJ0 + fetched / lines) * ldb + nextP0 +
                                    static_cast<std::size_t>(fetched % lines) * lineElements;
                    fetchIntoLevel2(line);
                }
                const float* panel = a + static_cast<std::size_t>(i0 + ii) * lda + p0;
                tile(depth, panel, lda, bp, c + static_cast<std::size_t>(i0 + ii) * ldc + j0, ldc, std::min(MR, rows - ii), cols,
                     p0 > 0);
            }
        }
    }
}

// The product against a B packed whole beforehand (see packTransposed): K-block after
// K-block, each holding the strips of every column.
template <int MR, int NR>
void blockedPacked(int m, int n, int k, float alpha, const float* a, int lda, const float* packed, float* c, int ldc) {
    constexpr Tile tile = tileOf<MR, false>();
    constexpr int mc = MR * (160 / MR);
    const std::size_t paddedN = static_cast<std::size_t>((n + NR - 1) / NR * NR);
    float* ap = packBufferA(static_cast<std::size_t>(mc) * kc);
    for (int p0 = 0; p0 < k; p0 += kc) {
        const int depth = std::min(kc, k - p0);
        const float* bp = packed + static_cast<std::size_t>(p0) * paddedN;
        for (int i0 = 0; i0 < m; i0 += mc) {
            const int rows = std::min(mc, m - i0);
            packA<MR>(a + static_cast<std::size_t>(i0) * lda + p0, lda, rows, depth, alpha, ap);
            for (int jj = 0; jj < n; jj += NR) {
                const float* bStrip = bp + static_cast<std::size_t>(jj) * depth;
                for (int ii = 0; ii < rows; ii += MR)
                    tile(depth, ap + static_cast<std::size_t>(ii) * depth, 0, bStrip, c + static_cast<std::size_t>(i0 + ii) * ldc + jj,
                         ldc, std::min(MR, rows - ii), std::min(NR, n - jj), p0 > 0);
            }
        }
    }
}

// The same with A read where it lies (the Direct tiles): for a few rows against few columns,
// where packing A would cost as much as the products it serves.
template <int MR, int NR>
void blockedPackedInPlace(int m, int n, int k, const float* a, int lda, const float* packed, float* c, int ldc) {
    constexpr Tile tile = tileOf<MR, true>();
    constexpr int mc = MR * (160 / MR);
    const std::size_t paddedN = static_cast<std::size_t>((n + NR - 1) / NR * NR);
    for (int i0 = 0; i0 < m; i0 += mc) {
        const int rows = std::min(mc, m - i0);
        for (int p0 = 0; p0 < k; p0 += kc) {
            const int depth = std::min(kc, k - p0);
            const float* bp = packed + static_cast<std::size_t>(p0) * paddedN;
            for (int jj = 0; jj < n; jj += NR) {
                const float* bStrip = bp + static_cast<std::size_t>(jj) * depth;
                for (int ii = 0; ii < rows; ii += MR)
                    tile(depth, a + static_cast<std::size_t>(i0 + ii) * lda + p0, lda, bStrip,
                         c + static_cast<std::size_t>(i0 + ii) * ldc + jj, ldc, std::min(MR, rows - ii), std::min(NR, n - jj), p0 > 0);
            }
        }
    }
}

int stripWidth(MatrixKernel kernel) {
#if defined(__x86_64__)
    if (kernel == MatrixKernel::avx512) return nr512;
    if (kernel == MatrixKernel::avx2) return nr256;
#endif
    (void)kernel;
    return 0;
}

}  // namespace

std::size_t packedTransposedSize(MatrixKernel kernel, int n, int k) {
    const int nr = stripWidth(kernel);
    if (nr == 0) return 0;
    return static_cast<std::size_t>((n + nr - 1) / nr * nr) * static_cast<std::size_t>(std::max(k, 0));
}

int packedStripWidth(MatrixKernel kernel) { return stripWidth(kernel); }

int packedStripCount(MatrixKernel kernel, int n) {
    const int nr = stripWidth(kernel);
    return nr == 0 ? 0 : (n + nr - 1) / nr;
}

namespace {

// Strips strip0 to strip1 of B, read as [K,N] or, transposed, as Bᵀ = [N,K]: depth block
// after depth block, each holding the strips of every column. `b` holds B from column
// `firstColumn` on.
template <typename T>
void packStrips(MatrixKernel kernel, bool transposed, const T* b, int ldb, int n, int k, int strip0, int strip1, float* packed,
                int firstColumn = 0) {
    const int nr = stripWidth(kernel);
    if (nr == 0) return;
    const std::size_t paddedN = static_cast<std::size_t>((n + nr - 1) / nr * nr);
    for (int p0 = 0; p0 < k; p0 += kc) {
        const int depth = std::min(kc, k - p0);
        for (int s = strip0; s < strip1; ++s) {
            const int j0 = s * nr;
            if (j0 >= n) break;
            float* out = packed + static_cast<std::size_t>(p0) * paddedN + static_cast<std::size_t>(j0) * depth;
            const auto column = static_cast<std::size_t>(j0 - firstColumn);
            const T* block = transposed ? b + column * ldb + p0 : b + static_cast<std::size_t>(p0) * ldb + column;
#if defined(__x86_64__)
            if (nr == nr512) packB<nr512>(transposed, block, ldb, depth, std::min(nr, n - j0), out);
            else packB<nr256>(transposed, block, ldb, depth, std::min(nr, n - j0), out);
#endif
        }
    }
}

}  // namespace

void packTransposed(MatrixKernel kernel, const float* b, int ldb, int n, int k, int strip0, int strip1, float* packed) {
    packStrips(kernel, true, b, ldb, n, k, strip0, strip1, packed);
}

void packTransposedFrom(MatrixKernel kernel, const float* rows, int ldb, int n, int k, int strip0, int strip1, float* packed) {
    packStrips(kernel, true, rows, ldb, n, k, strip0, strip1, packed, strip0 * stripWidth(kernel));
}

void unpackTransposed(MatrixKernel kernel, const float* packed, int n, int k, float* b, int ldb) {
    const int nr = stripWidth(kernel);
    if (nr == 0) return;
    const std::size_t paddedN = static_cast<std::size_t>((n + nr - 1) / nr * nr);
    for (int p0 = 0; p0 < k; p0 += kc) {
        const int depth = std::min(kc, k - p0);
        for (int j0 = 0; j0 < n; j0 += nr) {
            const float* strip = packed + static_cast<std::size_t>(p0) * paddedN + static_cast<std::size_t>(j0) * depth;
            for (int j = 0; j < std::min(nr, n - j0); ++j) {
                float* row = b + static_cast<std::size_t>(j0 + j) * ldb + p0;
                for (int p = 0; p < depth; ++p) row[p] = strip[static_cast<std::size_t>(p) * nr + j];
            }
        }
    }
}

void packTransposedHalf(MatrixKernel kernel, const std::uint16_t* b, int ldb, int n, int k, int strip0, int strip1,
                        float* packed) {
    packStrips(kernel, true, b, ldb, n, k, strip0, strip1, packed);
}

void packPlain(MatrixKernel kernel, const float* b, int ldb, int k, int n, int strip0, int strip1, float* packed) {
    packStrips(kernel, false, b, ldb, n, k, strip0, strip1, packed);
}

int rowPanelHeight(MatrixKernel kernel) {
#if defined(__x86_64__)
    if (kernel == MatrixKernel::avx512) return mr512;
    if (kernel == MatrixKernel::avx2) return mr256;
#endif
    (void)kernel;
    return 0;
}

bool matrixProductHalfInPlace(MatrixKernel kernel, int m, int n, int k, const float* a, int lda, const std::uint16_t* b, int ldb,
                              float* c, int ldc) {
    if (kernel != matrixKernel() || kernel == MatrixKernel::blas) return false;
    if (emptyProduct(m, n, k, c, ldc)) return true;
#if defined(__x86_64__)
    if (kernel == MatrixKernel::avx512) blockedInPlace<mr512, nr512>(m, n, k, a, lda, b, ldb, c, ldc);
    else blockedInPlace<mr256, nr256>(m, n, k, a, lda, b, ldb, c, ldc);
    return true;
#else
    (void)a, (void)lda, (void)b, (void)ldb;
    return false;
#endif
}

bool matrixProductPacked(MatrixKernel kernel, int m, int n, int k, const float* a, int lda, const float* packed, float* c,
                         int ldc, float alpha) {
    if (kernel != matrixKernel() || kernel == MatrixKernel::blas) return false;
    if (emptyProduct(m, n, k, c, ldc)) return true;
#if defined(__x86_64__)
    if (kernel == MatrixKernel::avx512) blockedPacked<mr512, nr512>(m, n, k, alpha, a, lda, packed, c, ldc);
    else blockedPacked<mr256, nr256>(m, n, k, alpha, a, lda, packed, c, ldc);
    return true;
#else
    (void)a, (void)lda, (void)packed, (void)c, (void)ldc, (void)alpha;
    return false;
#endif
}

bool matrixProductPackedInPlace(MatrixKernel kernel, int m, int n, int k, const float* a, int lda, const float* packed, float* c,
                                int ldc) {
    if (kernel != matrixKernel() || kernel == MatrixKernel::blas) return false;
    if (emptyProduct(m, n, k, c, ldc)) return true;
#if defined(__x86_64__)
    if (kernel == MatrixKernel::avx512) blockedPackedInPlace<mr512, nr512>(m, n, k, a, lda, packed, c, ldc);
    else blockedPackedInPlace<mr256, nr256>(m, n, k, a, lda, packed, c, ldc);
    return true;
#else
    (void)a, (void)lda, (void)packed, (void)c, (void)ldc;
    return false;
#endif
}

MatrixKernel matrixKernel() {
    if (cpu::hasAvx512()) return MatrixKernel::avx512;
    if (cpu::hasAvx2Fma()) return MatrixKernel::avx2;
    return MatrixKernel::blas;
}

std::string blasCoreName() {
    const char* name = openblas_get_corename();
    return name ? name : "";
}

std::string matrixKernelDescription() {
    switch (matrixKernel()) {
    case MatrixKernel::avx512:
        return "avx512 (14x32 tiles)";
    case MatrixKernel::avx2:
        return "avx2 (6x16 tiles)";
    case MatrixKernel::blas:
        break;
    }
    return "OpenBLAS " + blasCoreName();
}

namespace {

template <typename T>
bool vectorProduct(bool transposedB, int m, int n, int k, float alpha, const float* a, int lda, const T* b, int ldb, float* c,
                   int ldc) {
#if defined(__x86_64__)
    switch (matrixKernel()) {
    case MatrixKernel::avx512:
        blocked<mr512, nr512>(transposedB, m, n, k, alpha, a, lda, b, ldb, c, ldc);
        return true;
    case MatrixKernel::avx2:
        blocked<mr256, nr256>(transposedB, m, n, k, alpha, a, lda, b, ldb, c, ldc);
        return true;
    case MatrixKernel::blas:
        break;
    }
#else
    (void)transposedB, (void)m, (void)n, (void)k, (void)alpha, (void)a, (void)lda, (void)b, (void)ldb, (void)c, (void)ldc;
#endif
    return false;
}

}  // namespace

void matrixProductHalf(int m, int n, int k, const float* a, int lda, const std::uint16_t* b, int ldb, float* c, int ldc) {
    if (emptyProduct(m, n, k, c, ldc)) return;
    if (vectorProduct(true, m, n, k, 1.0f, a, lda, b, ldb, c, ldc)) return;
    std::vector<float> wide(static_cast<std::size_t>(n) * k);
    for (int j = 0; j < n; ++j)
        convertHalfToFloat(b + static_cast<std::size_t>(j) * ldb, wide.data() + static_cast<std::size_t>(j) * k, static_cast<std::size_t>(k));
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, a, lda, wide.data(), k, 0.0f, c, ldc);
}

void matrixProduct(bool transposedB, int m, int n, int k, float alpha, const float* a, int lda, const float* b, int ldb,
                   float* c, int ldc) {
    if (emptyProduct(m, n, k, c, ldc)) return;
    if (vectorProduct(transposedB, m, n, k, alpha, a, lda, b, ldb, c, ldc)) return;
    cblas_sgemm(CblasRowMajor, CblasNoTrans, transposedB ? CblasTrans : CblasNoTrans, m, n, k, alpha, a, lda, b, ldb, 0.0f, c,
                ldc);
}

}  // namespace platform::ml::kernels
