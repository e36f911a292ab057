/*
 * Tests the transcription router and the race it runs between a cloud and a local engine. Fake
 * engines and a virtual clock make every timing exact and instant. A speech gate runs first; then
 * either the local engine runs alone or a race starts the cloud at once and the local side after
 * the head start or on cloud failure. The tests check the winner, attribution, errors and which
 * side is cancelled. They also check that races never wait on the loser or starve the shared pool.
 */
#include "kit/TranscriptionRace.h"
#include "kit/TranscriptionRouter.h"
#include "kit/engines/FakeEngine.h"
#include "kit/engines/VirtualScheduler.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>

namespace {

using enginetest::FakeEngine;
using enginetest::VirtualScheduler;
using kit::EngineAttribution;
using kit::TranscriptionAttempt;
using kit::TranscriptionEngineChoice;
using kit::TranscriptionOutcome;
using kit::TranscriptionRace;
using kit::TranscriptionRouter;

const kit::AudioSamples kClip(16000 * 3, 0.1f);  // 3 s
const kit::Vocabulary kWords{"Zeduv", "Murova"};

// Builds a router with the 600 s length limit at 16000 samples per second; the default gate treats
// every clip as speech.
TranscriptionRouter makeRouter(std::shared_ptr<FakeEngine> cloud, std::shared_ptr<FakeEngine> local,
                               std::shared_ptr<kit::RaceScheduler> scheduler, double headStart = 1.5,
                               TranscriptionRouter::SpeechGate gate = [](const kit::AudioSamples&) { return true; }) {
    return TranscriptionRouter(std::move(cloud), std::move(local), std::move(gate), 600, 16000, headStart,
                               std::move(scheduler));
}

// The first settle wins; later settles and failures are ignored, so value() returns at once. Only
// a second failure with nothing settled yields nullopt.
TEST(TranscriptionRace, SettlesOnceWithTheFirstOutcome) {
    TranscriptionRace race;
    race.settle(TranscriptionAttempt::local("first"));
    race.settle(TranscriptionAttempt::cloud("second"));
    race.attemptFailed();
    race.attemptFailed();
    EXPECT_EQ(race.value(), TranscriptionAttempt::local("first"));  // at once: already settled

    TranscriptionRace failing;
    failing.attemptFailed();
    EXPECT_FALSE(failing.isSettled()) << "one side can still win";
    failing.attemptFailed();
    EXPECT_EQ(failing.value(), std::nullopt);
}

// value() blocks a caller that arrives before any outcome and wakes it on settle; the 10 s bound
// turns a missed wake-up into a failure instead of a hang.
TEST(TranscriptionRace, WakesAWaiterThatCameFirst) {
    TranscriptionRace race;
    auto waiter = std::async(std::launch::async, [&] { return race.value(); });
    race.settle(TranscriptionAttempt::cloud("late"));
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), TranscriptionAttempt::cloud("late"));
}

