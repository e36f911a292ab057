// Our matrix products against plain double-precision arithmetic on every inner kernel this
// processor can run, and the check that the processor's vector units are the ones used.
#include "platform/ml/CpuFeatures.h"
#include "platform/ml/Float16.h"
#include "platform/ml/Kernels.h"
#include "platform/ml/MatrixProduct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace platform::ml;
using kernels::MatrixKernel;

namespace {

bool cpuHas(const char* feature) {
#if defined(__x86_64__)
    const std::string f = feature;
    if (f == "avx512f") return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (f == "avx2") return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
#endif
    (void)feature;
    return false;
}

}  // namespace

// On a processor with AVX-512 or AVX2 the products must run on those units, whatever core
// the installed OpenBLAS believes it is on: a generic or SSE kernel is several times slower.
TEST(MatrixKernelChoice, UsesTheWidestVectorUnitsOfThisProcessor) {
    const MatrixKernel used = kernels::matrixKernel();
    if (cpuHas("avx512f")) {
        EXPECT_EQ(used, MatrixKernel::avx512) << kernels::matrixKernelDescription();
    } else if (cpuHas("avx2")) {
        EXPECT_EQ(used, MatrixKernel::avx2) << kernels::matrixKernelDescription();
    } else {
        EXPECT_EQ(used, MatrixKernel::blas);
        GTEST_SKIP() << "no AVX2 here; products go to OpenBLAS " << kernels::blasCoreName();
    }
}

// Benchmarks and tests narrow the kernels by path; the processor's own limit still holds,
// and the matrix kernel follows the path.
TEST(KernelPathSwitch, NarrowsToWhatTheProcessorHas) {
    const cpu::KernelPath widest = cpu::widestPath();
    for (const cpu::KernelPath path : {cpu::KernelPath::avx512, cpu::KernelPath::avx2, cpu::KernelPath::portable}) {
        const cpu::KernelPath expected = std::max(path, widest);  // wider paths come first
        EXPECT_EQ(cpu::setKernelPath(path), expected);
        EXPECT_EQ(cpu::kernelPath(), expected);
        EXPECT_EQ(kernels::matrixKernel(), expected == cpu::KernelPath::avx512 ? MatrixKernel::avx512
                                           : expected == cpu::KernelPath::avx2 ? MatrixKernel::avx2
                                                                               : MatrixKernel::blas);
        EXPECT_EQ(cpu::kernelPathNamed(cpu::kernelPathName(path)), path);
    }
    EXPECT_FALSE(cpu::kernelPathNamed("sse2").has_value());
    EXPECT_EQ(cpu::setKernelPath(cpu::KernelPath::avx512), widest);
}

class MatrixProducts : public ::testing::TestWithParam<MatrixKernel> {
protected:
    void SetUp() override {
        if (GetParam() == MatrixKernel::avx512 && !cpuHas("avx512f")) GTEST_SKIP() << "no AVX-512 here";
        if (GetParam() == MatrixKernel::avx2 && !cpuHas("avx2")) GTEST_SKIP() << "no AVX2 here";
        cpu::setKernelPath(GetParam() == MatrixKernel::avx512 ? cpu::KernelPath::avx512
                           : GetParam() == MatrixKernel::avx2 ? cpu::KernelPath::avx2
                                                              : cpu::KernelPath::portable);
        ASSERT_EQ(kernels::matrixKernel(), GetParam());
    }
    void TearDown() override { cpu::setKernelPath(cpu::widestPath()); }
};
INSTANTIATE_TEST_SUITE_P(Kernel, MatrixProducts, ::testing::Values(MatrixKernel::avx512, MatrixKernel::avx2, MatrixKernel::blas),
                         [](const auto& info) {
                             return info.param == MatrixKernel::avx512 ? "Avx512"
                                                                       : (info.param == MatrixKernel::avx2 ? "Avx2" : "Blas");
                         });

