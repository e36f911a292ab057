/*
 * Checks the thread-safety helpers, the JSON form of a locked property, run identifiers,
 * model-state texts, error descriptions and checked numeric casts. Each thread test starts several
 * workers that work on one shared object, joins them all, and only then asserts on an atomic
 * tally, so a race shows up as a count rather than a failure inside a worker.
 */
#include "OstrelCore/ConcurrencyUtilities.h"
#include "OstrelCore/EarlyStopActor.h"
#include "OstrelCore/ModelState.h"
#include "OstrelCore/NumericCast.h"
#include "OstrelCore/OstrelCoreError.h"
#include "OstrelCore/PropertyLock.h"
#include "OstrelCore/UnfairLock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace ostrelcore;

namespace {

TEST(UnfairLock, ThrowingBodyReleasesTheLock) {
    UnfairLock lock;
    // The second withLock would block if the throwing body had left the lock held, so the test
    // needs the lock released during unwinding.
    EXPECT_THROW(lock.withLock([]() -> int { throw std::runtime_error("body failed"); }), std::runtime_error);
    EXPECT_EQ(lock.withLock([] { return 7; }), 7);
}

// A locked property encodes as its bare wrapped value: nullopt gives null and 1.5 gives 1.5.
// Decoding a JSON string into an int property throws the library's exception.
TEST(PropertyLock, OptionalEncodesAsNullOrBareNumber) {
    PropertyLock<std::optional<float>> absent(std::nullopt);
    PropertyLock<std::optional<float>> present(1.5f);
    nlohmann::json a = absent;
    nlohmann::json p = present;
    EXPECT_TRUE(a.is_null());
    EXPECT_EQ(p.dump(), "1.5");

    auto decoded = nlohmann::json::parse("null").get<PropertyLock<std::optional<float>>>();
    EXPECT_FALSE(decoded.wrappedValue().has_value());
    EXPECT_EQ(nlohmann::json::parse("2.5").get<PropertyLock<std::optional<float>>>().wrappedValue(), 2.5f);
    EXPECT_THROW(nlohmann::json::parse("\"x\"").get<PropertyLock<int>>(), nlohmann::json::exception);
}

TEST(PropertyLock, CopySharesTheLockAndConcurrentWritesStayWhole) {
    PropertyLock<std::vector<int>> property(std::vector<int>{1, 2});
    PropertyLock<std::vector<int>> copy = property;
    // A copy shares the original's lock object rather than getting a new one, as the equal lock()
    // values show.
    EXPECT_EQ(copy.lock(), property.lock());
    EXPECT_EQ(copy.wrappedValue(), (std::vector<int>{1, 2}));

    // Writers store whole vectors of one repeated value; a reader never sees a mix.
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each writer stores 64 copies of its own id and reads the value back. Any mixed
                // vector would mean a read overlapped a write.
                property.setWrappedValue(std::vector<int>(64, t));
                auto seen = property.wrappedValue();
                for (int v : seen) {
                    if (v != seen.front()) torn = true;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(torn);
}

TEST(EarlyStopActor, SetGetRemove) {
    EarlyStopActor actor;
    UUID run;
    // An unknown run reads as false, and removing it gives empty. A run set to false is still
    // stored, so remove returns false, not empty.
    EXPECT_FALSE(actor.get(run));
    EXPECT_EQ(actor.remove(run), std::nullopt);
    actor.set(true, run);
    EXPECT_TRUE(actor.get(run));
    EXPECT_EQ(actor.remove(run), std::optional<bool>(true));
    EXPECT_FALSE(actor.get(run));
    actor.set(false, run);
    EXPECT_EQ(actor.remove(run), std::optional<bool>(false));
}

TEST(EarlyStopActor, ConcurrentRunsKeepTheirOwnFlags) {
    EarlyStopActor actor;
    constexpr int runsPerThread = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < runsPerThread; ++i) {
                UUID run;
                // (i + t) % 2 alternates the flag across iterations, and each iteration uses a
                // fresh UUID, so every run's flag is private to one thread.
                bool stop = (i + t) % 2 == 0;
                actor.set(false, run);
                if (stop) actor.set(true, run);
                if (actor.get(run) != stop) ++wrong;
                if (actor.remove(run) != std::optional<bool>(stop)) ++wrong;
                // After one remove, a second remove of the same run must find nothing.
                if (actor.remove(run).has_value()) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(UUIDTest, StringRoundTripAndUniqueness) {
    UUID a;
    UUID b;
    EXPECT_NE(a, b);
    std::string text = a.uuidString();
    ASSERT_EQ(text.size(), 36u);
    // Position 14 holds the version digit, which is 4 for a randomly generated UUID.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(UUID::fromString(text), a);
    EXPECT_FALSE(UUID::fromString("not-a-uuid"));
}

TEST(ModelState, DescriptionsAndBusyFlags) {
    const char* expected[] = {"Unloading", "Unloaded", "Loading", "Loaded",
                              "Specializing", "Specialized", "Downloading", "Downloaded"};
    for (std::size_t i = 0; i < allModelStates.size(); ++i) {
        EXPECT_EQ(description(allModelStates[i]), expected[i]);
        // allModelStates alternates in-progress and finished states, so even indexes (Unloading,
        // Loading, Specializing, Downloading) are busy.
        EXPECT_EQ(isBusy(allModelStates[i]), i % 2 == 0);
    }
    // prewarmed is not in allModelStates and is checked separately as not busy.
    EXPECT_FALSE(isBusy(ModelState::prewarmed));
    EXPECT_TRUE(isBusy(ModelState::downloading));
}

TEST(OstrelCoreError, DescriptionIsTheMessage) {
    auto e = OstrelCoreError::invalidConfiguration("Cannot load in state: Loading");
    EXPECT_EQ(e.errorDescription(), "Cannot load in state: Loading");
}

TEST(NumericCast, RefusesWhatDoesNotFit) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // checkedTruncate cuts toward zero (2.9 gives 2, -2.9 gives -2). checkedRound rounds halves
    // away from zero (2.5 gives 3, -2.5 gives -3).
    EXPECT_EQ(checkedTruncate<int>(2.9f), 2);
    EXPECT_EQ(checkedTruncate<int>(-2.9), -2);
    EXPECT_EQ(checkedRound<int>(2.5f), 3);
    EXPECT_EQ(checkedRound<int>(-2.5), -3);
    EXPECT_FALSE(checkedTruncate<int>(std::nanf("")));
    EXPECT_FALSE(checkedTruncate<int>(inf));
    // NaN, infinity and 3e9, which is above the int maximum, all give empty rather than an
    // undefined cast.
    EXPECT_FALSE(checkedTruncate<int>(3e9));
    // -2^63 is exactly the int64 minimum and converts. +2^63 is one past the maximum and is
    // refused.
    EXPECT_EQ(checkedTruncate<std::int64_t>(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(checkedTruncate<std::int64_t>(9223372036854775808.0));
    EXPECT_GE(ConcurrencyUtilities::activeProcessorCount(), 1u);
}

}  // namespace