// Each timing and failure order of a cloud-choice race, on virtual time.
TEST(TranscriptionRouter, RaceTimingsAndFailureOrders) {
    struct Case {
        const char* name;
        std::vector<FakeEngine::Answer> cloud;
        std::vector<FakeEngine::Answer> local;
        double headStart;
        std::optional<TranscriptionOutcome> expected;  // nullopt: fails with `error`
        int localCalls;
        long long localStartMin, localStartMax;  // first local start, virtual ms
        bool cloudCancelled;
        kit::TranscriptionError error = {"fake", 7, "engine failed"};  // the rerun's error
    };
    const auto noText = TranscriptionRouter::noTextWithoutTheCloud();
    const auto model = "Whisper Small";
    const auto cloudWon = TranscriptionOutcome("cloud text", EngineAttribution::cloud());
    const auto localWon = TranscriptionOutcome("local text", EngineAttribution::cloudFailedLocal(model));
    // Virtual ms: with a 1.5 s head start the local side starts at 1500 unless the cloud fails
    // earlier (failing at 300 gives a start in 300–350). Local 1000 ms from 1500 ends at 2500, so
    // it beats a 5000 ms cloud, which is then cancelled, but loses to a 2000 ms cloud. When both
    // fail, the local engine's second answer is a rerun. Empty or blank local text without cloud
    // text fails with noTextWithoutTheCloud, while empty cloud text is a valid result.
    const Case cases[] = {
        {"cloud answers within the head start", {FakeEngine::ok("cloud text", 500)}, {FakeEngine::ok("local text")},
         1.5, cloudWon, 0, 0, 0, false},
        {"cloud fails early: local starts within one poll", {FakeEngine::fail(300)},
         {FakeEngine::ok("local text", 1000)}, 1.5, localWon, 1, 300, 350, false},
        {"local finishes first while cloud still runs", {FakeEngine::ok("cloud text", 5000)},
         {FakeEngine::ok("local text", 1000)}, 1.5, localWon, 1, 1500, 1500, true},
        {"slow cloud still beats a slower local", {FakeEngine::ok("cloud text", 2000)},
         {FakeEngine::ok("local text", 1000)}, 1.5, cloudWon, 1, 1500, 1500, false},
        {"head start 0 starts both at once", {FakeEngine::ok("cloud text", 400)},
         {FakeEngine::ok("local text", 100)}, 0.0, localWon, 1, 0, 0, true},
        {"both fail: local runs again and wins", {FakeEngine::fail(100)},
         {FakeEngine::fail(200), FakeEngine::ok("local text")}, 1.5, localWon, 2, 100, 150, false},
        {"both fail and so does the rerun", {FakeEngine::fail(100)}, {FakeEngine::fail(200), FakeEngine::fail(0, 7)},
         1.5, std::nullopt, 2, 100, 150, false},
        {"local fails first, cloud then succeeds", {FakeEngine::ok("cloud text", 3000)},
         {FakeEngine::fail(100)}, 1.5, cloudWon, 1, 1500, 1500, false},
        // A local engine that hears nothing is no proof of silence when the cloud gave no text.
        {"cloud fails, local hears nothing", {FakeEngine::fail(300)}, {FakeEngine::ok(" ", 1000)}, 1.5,
         std::nullopt, 1, 300, 350, false, noText},
        {"local hears nothing while a slow cloud still runs", {FakeEngine::ok("cloud text", 8000)},
         {FakeEngine::ok("", 1000)}, 1.5, std::nullopt, 1, 1500, 1500, true, noText},
        {"both fail, the rerun hears nothing", {FakeEngine::fail(100)}, {FakeEngine::fail(200), FakeEngine::ok("")},
         1.5, std::nullopt, 2, 100, 150, false, noText},
        {"the cloud itself hears nothing", {FakeEngine::ok("", 500)}, {FakeEngine::ok("local text")}, 1.5,
         TranscriptionOutcome("", EngineAttribution::cloud()), 0, 0, 0, false},
    };
    // Each case also runs with the local side started only once the cloud side is asleep.
    for (const bool lateLocalStart : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(lateLocalStart ? "local side started late" : "sides started at once");
        auto scheduler = std::make_shared<VirtualScheduler>(2);  // a race starts two tasks
        // In the late-start pass the cloud side is already asleep before the local task starts, so
        // the expected timings must hold in that order too.
        if (lateLocalStart) scheduler->startEachTaskOnceOthersSleep();
        auto cloud = std::make_shared<FakeEngine>(c.cloud, scheduler);
        auto local = std::make_shared<FakeEngine>(c.local, scheduler);
        auto router = makeRouter(cloud, local, scheduler, c.headStart);
        // Cloud is the choice in every case, so the cloud engine is called exactly once and must
        // receive the language and vocabulary unchanged.
        auto result = router.transcribe(kClip, "ru", kWords, TranscriptionEngineChoice::cloud, model);
        if (c.expected) {
            ASSERT_TRUE(result.hasValue()) << result.error().description();
            EXPECT_EQ(*result, *c.expected);
        } else {
            ASSERT_FALSE(result.hasValue());
            EXPECT_EQ(result.error(), c.error);
        }
        scheduler->waitForTasks();  // the losing side ends too
        EXPECT_EQ(cloud->calls(), 1);
        ASSERT_EQ(local->calls(), c.localCalls);
        if (c.localCalls > 0) {
            const auto start = local->startMs().front();
            EXPECT_GE(start, c.localStartMin);
            EXPECT_LE(start, c.localStartMax);
        }
        // Only a cloud still asleep when the local side wins is cancelled; a cloud that already
        // answered or failed is not.
        EXPECT_EQ(cloud->wasCancelled(), c.cloudCancelled);
        EXPECT_EQ(cloud->lastLanguage(), "ru");
        EXPECT_EQ(cloud->lastVocabulary(), kWords);
    }
}

