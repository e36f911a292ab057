// The network's kernels against plain double-precision arithmetic, across the sizes where
// vector loops hand over to their scalar tails.
#include "platform/ml/CpuFeatures.h"
#include "platform/ml/Float16.h"
#include "platform/ml/Kernels.h"
#include "platform/ml/MatrixProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace platform::ml;

// Runs the test body on each path this processor can take: its widest vector units, AVX2
// alone (as on a processor without AVX-512), and the portable code.
enum class Path { widest, avx2, portable };
class Kernels : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        if (GetParam() == Path::avx2 && !cpu::hasAvx2Fma()) GTEST_SKIP() << "no AVX2 here";
        const cpu::KernelPath path = GetParam() == Path::widest ? cpu::widestPath()
                                     : GetParam() == Path::avx2 ? cpu::KernelPath::avx2
                                                                : cpu::KernelPath::portable;
        ASSERT_EQ(cpu::setKernelPath(path), path);
    }
    void TearDown() override { cpu::setKernelPath(cpu::widestPath()); }
};
INSTANTIATE_TEST_SUITE_P(Paths, Kernels, ::testing::Values(Path::widest, Path::avx2, Path::portable), [](const auto& info) {
    return info.param == Path::widest ? "Vector" : (info.param == Path::avx2 ? "Avx2" : "Portable");
});

TEST_P(Kernels, ProductsMatchPlainArithmetic) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const struct {
        int m, n, k;
    } sizes[] = {{1, 1, 1}, {1, 5, 7}, {2, 7, 33}, {3, 13, 100}, {70, 9, 64}, {1, 1500, 64}, {1, 64, 1500}, {1, 2053, 515}};
    for (const auto& s : sizes) {
        std::vector<float> x(static_cast<std::size_t>(s.m) * s.k), w(static_cast<std::size_t>(s.n) * s.k), b(s.n);
        for (auto& v : x) v = u(rng);
        for (auto& v : w) v = roundToHalf(u(rng));  // representable in both precisions
        for (auto& v : b) v = u(rng);
        std::vector<std::uint16_t> wh(w.size());
        convertFloatToHalf(w.data(), wh.data(), w.size());
        for (int threads : {1, 4}) {
            std::vector<float> y(static_cast<std::size_t>(s.m) * s.n);
            kernels::linear(x.data(), s.m, s.k, w.data(), b.data(), s.n, y.data(), threads);
            std::vector<float> yh(s.n);
            kernels::linearHalf(x.data(), s.k, wh.data(), b.data(), s.n, yh.data(), threads);
            for (int r = 0; r < s.m; ++r)
                for (int c = 0; c < s.n; ++c) {
                    double ref = b[c];
                    for (int i = 0; i < s.k; ++i) ref += double(x[r * s.k + i]) * double(w[c * s.k + i]);
                    const double tol = 1e-5 * std::sqrt(double(s.k)) + 1e-6;
                    ASSERT_NEAR(y[r * s.n + c], ref, tol) << s.m << "x" << s.n << "x" << s.k << " threads " << threads;
                    if (r == 0) {
                        ASSERT_NEAR(yh[c], ref, tol) << "half " << s.n << "x" << s.k << " threads " << threads;
                    }
                }
        }
    }
}

