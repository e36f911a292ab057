/*
 * Tests the Dispatch queues and the NotificationCenter that delivers on them. Each main-queue test
 * first calls adoptCurrentThread so the test thread acts as the main thread. The test then drives
 * the queue itself with runUntil, which runs queued work until a condition holds or a timeout
 * passes, or with drain. The background queue and SerialExecutor run work on other threads, and a
 * CancellationToken stops timers and ends sleeps early.
 */
#include "platform/core/Dispatch.h"
#include "platform/core/Notifications.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace platform::core;
using namespace std::chrono_literals;

TEST(Dispatch, MainQueueRunsInOrderAndTimersByDueTime) {
    auto& main = Dispatch::main();
    main.adoptCurrentThread();
    std::vector<int> order;
    // The timers are queued before the plain async work and in reverse due order. The expected 1,
    // 2, 3, 4 shows that immediate work runs first in queue order and timers then run by due time.
    main.asyncAfter(30ms, [&] { order.push_back(4); });
    main.asyncAfter(10ms, [&] { order.push_back(3); });
    main.async([&] { order.push_back(1); });
    main.async([&] { order.push_back(2); });
    // runUntil gives false if the condition does not hold within 2000 ms, and the ASSERT stops the
    // test there.
    ASSERT_TRUE(main.runUntil([&] { return order.size() == 4; }, 2000ms));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Dispatch, CancelledTimerNeverRuns) {
    auto& main = Dispatch::main();
    main.adoptCurrentThread();
    CancellationToken token;
    bool ran = false, after = false;
    main.asyncAfter(10ms, [&] { ran = true; }, token);
    main.asyncAfter(20ms, [&] { after = true; });
    token.cancel();
    // Waiting for the 20 ms timer gives the cancelled 10 ms timer its full chance to have run.
    ASSERT_TRUE(main.runUntil([&] { return after; }, 2000ms));
    EXPECT_FALSE(ran);
}

TEST(Dispatch, BackgroundWorkHopsBackToMain) {
    auto& main = Dispatch::main();
    main.adoptCurrentThread();
    std::atomic<bool> onMain{false};
    bool done = false;
    Dispatch::background().async([&] {
        onMain = main.isMainThread();
        main.async([&] { done = main.isMainThread(); });
    });
    ASSERT_TRUE(main.runUntil([&] { return done; }, 2000ms));
    EXPECT_FALSE(onMain.load());
}

TEST(Dispatch, SerialExecutorKeepsOrder) {
    SerialExecutor serial;
    std::vector<int> seen;
    for (int i = 0; i < 50; ++i) serial.async([&seen, i] { seen.push_back(i); });
    // A sync with an empty body returns only after every earlier task has run, so seen is complete
    // and can be read without a lock.
    serial.sync([] {});
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(Dispatch, SleepEndsEarlyOnCancel) {
    CancellationToken token;
    auto start = std::chrono::steady_clock::now();
    Dispatch::background().async([token] {
        std::this_thread::sleep_for(20ms);
        token.cancel();
    });
    // sleepFor returns false when the token cancels it, well before the 10 s asked for.
    EXPECT_FALSE(Dispatch::sleepFor(10s, token));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    int handlers = 0;
    token.onCancel([&] { ++handlers; });  // already cancelled: runs at once
    EXPECT_EQ(handlers, 1);
}

TEST(Notifications, DeliveredOnMainQueueToLiveObserversOnly) {
    auto& main = Dispatch::main();
    main.adoptCurrentThread();
    auto& center = NotificationCenter::shared();
    int hits = 0;
    std::string seen;
    auto keep = center.addObserver("Zeduv.test", [&](const Json& info) {
        ++hits;
        seen = info.value("k", "");
    });
    {
        // gone's registration ends with the block, so its observer must never run.
        auto gone = center.addObserver("Zeduv.test", [&](const Json&) { hits += 100; });
    }
    center.post("Zeduv.other");
    center.post("Zeduv.test", {{"k", "v"}});
    EXPECT_EQ(hits, 0);  // nothing runs before the main queue drains
    // Posting only queues the deliveries; drain runs them on this thread.
    main.drain();
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(seen, "v");
}
