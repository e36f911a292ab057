// The decoder state: its fresh contents and the mask reset between windows.
#include "Murova/DecodingInputs.h"
#include "Murova/RecognizerExtensions.h"

#include <gtest/gtest.h>

using namespace murova;

namespace {

// Every test starts from this state: a one-token prompt with 8, 224 and 1500 as the sizes, so the
// key cache is {1, 8, 1, 224} and the alignment weights are {224, 1500}.
std::shared_ptr<DecodingInputs> fresh() {
    auto made = DecodingInputs::create({50258}, 8, 224, 1500);
    EXPECT_TRUE(made);
    return made.value();
}

}  // namespace

// In a fresh state only position 0 is open: the update mask is 1 there and the padding mask is 0,
// while every other position is 0 and -10000.
TEST(DecodingInputs, FreshStateHoldsTheStartValues) {
    auto in = fresh();
    EXPECT_EQ(in->initialPrompt(), std::vector<int>{50258});
    EXPECT_EQ(in->inputIds().toInt32s(), std::vector<std::int32_t>{0});
    EXPECT_EQ(in->cacheLength().toInt32s(), std::vector<std::int32_t>{0});
    EXPECT_EQ(in->keyCache().shape(), (std::vector<std::int64_t>{1, 8, 1, 224}));
    EXPECT_EQ(in->keyCache().dataType(), platform::ml::DataType::Float16);
    EXPECT_EQ(in->valueCache().toFloats(), std::vector<float>(8 * 224, 0.0f));
    EXPECT_EQ(in->alignmentWeights().shape(), (std::vector<std::int64_t>{224, 1500}));
    EXPECT_EQ(in->prefillKeyCache().shape(), (std::vector<std::int64_t>{1, 8, 1, 224}));
    const auto update = in->kvCacheUpdateMask().toInt32s();
    const auto padding = in->decoderKeyPaddingMask().toFloats();
    for (int i = 0; i < 224; ++i) {
        EXPECT_EQ(update[i], i == 0 ? 1 : 0) << i;
        EXPECT_EQ(padding[i], i == 0 ? 0.0f : -10000.0f) << i;
    }
    // Reads the padding mask's raw 16-bit storage at position 1, so the test pins the stored
    // Float16 bits and not just a converted float.
    EXPECT_EQ(in->decoderKeyPaddingMask().dataAs<std::uint16_t>()[1], 0xF0E2);
}

// Cases cover an empty prefix, a context of zero, a context past the 224 slots and a negative
// prefix; for {3, 100}, position 3 gets update 1, positions 0..3 get padding 0, 4..99 get -10000,
// and 100..223 keep the marks 9 and 5.
TEST(DecodingInputs, ResetOpensThePrefilledPositions) {
    const struct {
        int prefilled, context;
    } cases[] = {{0, 224}, {3, 224}, {3, 100}, {5, 0}, {2, 1000}, {-1, 224}};
    for (const auto& c : cases) {
        auto in = fresh();
        // Marks that reset must leave alone: a cache value past p and mask values past m.
        in->keyCache().setValue(10, 7.0);
        for (int i = 0; i < 224; ++i) {
            in->kvCacheUpdateMask().setValue(i, 9);
            in->decoderKeyPaddingMask().setValue(i, 5.0);
        }
        in->reset(c.prefilled, c.context);
        EXPECT_EQ(in->cacheLength().toInt32s()[0], c.prefilled);
        EXPECT_EQ(in->keyCache().value(10), 7.0);
        const auto update = in->kvCacheUpdateMask().toInt32s();
        const auto padding = in->decoderKeyPaddingMask().toFloats();
        for (int i = 0; i < 224; ++i) {
            if (i >= c.context) {
                ASSERT_EQ(update[i], 9) << c.prefilled << "/" << c.context << " at " << i;
                ASSERT_EQ(padding[i], 5.0f) << c.prefilled << "/" << c.context << " at " << i;
            } else {
                ASSERT_EQ(update[i], i == c.prefilled ? 1 : 0) << c.prefilled << "/" << c.context << " at " << i;
                ASSERT_EQ(padding[i], i <= c.prefilled ? 0.0f : -10000.0f) << c.prefilled << "/" << c.context << " at " << i;
            }
        }
    }
}

// Hyphens become spaces, while other punctuation, including the em dash, is dropped without one;
// containment matches on start time even when the text differs, and a 0.1 s shift breaks the
// match.
TEST(RecognizerText, NormalizedFormAndSegmentContainment) {
    EXPECT_EQ(normalized("Well-Known,  Fact!"), "well known fact");
    EXPECT_EQ(normalized("  Ça—va? "), "çava");
    TranscriptionSegment a, b, c;
    a.start = 0.0f;
    b.start = 2.5f;
    b.text = "one";
    c.start = 2.5f;
    c.text = "other";
    EXPECT_TRUE(contains({a, b}, c));
    c.start = 2.6f;
    EXPECT_FALSE(contains({a, b}, c));
}