TEST_P(Kernels, SoftmaxGeluAndLayerNorm) {
    // Softmax over masked scores: the masked ones vanish, the rest sum to one.
    for (int n : {1, 3, 8, 19, 224, 1500}) {
        std::vector<float> x(n);
        for (int i = 0; i < n; ++i) x[i] = (i % 3 == 2) ? -10000.0f : std::sin(0.7f * i) * 5.0f;
        std::vector<double> ref(n);
        double mx = -1e30, sum = 0;
        for (float v : x) mx = std::max(mx, double(v));
        for (int i = 0; i < n; ++i) sum += (ref[i] = std::exp(double(x[i]) - mx));
        kernels::softmax(x.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(x[i], ref[i] / sum, 2e-7 + 2e-6 * ref[i] / sum) << n << " at " << i;
    }
    std::vector<float> g;
    for (float v = -12.0f; v <= 12.0f; v += 0.01f) g.push_back(v);
    g.push_back(-1e4f);
    g.push_back(1e4f);
    std::vector<float> out = g;
    kernels::gelu(out.data(), out.size());
    for (std::size_t i = 0; i < g.size(); ++i) {
        const double v = g[i];
        const double ref = 0.5 * v * (1.0 + std::erf(v / std::sqrt(2.0)));
        ASSERT_NEAR(out[i], ref, 5e-7 * std::max(1.0, std::fabs(v))) << v;
    }
    std::vector<float> row = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, gamma(5, 2.0f), beta(5, 0.5f), normed(5);
    kernels::layerNormRow(row.data(), normed.data(), 5, gamma.data(), beta.data());
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(normed[i], (i - 2) / std::sqrt(2.0 + 1e-5) * 2.0 + 0.5, 1e-5);
    // Rows around the vector widths, with an offset the mean must take out exactly enough.
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n : {1, 16, 19, 48, 512, 515}) {
        std::vector<float> x(n), gammas(n), betas(n), y(n + 1, 9.0f);
        for (int i = 0; i < n; ++i) x[i] = 3.0f + u(rng), gammas[i] = u(rng), betas[i] = u(rng);
        kernels::layerNormRow(x.data(), y.data(), n, gammas.data(), betas.data());
        double mean = 0, var = 0;
        for (float v : x) mean += v;
        mean /= n;
        for (float v : x) var += (v - mean) * (v - mean);
        var /= n;
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(y[i], (x[i] - mean) / std::sqrt(var + 1e-5) * gammas[i] + betas[i], 2e-5) << n << " at " << i;
        EXPECT_EQ(y[n], 9.0f) << "wrote past the row of " << n;
    }
}

