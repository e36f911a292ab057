// The checkpoint reader (types, headers that do not fit their file) and the loading of a
// network's weights from it over several threads.
#include "TestSupport.h"

#include "platform/ml/Float16.h"
#include "platform/ml/MatrixProduct.h"
#include "platform/ml/Safetensors.h"
#include "platform/ml/WeightLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using platform::ml::Safetensors;
using platform::ml::WeightLoader;

namespace {

// Writes a checkpoint: the header length as 8 bytes in the machine's byte order, then the JSON
// header, then the tensor bytes, whose data_offsets count from the first byte after the header.
// Each call overwrites model.safetensors in dir.
std::filesystem::path writeSafetensors(const std::filesystem::path& dir, const std::string& header, const std::string& data) {
    const auto file = dir / "model.safetensors";
    std::ofstream out(file, std::ios::binary);
    const std::uint64_t n = header.size();
    out.write(reinterpret_cast<const char*>(&n), 8);
    out << header << data;
    return file;
}

}  // namespace

TEST(Safetensors, ReadsF32AndF16AsEitherPrecision) {
    const auto dir = mltest::makeTempDir("zeduv-st");
    const float f32[3] = {1.0f, -2.5f, 0.1f};
    const std::uint16_t f16[2] = {platform::ml::Float16(0.5f).bits, platform::ml::Float16(-3.0f).bits};
    // Data is the three float32 values (bytes 0 to 12), then the two binary16 values (bytes 12 to
    // 16), matching the offsets in the header below.
    std::string data(reinterpret_cast<const char*>(f32), 12);
    data.append(reinterpret_cast<const char*>(f16), 4);
    const auto file = writeSafetensors(dir,
                                       R"({"a": {"dtype": "F32", "shape": [3], "data_offsets": [0, 12]},
                                           "b": {"dtype": "F16", "shape": [1, 2], "data_offsets": [12, 16]},
                                           "__metadata__": {"format": "pt"}})",
                                       data);
    auto st = Safetensors::open(file);
    // The __metadata__ entry sits beside the tensors in the header and does not stop the open.
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(st->floats("a", {3}).value(), (std::vector<float>{1.0f, -2.5f, 0.1f}));
    EXPECT_EQ(st->floats("b", {1, 2}).value(), (std::vector<float>{0.5f, -3.0f}));
    // Reading an F32 tensor as halves rounds each value to binary16, so 0.1 comes back as the bits
    // of Float16(0.1f).
    EXPECT_EQ(st->halves("a", {3}).value()[2], platform::ml::Float16(0.1f).bits);
    // The requested shape must equal the stored one, not merely match its element count: [1, 3]
    // holds the same three values as [3] and is still refused.
    EXPECT_FALSE(st->floats("a", {1, 3}));
    EXPECT_FALSE(st->floats("missing", {3}));
    std::filesystem::remove_all(dir);
}

TEST(Safetensors, RefusesHeadersThatDoNotFitTheFile) {
    const auto dir = mltest::makeTempDir("zeduv-st");
    // Eight data bytes, enough for two float32 values, so each header below fails for its own
    // reason and not because the file is short.
    const std::string data(8, '\0');
    const char* headers[] = {
        R"({"a": {"dtype": "F32", "shape": [3], "data_offsets": [0, 12]}})",   // past the end
        R"({"a": {"dtype": "F32", "shape": [1], "data_offsets": [0, 8]}})",    // size differs from shape
        R"({"a": {"dtype": "F32", "shape": [2], "data_offsets": [8, 0]}})",    // reversed
        R"({"a": {"dtype": "F32", "shape": [-2], "data_offsets": [0, 8]}})",   // negative dimension
        R"({"a": 3})",
        R"(not json)",
    };
    for (const char* header : headers) {
        const auto file = writeSafetensors(dir, header, data);
        // Every one of these headers must be rejected by open itself, before any tensor is
        // requested.
        EXPECT_FALSE(Safetensors::open(file)) << header;
    }
    std::ofstream(dir / "short") << "abc";
    // Three bytes cannot hold even the 8-byte length prefix.
    EXPECT_FALSE(Safetensors::open(dir / "short"));
    // A header length beyond the file.
    std::ofstream big(dir / "big", std::ios::binary);
    // A header length of 2^40 bytes, far beyond the two bytes that follow it in the file.
    const std::uint64_t n = 1ull << 40;
    big.write(reinterpret_cast<const char*>(&n), 8);
    big << "{}";
    big.close();
    EXPECT_FALSE(Safetensors::open(dir / "big"));
    std::filesystem::remove_all(dir);
}