// Sizes below, at and past every tile and block edge (tiles of 14 or 6 rows and 32 or 16
// columns, 256-deep blocks, 2048-column panels), last panels of every height the narrower
// tiles take, both layouts of B, leading dimensions wider than the rows, and a scale.
TEST_P(MatrixProducts, MatchPlainArithmetic) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const struct {
        int m, n, k;
    } sizes[] = {{1, 1, 1},      {3, 5, 7},      {14, 32, 256},  {15, 33, 257}, {6, 16, 64},    {170, 17, 520},
                 {29, 2049, 40}, {64, 1500, 64}, {64, 64, 1500}, {13, 40, 20},  {24, 33, 70},   {19, 31, 9}};
    for (const auto& s : sizes) {
        for (bool transposed : {true, false}) {
            const int lda = s.k + 3, ldb = (transposed ? s.k : s.n) + 5, ldc = s.n + 2;
            std::vector<float> a(static_cast<std::size_t>(s.m) * lda), b(static_cast<std::size_t>(transposed ? s.n : s.k) * ldb);
            for (auto& v : a) v = u(rng);
            for (auto& v : b) v = u(rng);
            std::vector<float> c(static_cast<std::size_t>(s.m) * ldc, 7.0f);
            const float alpha = 0.125f;
            kernels::matrixProduct(transposed, s.m, s.n, s.k, alpha, a.data(), lda, b.data(), ldb, c.data(), ldc);
            for (int i = 0; i < s.m; ++i) {
                for (int j = 0; j < s.n; ++j) {
                    double ref = 0.0;
                    for (int p = 0; p < s.k; ++p)
                        ref += double(a[static_cast<std::size_t>(i) * lda + p]) *
                               double(transposed ? b[static_cast<std::size_t>(j) * ldb + p] : b[static_cast<std::size_t>(p) * ldb + j]);
                    ref *= alpha;
                    ASSERT_NEAR(c[static_cast<std::size_t>(i) * ldc + j], ref, 2e-6 * std::sqrt(double(s.k)) + 1e-6)
                        << s.m << "x" << s.n << "x" << s.k << (transposed ? " Bt" : " B") << " at " << i << "," << j;
                }
                for (int j = s.n; j < ldc; ++j) ASSERT_EQ(c[static_cast<std::size_t>(i) * ldc + j], 7.0f) << "wrote past the row";
            }
        }
    }
}

// Bᵀ held as binary16, as the decoder's weights and the cross-attention keys and values are:
// whole and partial strips, depths that are and are not multiples of the widening step, and
// a row stride wider than the depth.
TEST_P(MatrixProducts, HalfProductsMatchPlainArithmetic) {
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const struct {
        int m, n, k;
    } sizes[] = {{1, 40, 16}, {3, 5, 7}, {15, 32, 16}, {15, 64, 33}, {29, 70, 300}, {115, 96, 64}, {20, 64, 1500}};
    for (const auto& s : sizes) {
        const int lda = s.k + 3, ldb = s.k + 9, ldc = s.n + 2;
        std::vector<float> a(static_cast<std::size_t>(s.m) * lda);
        for (auto& v : a) v = u(rng);
        std::vector<std::uint16_t> b(static_cast<std::size_t>(s.n) * ldb);
        std::vector<float> wide(b.size());
        for (auto& v : wide) v = u(rng);
        convertFloatToHalf(wide.data(), b.data(), b.size());
        convertHalfToFloat(b.data(), wide.data(), b.size());
        std::vector<float> c(static_cast<std::size_t>(s.m) * ldc, 7.0f);
        kernels::matrixProductHalf(s.m, s.n, s.k, a.data(), lda, b.data(), ldb, c.data(), ldc);
        for (int i = 0; i < s.m; ++i) {
            for (int j = 0; j < s.n; ++j) {
                double ref = 0.0;
                for (int p = 0; p < s.k; ++p)
                    ref += double(a[static_cast<std::size_t>(i) * lda + p]) * double(wide[static_cast<std::size_t>(j) * ldb + p]);
                ASSERT_NEAR(c[static_cast<std::size_t>(i) * ldc + j], ref, 2e-6 * std::sqrt(double(s.k)) + 1e-6)
                    << s.m << "x" << s.n << "x" << s.k << " at " << i << "," << j;
            }
            for (int j = s.n; j < ldc; ++j) ASSERT_EQ(c[static_cast<std::size_t>(i) * ldc + j], 7.0f) << "wrote past the row";
        }
    }
}

