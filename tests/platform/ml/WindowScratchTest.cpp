// The working memory a window's stages share: kept between windows, a block of its own for a
// stage that runs while it is out, and gone with the last stage that holds it.
#include "platform/ml/WindowScratch.h"

#include <gtest/gtest.h>

#include <cstdint>

using platform::ml::WindowScratch;

namespace {

bool alignedTo(const float* p, std::uintptr_t bytes) { return reinterpret_cast<std::uintptr_t>(p) % bytes == 0; }

}  // namespace

TEST(WindowScratch, KeepsTheLargerBlockAndLendsAFreshOneWhileItIsOut) {
    WindowScratch scratch;
    scratch.reserve(1000, 2);
    EXPECT_EQ(scratch.keptSize(), 1000u);
    float* kept = nullptr;
    {
        WindowScratch::Block first = scratch.take(600);
        kept = first.data();
        EXPECT_EQ(first.size(), 1000u);
        EXPECT_TRUE(alignedTo(kept, 64));
        EXPECT_EQ(first.data()[999], 0.0f);  // fresh memory comes zeroed
        first.data()[0] = 7.0f;
        EXPECT_EQ(scratch.keptSize(), 0u);
        // A second stage at once gets a block of its own, of its size.
        WindowScratch::Block second = scratch.take(3000);
        EXPECT_NE(second.data(), kept);
        EXPECT_EQ(second.size(), 3000u);
    }
    // Both came back; the larger stays.
    EXPECT_EQ(scratch.keptSize(), 3000u);
    WindowScratch::Block again = scratch.take(2000);
    EXPECT_NE(again.data(), kept);
    EXPECT_EQ(again.size(), 3000u);
}

TEST(WindowScratch, TheSameBlockServesWindowAfterWindow) {
    WindowScratch scratch;
    float* first = nullptr;
    {
        WindowScratch::Block block = scratch.take(1u << 20);  // 4 MB: on a 2 MB boundary
        first = block.data();
        EXPECT_TRUE(alignedTo(first, 2u << 20));
        block.data()[5] = 3.0f;
    }
    WindowScratch::Block block = scratch.take(1000);
    EXPECT_EQ(block.data(), first);
    EXPECT_EQ(block.data()[5], 3.0f);  // what the last user left: a stage writes what it reads
    // A larger need than the kept block makes a new one.
    WindowScratch::Block larger = scratch.take(2u << 20);
    EXPECT_NE(larger.data(), first);
}

TEST(WindowScratch, StagesShareOneWhileAnyHoldsIt) {
    auto a = WindowScratch::shared();
    auto b = WindowScratch::shared();
    EXPECT_EQ(a, b);
    a->reserve(100, 1);
    const std::weak_ptr<WindowScratch> held = a;
    a.reset();
    b.reset();
    EXPECT_TRUE(held.expired());  // its memory went with the last stage
    EXPECT_EQ(WindowScratch::shared()->keptSize(), 0u);
}