TEST_P(Kernels, AddingAVectorTouchesItsLengthOnly) {
    for (std::size_t n : {1u, 15u, 16u, 37u}) {
        std::vector<float> y(n + 1, 1.0f), x(n + 1);
        for (std::size_t i = 0; i <= n; ++i) x[i] = 0.5f * static_cast<float>(i);
        kernels::addVector(y.data(), x.data(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(y[i], 1.0f + 0.5f * static_cast<float>(i)) << n;
        EXPECT_EQ(y[n], 1.0f) << n;
    }
}

// The prompt's block products: rows of tokens against binary16 weights split by columns over
// threads, with the bias, and with gelu applied to each run of columns. However the strips
// fall to the threads, every thread count gives one thread's bits.
TEST_P(Kernels, BlockProductsMatchPlainArithmeticWithTheirActivation) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const struct {
        int m, n, k;
    } sizes[] = {{1, 40, 33}, {3, 70, 64}, {115, 96, 64}, {17, 600, 300}, {115, 1000, 130}};
    for (const auto& s : sizes) {
        std::vector<float> x(static_cast<std::size_t>(s.m) * s.k), b(s.n);
        std::vector<std::uint16_t> w(static_cast<std::size_t>(s.n) * s.k);
        for (auto& v : x) v = u(rng);
        for (auto& v : w) v = Float16(u(rng)).bits;
        for (auto& v : b) v = u(rng);
        for (auto activation : {kernels::Activation::none, kernels::Activation::gelu}) {
            std::vector<float> alone;
            for (int threads : {1, 2, 3, 4, 8}) {
                std::vector<float> y(static_cast<std::size_t>(s.m) * s.n);
                kernels::linearHalfBlock(x.data(), s.m, s.k, w.data(), b.data(), s.n, y.data(), threads, activation);
                if (threads == 1) alone = y;
                // (OpenBLAS, on the portable path, need not give the same bits for a part of the columns)
                if (GetParam() != Path::portable) {
                    ASSERT_EQ(y, alone) << s.m << "x" << s.n << "x" << s.k << " threads " << threads;
                }
                if (threads > 1 && GetParam() != Path::portable) continue;
                for (int r = 0; r < s.m; ++r)
                    for (int c = 0; c < s.n; ++c) {
                        double ref = b[c];
                        for (int i = 0; i < s.k; ++i)
                            ref += double(x[static_cast<std::size_t>(r) * s.k + i]) *
                                   double(halfBitsToFloat(w[static_cast<std::size_t>(c) * s.k + i]));
                        if (activation == kernels::Activation::gelu) ref = 0.5 * ref * (1.0 + std::erf(ref / std::sqrt(2.0)));
                        ASSERT_NEAR(y[static_cast<std::size_t>(r) * s.n + c], ref, 1e-5 * std::sqrt(double(s.k)) + 1e-6)
                            << s.m << "x" << s.n << "x" << s.k << " threads " << threads << " at " << r << "," << c;
                    }
            }
        }
    }
}

// The decoder's self-attention reads its caches as a row per channel with a column per slot,
// the rows a cache's width apart: scores are the product with the rows' transpose, weighted
// values the product with the rows, both over a part of each row only.
TEST_P(Kernels, StridedHalfProductsMatchPlainArithmetic) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const struct {
        int rows, width, stride;
    } sizes[] = {{64, 1, 448}, {64, 7, 448}, {64, 96, 448}, {64, 100, 448}, {64, 448, 448}, {3, 81, 96}, {5, 130, 131}, {21, 48, 50}};
    for (const auto& s : sizes) {
        std::vector<std::uint16_t> w(static_cast<std::size_t>(s.rows) * s.stride);
        for (auto& v : w) v = Float16(u(rng)).bits;
        std::vector<float> x(s.rows), weights(s.width), start(s.width);
        for (auto& v : x) v = u(rng);
        for (auto& v : weights) v = u(rng);
        for (auto& v : start) v = u(rng);
        const auto at = [&](int r, int c) { return double(halfBitsToFloat(w[static_cast<std::size_t>(r) * s.stride + c])); };

        std::vector<float> scores = start;
        kernels::accumulateHalfRows(x.data(), s.rows, w.data(), static_cast<std::size_t>(s.stride), s.width, scores.data());
        for (int c = 0; c < s.width; ++c) {
            double ref = start[c];
            for (int r = 0; r < s.rows; ++r) ref += double(x[r]) * at(r, c);
            ASSERT_NEAR(scores[c], ref, 1e-5 * std::sqrt(double(s.rows)) + 1e-6) << s.rows << "x" << s.width << " at " << c;
        }

        std::vector<float> values(s.rows);
        kernels::linearHalfStrided(weights.data(), s.width, w.data(), static_cast<std::size_t>(s.stride), s.rows, values.data());
        for (int r = 0; r < s.rows; ++r) {
            double ref = 0.0;
            for (int c = 0; c < s.width; ++c) ref += double(weights[c]) * at(r, c);
            ASSERT_NEAR(values[r], ref, 1e-5 * std::sqrt(double(s.width)) + 1e-6) << s.rows << "x" << s.width << " row " << r;
        }
    }
}

// A row's value does not hang on how a product's rows were split: the same row computed
// alone, as the last of a block, or inside a group of four gives the same bits.
TEST_P(Kernels, ARowsValueDoesNotDependOnTheSplit) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int k : {20, 64, 515}) {
        const int n = 11;
        std::vector<std::uint16_t> w(static_cast<std::size_t>(n) * k);
        for (auto& v : w) v = Float16(u(rng)).bits;
        std::vector<float> x(k);
        for (auto& v : x) v = u(rng);
        std::vector<float> whole(n);
        kernels::linearHalf(x.data(), k, w.data(), nullptr, n, whole.data(), 1);
        for (int first = 0; first < n; ++first)
            for (int count = 1; first + count <= n; ++count) {
                std::vector<float> part(count);
                kernels::linearHalfStrided(x.data(), k, w.data() + static_cast<std::size_t>(first) * k, static_cast<std::size_t>(k),
                                           count, part.data());
                for (int r = 0; r < count; ++r)
                    ASSERT_EQ(part[r], whole[first + r]) << "k " << k << ", rows " << first << " to " << first + count;
            }
    }
    // Nor on how the rows were shared out over threads: 2053 rows are neither whole units of
    // sixteen nor evenly split, and threads done with their share take units from the others.
    const int k = 515, n = 2053;
    std::vector<std::uint16_t> w(static_cast<std::size_t>(n) * k);
    for (auto& v : w) v = Float16(u(rng)).bits;
    std::vector<float> x(k), bias(n);
    for (auto& v : x) v = u(rng);
    for (auto& v : bias) v = u(rng);
    std::vector<float> alone(n);
    kernels::linearHalf(x.data(), k, w.data(), bias.data(), n, alone.data(), 1);
    for (int threads : {2, 3, 8}) {
        std::vector<float> shared(n);
        kernels::linearHalf(x.data(), k, w.data(), bias.data(), n, shared.data(), threads);
        for (int r = 0; r < n; ++r) ASSERT_EQ(shared[r], alone[r]) << "row " << r << ", threads " << threads;
    }
}

