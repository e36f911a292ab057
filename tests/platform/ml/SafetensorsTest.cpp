// The checkpoint reader: types, and headers that do not fit their file.
#include "TestSupport.h"

#include "platform/ml/Float16.h"
#include "platform/ml/Safetensors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using platform::ml::Safetensors;

namespace {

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
    std::string data(reinterpret_cast<const char*>(f32), 12);
    data.append(reinterpret_cast<const char*>(f16), 4);
    const auto file = writeSafetensors(dir,
                                       R"({"a": {"dtype": "F32", "shape": [3], "data_offsets": [0, 12]},
                                           "b": {"dtype": "F16", "shape": [1, 2], "data_offsets": [12, 16]},
                                           "__metadata__": {"format": "pt"}})",
                                       data);
    auto st = Safetensors::open(file);
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(st->floats("a", {3}).value(), (std::vector<float>{1.0f, -2.5f, 0.1f}));
    EXPECT_EQ(st->floats("b", {1, 2}).value(), (std::vector<float>{0.5f, -3.0f}));
    EXPECT_EQ(st->halves("a", {3}).value()[2], platform::ml::Float16(0.1f).bits);
    EXPECT_FALSE(st->floats("a", {1, 3}));
    EXPECT_FALSE(st->floats("missing", {3}));
    std::filesystem::remove_all(dir);
}

TEST(Safetensors, RefusesHeadersThatDoNotFitTheFile) {
    const auto dir = mltest::makeTempDir("zeduv-st");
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
        EXPECT_FALSE(Safetensors::open(file)) << header;
    }
    std::ofstream(dir / "short") << "abc";
    EXPECT_FALSE(Safetensors::open(dir / "short"));
    // A header length beyond the file.
    std::ofstream big(dir / "big", std::ios::binary);
    const std::uint64_t n = 1ull << 40;
    big.write(reinterpret_cast<const char*>(&n), 8);
    big << "{}";
    big.close();
    EXPECT_FALSE(Safetensors::open(dir / "big"));
    std::filesystem::remove_all(dir);
}