// Row blocks on several threads share one packing of the weights.
TEST_P(MatrixProducts, ThreadedLinearMatchesPlainArithmetic) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int m = 200, n = 70, k = 300;
    std::vector<float> x(static_cast<std::size_t>(m) * k), w(static_cast<std::size_t>(n) * k), bias(n);
    for (auto& v : x) v = u(rng);
    for (auto& v : w) v = u(rng);
    for (auto& v : bias) v = u(rng);
    for (int threads : {2, 3}) {
        std::vector<float> y(static_cast<std::size_t>(m) * n);
        kernels::linear(x.data(), m, k, w.data(), bias.data(), n, y.data(), threads);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                double ref = bias[j];
                for (int p = 0; p < k; ++p) ref += double(x[static_cast<std::size_t>(i) * k + p]) * w[static_cast<std::size_t>(j) * k + p];
                ASSERT_NEAR(y[static_cast<std::size_t>(i) * n + j], ref, 1e-4) << i << "," << j << " threads " << threads;
            }
    }
}

// The encoder packs each head's keys (Bᵀ) and values (B as it lies) once for all its blocks
// of queries, and a prompt's block products read its rows in place: a product from a packed
// operand or from rows in place gives the bits the plain product gives, scale included,
// across the 256-deep blocks and partial strips and panels.
TEST_P(MatrixProducts, PackedOperandsGiveThePlainProductsBits) {
    const MatrixKernel kernel = GetParam();
    if (kernel == MatrixKernel::blas) GTEST_SKIP() << "OpenBLAS products are not packed by us";
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const struct {
        int m, n, k;
    } sizes[] = {{64, 1500, 64}, {64, 64, 1500}, {7, 33, 257}, {15, 100, 5}};
    for (const auto& s : sizes) {
        const int ldb = s.n + s.k + 3;  // both layouts fit in rows this wide
        std::vector<float> a(static_cast<std::size_t>(s.m) * s.k), b(static_cast<std::size_t>(std::max(s.n, s.k)) * ldb);
        for (auto& v : a) v = u(rng);
        for (auto& v : b) v = u(rng);
        kernels::PackedBuffer buffer;
        float* const packed = buffer.reserve(kernels::packedTransposedSize(kernel, s.n, s.k));
        for (bool transposed : {true, false}) {
            if (transposed)
                kernels::packTransposed(kernel, b.data(), ldb, s.n, s.k, 0, kernels::packedStripCount(kernel, s.n), packed);
            else
                kernels::packPlain(kernel, b.data(), ldb, s.k, s.n, 0, kernels::packedStripCount(kernel, s.n), packed);
            std::vector<float> plain(static_cast<std::size_t>(s.m) * s.n), fromPacked(plain.size());
            kernels::matrixProduct(transposed, s.m, s.n, s.k, 0.125f, a.data(), s.k, b.data(), ldb, plain.data(), s.n);
            ASSERT_TRUE(kernels::matrixProductPacked(kernel, s.m, s.n, s.k, a.data(), s.k, packed, fromPacked.data(), s.n, 0.125f));
            EXPECT_EQ(fromPacked, plain) << s.m << "x" << s.n << "x" << s.k << (transposed ? " Bt" : " B");
            // A read in place (alpha 1).
            kernels::matrixProduct(transposed, s.m, s.n, s.k, 1.0f, a.data(), s.k, b.data(), ldb, plain.data(), s.n);
            ASSERT_TRUE(kernels::matrixProductPackedInPlace(kernel, s.m, s.n, s.k, a.data(), s.k, packed, fromPacked.data(), s.n));
            EXPECT_EQ(fromPacked, plain) << s.m << "x" << s.n << "x" << s.k << (transposed ? " Bt" : " B") << " in place";
        }
        // A prompt's rows read in place by every run of columns, against binary16 weights.
        std::vector<std::uint16_t> half(static_cast<std::size_t>(s.n) * s.k);
        for (std::size_t i = 0; i < half.size(); ++i) half[i] = Float16(u(rng)).bits;
        std::vector<float> plain(static_cast<std::size_t>(s.m) * s.n), fromRows(plain.size());
        kernels::matrixProductHalf(s.m, s.n, s.k, a.data(), s.k, half.data(), s.k, plain.data(), s.n);
        ASSERT_TRUE(kernels::matrixProductHalfInPlace(kernel, s.m, s.n, s.k, a.data(), s.k, half.data(), s.k, fromRows.data(), s.n));
        EXPECT_EQ(fromRows, plain) << s.m << "x" << s.n << "x" << s.k << " rows in place";
    }
}