TEST(WeightLoader, FillsEveryTensorWithTheFilesValuesOverSeveralThreads) {
    // A tensor large enough to be split between threads (600,000 values), with values that
    // round, overflow and fall below binary16's normal range; small F16 and BF16 tensors.
    const auto dir = mltest::makeTempDir("zeduv-weights");
    // 600 × 1000 float32 values, 2,400,000 bytes; the small tensors follow at offsets 2,400,000,
    // 2,400,004 and 2,400,008.
    std::vector<float> big(600000);
    // Values step by 0.001 from -3.3 up to 4.618 and repeat every 7919 elements, so most of them
    // must round when made binary16.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = 0.001f * float(i % 7919) - 3.3f;
    // 70000 is beyond binary16's largest finite value, 65504, and 1e-6 is below its smallest
    // normal value, about 6.1e-5.
    big[5] = 70000.0f;
    big[599999] = 1e-6f;
    // 0x0001 is the smallest binary16 subnormal and 0x7C00 is binary16 infinity; both must pass
    // through untouched.
    const std::uint16_t f16[4] = {platform::ml::Float16(0.5f).bits, platform::ml::Float16(-3.0f).bits, 0x0001, 0x7C00};
    const std::uint16_t bf16[2] = {0x3F80, 0xC0A0};  // 1, -5
    std::string data(reinterpret_cast<const char*>(big.data()), big.size() * 4);
    data.append(reinterpret_cast<const char*>(f16), 8);
    data.append(reinterpret_cast<const char*>(bf16), 4);
    const auto file = writeSafetensors(dir,
                                       R"({"big": {"dtype": "F32", "shape": [600, 1000], "data_offsets": [0, 2400000]},
                                           "h": {"dtype": "F16", "shape": [2], "data_offsets": [2400000, 2400004]},
                                           "h2": {"dtype": "F16", "shape": [2], "data_offsets": [2400004, 2400008]},
                                           "b": {"dtype": "BF16", "shape": [2], "data_offsets": [2400008, 2400012]}})",
                                       data);
    auto st = Safetensors::open(file);
    ASSERT_TRUE(st) << st.error().message;

    namespace kernels = platform::ml::kernels;
    // The kernel picked for this machine decides the packed layout checked below.
    const kernels::MatrixKernel kernel = kernels::matrixKernel();
    platform::ml::WeightSpan<float> floats, joined;
    platform::ml::WeightMatrix packed;
    platform::ml::WeightSpan<std::uint16_t> halves, halvesOfHalves;
    std::shared_ptr<const void> block;
    {
        WeightLoader loader(*st);
        // [1200, 1000] for the matrix kernel: a partial last strip, two depth blocks, and the
        // join of the two tensors inside a strip.
        packed = loader.packedFloats({"big", WeightLoader::zeros}, {600, 1000}, kernel);
        floats = loader.floats({"big"}, {600, 1000});
        halves = loader.halves({"big"}, {600, 1000});
        // h is F16 and b is BF16, both widened to float, with a zero block of two between them:
        // 0.5, -3, 0, 0, 1, -5.
        joined = loader.floats({"h", WeightLoader::zeros, "b"}, {2});
        // The F16 bits of h2 are kept as they are, and the BF16 values 1 and -5 are converted to
        // their binary16 bits.
        halvesOfHalves = loader.halves({"h2", "b"}, {2});
        // Four threads share the work; the returned block owns the memory that every span points
        // into.
        auto filled = loader.fill(4);
        ASSERT_TRUE(filled) << filled.error().message;
        block = filled.value();
    }  // the spans live on with the block, not the loader
    ASSERT_EQ(floats.size(), big.size());
    ASSERT_EQ(halves.size(), big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), floats.begin()));
    std::size_t wrong = 0;
    // Counts each element whose half bits differ from floatToHalfBits of the same float, which
    // covers rounding, overflow and subnormals in one pass.
    for (std::size_t i = 0; i < big.size(); ++i) wrong += halves[i] != platform::ml::floatToHalfBits(big[i]);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(halves[5], 0x7C00);  // past the largest half: infinity
    // Both spans must start on 64-byte boundaries.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(floats.data()) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(halves.data()) % 64, 0u);
    EXPECT_EQ(std::vector<float>(joined.begin(), joined.end()), (std::vector<float>{0.5f, -3.0f, 0.0f, 0.0f, 1.0f, -5.0f}));
    // The [1200, 1000] join: the big tensor followed by 600,000 zeros, as the zeros entry asked.
    std::vector<float> matrix(big);
    matrix.resize(2 * big.size(), 0.0f);
    // With the blas kernel nothing is repacked, so the first 600,000 values equal the file's.
    if (kernel == kernels::MatrixKernel::blas) {
        EXPECT_TRUE(std::equal(big.begin(), big.end(), packed.values.begin()));  // as it lies
    } else {
        std::vector<float> expected(kernels::packedTransposedSize(kernel, 1200, 1000));
        // The expected layout comes from packing the joined matrix in one call over every strip;
        // the loader must produce the same values even though its fill ran over four threads.
        kernels::packTransposed(kernel, matrix.data(), 1000, 1200, 1000, 0, kernels::packedStripCount(kernel, 1200), expected.data());
        ASSERT_EQ(packed.values.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), packed.values.begin()));
        std::vector<float> back(matrix.size());
        // Unpacking must give back the whole matrix, zero half included, which shows that neither
        // the partial last strip nor the join left stray values.
        kernels::unpackTransposed(kernel, packed.values.data(), 1200, 1000, back.data(), 1000);
        EXPECT_EQ(back, matrix);
    }
    EXPECT_EQ(std::vector<std::uint16_t>(halvesOfHalves.begin(), halvesOfHalves.end()),
              (std::vector<std::uint16_t>{0x0001, 0x7C00, platform::ml::Float16(1.0f).bits, platform::ml::Float16(-5.0f).bits}));
    std::filesystem::remove_all(dir);
}

