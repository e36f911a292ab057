#include "Zeduv/Engines/AdaptiveConcurrencyStore.h"
#include "kit/AdaptiveConcurrency.h"

#include <gtest/gtest.h>

namespace {

using kit::AdaptiveConcurrency::Decision;
using kit::AdaptiveConcurrency::decide;

TEST(AdaptiveConcurrency, DecisionsTable) {
    struct Case {
        std::optional<int> cap;
        int chunks, failures, streak;
        Decision expected;
    };
    const Case cases[] = {
        // Back-off: the smaller of one below and 60 %, never below 1.
        {std::nullopt, 10, 1, 0, {6, 0}},
        {6, 10, 2, 4, {3, 0}},
        {3, 10, 1, 0, {1, 0}},
        {1, 10, 1, 0, {1, 0}},
        {std::nullopt, 2, 1, 0, {1, 0}},
        {std::nullopt, 4, 3, 0, {2, 0}},
        {std::nullopt, 12, 4, 0, {7, 0}},
        {std::nullopt, 0, 1, 0, {1, 0}},  // nothing to go by: 1
        // Clean runs: the streak counts, the third clean run probes one higher.
        {std::nullopt, 5, 0, 5, {std::nullopt, 6}},
        {6, 5, 0, 0, {6, 1}},
        {6, 5, 0, 1, {6, 2}},
        {6, 5, 0, 2, {7, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decide(c.cap, c.chunks, c.failures, c.streak), c.expected)
            << "cap " << c.cap.value_or(-1) << " chunks " << c.chunks << " failures " << c.failures << " streak " << c.streak;
    }
    // The constants are parameters: a factor of 0.5 from 10 gives 5.
    EXPECT_EQ(decide(10, 10, 1, 0, 3, 0.5), (Decision{5, 0}));
    EXPECT_EQ(decide(4, 10, 0, 0, 1), (Decision{5, 0}));
}

TEST(AdaptiveConcurrencyStore, ReadsDecidesAndWritesBack) {
    auto defaults = platform::core::Defaults::inMemory();
    zeduv::AdaptiveConcurrencyStore store(defaults.get());
    const char* cap = zeduv::AdaptiveConcurrencyStore::capKey;
    const char* streak = zeduv::AdaptiveConcurrencyStore::streakKey;
    EXPECT_EQ(std::string(cap), "whisperConcurrencyCap");
    EXPECT_EQ(std::string(streak), "whisperConcurrencyCleanStreak");

    // A stored cap of 0 or below is no cap, and the next decision treats it so.
    for (std::int64_t stored : {0, -3}) {
        defaults->setInteger(cap, stored);
        defaults->setInteger(streak, 0);
        EXPECT_EQ(store.cap(), std::nullopt);
        store.record(10, 1);
        EXPECT_EQ(defaults->integer(cap), 6);
    }

    defaults->setInteger(cap, 6);
    defaults->setInteger(streak, 2);
    store.record(3, 0);
    EXPECT_EQ(defaults->integer(cap), 7);
    EXPECT_EQ(defaults->integer(streak), 0);

    defaults->remove(cap);
    defaults->setInteger(streak, 5);
    store.record(3, 0);
    EXPECT_FALSE(defaults->hasStoredValue(cap));
    EXPECT_EQ(defaults->integer(streak), 6);
}

}  // namespace