TEST(TranscriptionRouter, GateAndLengthLimitDecideBeforeAnyRace) {
    std::vector<std::string> console;
    // Captures log lines so the skip message can be checked; the sink is reset after the cases.
    platform::core::Log::setSink([&](const std::string& line) { console.push_back(line); });
    struct Case {
        const char* name;
        bool voice;
        std::size_t samples;
        TranscriptionEngineChoice choice;
        TranscriptionOutcome expected;
        int cloudCalls, localCalls;
    };
    // The gate sees the exact clip once, whatever the choice. Silence returns empty text
    // attributed as the choice would be, calls no engine and logs one line. 9,600,000 samples is
    // exactly 600 s at 16 kHz and goes straight to local with the failed-cloud attribution. One
    // sample less races, and the 10 ms cloud wins inside the head start.
    const Case cases[] = {
        {"silent, local choice", false, 48000, TranscriptionEngineChoice::local,
         TranscriptionOutcome("", EngineAttribution::local("base")), 0, 0},
        {"silent, cloud choice", false, 48000, TranscriptionEngineChoice::cloud,
         TranscriptionOutcome("", EngineAttribution::cloud()), 0, 0},
        {"local choice", true, 48000, TranscriptionEngineChoice::local,
         TranscriptionOutcome("local text", EngineAttribution::local("base")), 0, 1},
        {"exactly 600 s goes local", true, 9'600'000, TranscriptionEngineChoice::cloud,
         TranscriptionOutcome("local text", EngineAttribution::cloudFailedLocal("base")), 0, 1},
        {"one sample under 600 s races", true, 9'599'999, TranscriptionEngineChoice::cloud,
         TranscriptionOutcome("cloud text", EngineAttribution::cloud()), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console.clear();
        auto scheduler = std::make_shared<VirtualScheduler>();
        auto cloud = std::make_shared<FakeEngine>(std::vector{FakeEngine::ok("cloud text", 10)}, scheduler);
        auto local = std::make_shared<FakeEngine>(std::vector{FakeEngine::ok("local text")}, scheduler);
        int gateCalls = 0;
        auto router = makeRouter(cloud, local, scheduler, 1.5, [&](const kit::AudioSamples& s) {
            ++gateCalls;
            EXPECT_EQ(s.size(), c.samples);
            return c.voice;
        });
        auto result = router.transcribe(kit::AudioSamples(c.samples, 0.0f), "en", {}, c.choice, "base");
        ASSERT_TRUE(result.hasValue());
        EXPECT_EQ(*result, c.expected);
        scheduler->waitForTasks();
        EXPECT_EQ(gateCalls, 1);
        EXPECT_EQ(cloud->calls(), c.cloudCalls);
        EXPECT_EQ(local->calls(), c.localCalls);
        const bool logged = !console.empty() &&
                            console.front() == "🔇 Speech gate: no voice activity, skipping transcription";
        EXPECT_EQ(logged, !c.voice);
    }
    platform::core::Log::setSink(nullptr);
}

TEST(TranscriptionRouter, LocalChoiceFailsWithTheLocalError) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto cloud = std::make_shared<FakeEngine>(std::vector{FakeEngine::ok("cloud text")}, scheduler);
    auto local = std::make_shared<FakeEngine>(std::vector{FakeEngine::fail(0, 42)}, scheduler);
    // With the local choice the local error, code 42, is returned as is and the cloud is never
    // tried.
    auto result = makeRouter(cloud, local, scheduler).transcribe(kClip, "en", {}, TranscriptionEngineChoice::local, "m");
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().code, 42);
    EXPECT_EQ(cloud->calls(), 0);
}

// The router returns with the first success even when the other attempt never ends on its own.
TEST(TranscriptionRouter, NeverWaitsForTheLosingAttempt) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    std::latch release(1);
    auto cloud = std::make_shared<FakeEngine>(std::vector{FakeEngine::ok("cloud text")}, scheduler);
    // The cloud call blocks until the latch is released, so it never finishes on its own; with
    // head start 0 the local side wins at once.
    cloud->duringCall = [&] { release.wait(); };
    auto local = std::make_shared<FakeEngine>(std::vector{FakeEngine::ok("local text")}, scheduler);
    auto router = makeRouter(cloud, local, scheduler, 0.0);
    auto done = std::async(std::launch::async, [&] {
        return router.transcribe(kClip, "en", {}, TranscriptionEngineChoice::cloud, "m");
    });
    // A real-time bound: a router that waited for the cloud would still be blocked here.
    const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Releasing comes before waitForTasks. The cloud thread must get past the latch before that
    // wait, and before the latch is destroyed at scope end, or the test hangs.
    release.count_down();
    scheduler->waitForTasks();  // the cloud side still waits on the latch, which ends with this scope
    ASSERT_TRUE(returned);
    EXPECT_EQ(done.get().value(), TranscriptionOutcome("local text", EngineAttribution::cloudFailedLocal("m")));
}

// Routers called from every thread of the shared pool at once still finish: a race never
// waits on a pool thread for work that needs another pool thread.
TEST(TranscriptionRouter, RacesFromEveryPoolThreadFinish) {
    using namespace std::chrono_literals;
    auto& pool = platform::core::Dispatch::background();
    // Two more races than pool threads, so every pool thread runs a race and more are queued
    // behind them.
    const int count = static_cast<int>(pool.threadCount()) + 2;
    // No clock is given, so the fakes answer with no delay; the cloud always fails, so each race
    // must run the local engine to succeed.
    auto cloud = std::make_shared<FakeEngine>(std::vector{FakeEngine::fail()});
    auto local = std::make_shared<FakeEngine>(std::vector{FakeEngine::ok("local text")});
    TranscriptionRouter router(cloud, local, [](const kit::AudioSamples&) { return true; }, 600, 16000, 0.2);
    // Promises carry each result out of the pool task; the 30 s bound turns a pool deadlock into a
    // test failure.
    std::vector<std::promise<bool>> finished(count);
    std::vector<std::future<bool>> results;
    for (auto& p : finished) results.push_back(p.get_future());
    for (int i = 0; i < count; ++i)
        pool.async([&, i] {
            auto r = router.transcribe(kClip, "en", {}, TranscriptionEngineChoice::cloud, "m");
            finished[i].set_value(r.hasValue() && r->text == "local text");
        });
    for (auto& r : results) {
        ASSERT_EQ(r.wait_for(30s), std::future_status::ready) << "a race hung on the shared pool";
        EXPECT_TRUE(r.get());
    }
}

}  // namespace
