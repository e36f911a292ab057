// Multi-array creation, index arithmetic and element writes; compute-unit texts.
#include "Murova/MLModelExtensions.h"
#include "Murova/MLMultiArrayExtensions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murova;
using platform::ml::DataType;

// The initial value is written only when its C++ type matches the element type. Otherwise the
// array keeps zeros, as the double case below shows.
TEST(MultiArrayCreation, InitialValueIsWrittenOnlyWhenItsTypeMatches) {
    auto half = makeMultiArray({1, 448}, DataType::Float16, Float16(0.0f));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->shape(), (std::vector<std::int64_t>{1, 448}));
    for (float v : half->toFloats()) ASSERT_EQ(v, 0.0f);

    auto minus = makeMultiArray({1, 4}, DataType::Float16, Float16(-10000.0f));
    // The raw 16-bit pattern is compared directly, so the check covers the stored half encoding
    // and not just a float read-back.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(minus->dataAs<std::uint16_t>()[i], 0xF0E2);

    auto mismatched = makeMultiArray({1, 448}, DataType::Float16, 1.0);  // a double into a half array
    ASSERT_TRUE(mismatched);
    for (float v : mismatched->toFloats()) ASSERT_EQ(v, 0.0f);

    auto floats = makeMultiArray({2, 3}, DataType::Float32, 1.5f);
    EXPECT_EQ(floats->toFloats(), std::vector<float>(6, 1.5f));
    auto ints = makeMultiArray({3}, DataType::Int32, std::int32_t{-7});
    EXPECT_EQ(ints->toInt32s(), (std::vector<std::int32_t>{-7, -7, -7}));

    // Creation fails for an empty shape with MLMultiArrayCreationError, and it also fails for a
    // negative dimension.
    auto empty = makeMultiArray({}, DataType::Float16, Float16(0.0f));
    ASSERT_FALSE(empty);
    ASSERT_TRUE(std::holds_alternative<MLMultiArrayCreationError>(empty.error()));
    EXPECT_EQ(describe(empty.error()), "Failed to create IOSurface-backed pixel buffer for MLMultiArray");
    EXPECT_FALSE(makeMultiArray({-1, 2}, DataType::Float32, 0.0f));
}

TEST(MultiArrayCreation, IntegerArraysFromTokenLists) {
    // The second argument is the rank of the result: 1 gives shape {3} and 2 gives {1, 3}. A rank
    // of 0 is refused.
    auto one = multiArrayFrom({50258, 50259, 50359}, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->shape(), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(one->dataType(), DataType::Int32);
    EXPECT_EQ(one->toInt32s(), (std::vector<std::int32_t>{50258, 50259, 50359}));
    EXPECT_EQ(multiArrayFrom({50258, 50259, 50359}, 2)->shape(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_FALSE(multiArrayFrom({1}, 0));
    // 2^31 does not fit in Int32, so the whole array is refused rather than wrapped.
    EXPECT_FALSE(multiArrayFrom({1ll << 31}, 1));
}

TEST(MultiArrayIndexes, LinearOffsetUsesThePositionsBothListsHave) {
    MLMultiArray a({1, 1, 448}, DataType::Float16);
    // Only positions present in both lists count. With indexes {0, 2} and strides {10, 1, 1}, the
    // offset is 0·10 + 2·1 = 2.
    EXPECT_EQ(linearOffset(a, {0, 0, 5}, std::vector<std::int64_t>{448, 448, 1}), 5);
    EXPECT_EQ(linearOffset(a, {0, 2}, std::vector<std::int64_t>{10, 1, 1}), 2);
    MLMultiArray b({2, 3, 4}, DataType::Float32);
    // Without strides, the row-major strides of shape {2, 3, 4} are {12, 4, 1}, giving 1·12 + 2·4
    // + 3 = 23.
    EXPECT_EQ(linearOffset(b, {1, 2, 3}), 12 + 8 + 3);
}

TEST(MultiArrayWrites, FillSkipsIndexesOutsideTheArray) {
    MLMultiArray logits({1, 1, 10}, DataType::Float16);
    const Float16 minusInfinity(-INFINITY);
    // Token ids can come from the caller's options: ids past the vocabulary, negative ids and
    // tuples longer than the shape write nothing.
    const std::size_t written = fill(logits, {{0, 0, 3}, {0, 0, 9}, {0, 0, 10}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0, 0}}, minusInfinity);
    EXPECT_EQ(written, 2u);
    const auto v = logits.toFloats();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(std::isinf(v[i]), i == 3 || i == 9) << i;
    // A float value does not match Float16 elements, so nothing is written and the count is 0.
    EXPECT_EQ(fill(logits, {{0, 0, 1}}, 1.0f), 0u);  // the value's type must be the element type

    MLMultiArray ints({2, 2}, DataType::Int32);
    // Index {1, 1} in a 2×2 array is offset 3.
    EXPECT_EQ(fill(ints, {{1, 1}}, std::int32_t{4}), 1u);
    EXPECT_EQ(ints.toInt32s()[3], 4);
}

TEST(MultiArrayWrites, FillLastDimensionClipsToTheArray) {
    MLMultiArray logits({1, 1, 8}, DataType::Float16);
    // The range is start to end, exclusive. 3 to 3 is empty, 6 to 100 is clipped to positions 6
    // and 7, and -5 to 1 is clipped to position 0.
    EXPECT_EQ(fillLastDimension(logits, 3, 3, Float16(1.0f)), 0u);
    EXPECT_EQ(fillLastDimension(logits, 6, 100, Float16(1.0f)), 2u);
    EXPECT_EQ(fillLastDimension(logits, -5, 1, Float16(2.0f)), 1u);
    EXPECT_EQ(logits.toFloats(), (std::vector<float>{2, 0, 0, 0, 0, 0, 1, 1}));
    MLMultiArray other({2, 8}, DataType::Float16);
    // An array with a leading dimension of 2 gets no writes even for the full range 0 to 8.
    EXPECT_EQ(fillLastDimension(other, 0, 8, Float16(1.0f)), 0u);
}

// A raw value outside the enum, such as 42, falls back to "unknown" and "Unknown" instead of
// failing.
TEST(ComputeUnits, Texts) {
    const struct {
        MLComputeUnits units;
        const char* description;
        const char* displayName;
    } cases[] = {
        {MLComputeUnits::cpuOnly, "cpuOnly", "CPU"},
        {MLComputeUnits::cpuAndGPU, "cpuAndGPU", "GPU"},
        {MLComputeUnits::all, "all", "All"},
        {MLComputeUnits::cpuAndNeuralEngine, "cpuAndNeuralEngine", "Neural Engine"},
        {static_cast<MLComputeUnits>(42), "unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(description(c.units), c.description);
        EXPECT_EQ(displayName(c.units), c.displayName);
    }
}