// The matrix products of the encoder give one thread's bits at every thread count, however
// the rows fall to the threads (1500 rows are no whole number of the pieces they go out in),
// with the weights packed into the caller's room or the given one. (The portable path's
// products are OpenBLAS's, whose sums follow its own blocking of each part.)
TEST_P(Kernels, MatrixProductsGiveOneThreadsBitsOnAnyThreads) {
    if (GetParam() == Path::portable) GTEST_SKIP() << "OpenBLAS's products";
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int m = 1500, k = 96, n = 200;
    std::vector<float> x(static_cast<std::size_t>(m) * k), w(static_cast<std::size_t>(n) * k), bias(n);
    for (auto* v : {&x, &w, &bias})
        for (auto& e : *v) e = u(rng);
    std::vector<float> alone(static_cast<std::size_t>(m) * n);
    kernels::linear(x.data(), m, k, w.data(), bias.data(), n, alone.data(), 1);
    // gelu applied block by block as the product goes gives what one pass over the output does
    std::vector<float> activated = alone;
    kernels::gelu(activated.data(), activated.size());
    kernels::PackedBuffer room;
    for (int threads : {1, 2, 3, 8}) {
        std::vector<float> shared(alone.size()), roomed(alone.size()), fused(alone.size());
        kernels::linear(x.data(), m, k, w.data(), bias.data(), n, shared.data(), threads);
        kernels::linear(x.data(), m, k, w.data(), bias.data(), n, roomed.data(), threads, room);
        kernels::linear(x.data(), m, k, w.data(), bias.data(), n, fused.data(), threads, room, kernels::Activation::gelu);
        ASSERT_EQ(shared, alone) << threads << " threads";
        ASSERT_EQ(roomed, alone) << threads << " threads, given room";
        ASSERT_EQ(fused, activated) << threads << " threads, with gelu";
    }
}

// Several vectors through one pass over the weights (a prompt's last rows, the windows of a
// batch) each come out as linearHalf gives that vector alone, however the rows are shared out.
TEST_P(Kernels, BatchedVectorsMatchTheirOwnProducts) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int k = 200, n = 1031;  // rows that fill neither the cached blocks nor the runs evenly
    std::vector<std::uint16_t> w(static_cast<std::size_t>(n) * k);
    for (auto& v : w) v = Float16(u(rng)).bits;
    std::vector<float> bias(n);
    for (auto& v : bias) v = u(rng);
    for (int count : {2, 3})
        for (int threads : {1, 2, 3, 8}) {
            std::vector<std::vector<float>> xs(count, std::vector<float>(k)), ys(count, std::vector<float>(n));
            std::vector<const float*> in;
            std::vector<float*> out;
            for (int b = 0; b < count; ++b) {
                for (auto& v : xs[b]) v = u(rng);
                in.push_back(xs[b].data());
                out.push_back(ys[b].data());
            }
            kernels::linearHalfBatch(in.data(), count, k, w.data(), bias.data(), n, out.data(), threads);
            for (int b = 0; b < count; ++b) {
                std::vector<float> alone(n);
                kernels::linearHalf(xs[b].data(), k, w.data(), bias.data(), n, alone.data(), 1);
                ASSERT_EQ(ys[b], alone) << count << " vectors on " << threads << " threads, vector " << b;
            }
        }
}