TEST(WeightLoader, AMissingTensorOrAnotherShapeFailsTheFill) {
    const auto dir = mltest::makeTempDir("zeduv-weights");
    const float values[4] = {1, 2, 3, 4};
    const auto file = writeSafetensors(dir, R"({"w": {"dtype": "F32", "shape": [2, 2], "data_offsets": [0, 16]}})",
                                       std::string(reinterpret_cast<const char*>(values), 16));
    const auto st = Safetensors::open(file).value();
    struct Case {
        std::string name;
        std::vector<std::int64_t> shape;
        std::string message;
    };
    // One case asks for a tensor the file does not hold; the other asks for the right tensor under
    // a different shape with the same four elements.
    for (const Case& c : {Case{"gone", {2, 2}, "Checkpoint lacks tensor gone"},
                          Case{"w", {4}, "Tensor w has shape 2x2, expected 4"}}) {
        WeightLoader loader(st);
        // A valid request sits beside the bad one, and the whole fill still fails.
        EXPECT_EQ(loader.floats({"w"}, {2, 2}).size(), 4u);
        // The bad request gets an empty span at once; its error only surfaces from fill.
        EXPECT_EQ(loader.halves({c.name}, c.shape).size(), 0u) << c.name;
        const auto filled = loader.fill(2);
        ASSERT_FALSE(filled) << c.name;
        // Messages are compared in full, including the 2x2 form of the stored shape.
        EXPECT_EQ(filled.error().message, c.message);
    }
    std::filesystem::remove_all(dir);
}
