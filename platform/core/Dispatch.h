#pragma once
// Queues: the main queue (the Qt event loop in the app, a pump in tests), a bounded
// background pool and serial executors. Blocking work runs on the pool; results come back
// to the main queue with Dispatch::main().async.
#include "platform/core/CancellationToken.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::core {

using Task = std::function<void()>;
using Milliseconds = std::chrono::milliseconds;

class MainQueue {
public:
    // Queues a task for the main thread.
    void async(Task task);
    // Queues a task after a delay; cancelled timers never run.
    void asyncAfter(Milliseconds delay, Task task, CancellationToken token = CancellationToken::none());
    // Runs every task that is due now; returns how many ran. Called by the event loop.
    std::size_t drain();
    // Pumps the queue (tests): runs due tasks until the predicate holds or time runs out.
    bool runUntil(const std::function<bool()>& done, Milliseconds timeout);
    // Pumps for a fixed time (tests).
    void runFor(Milliseconds duration);
    // The thread that drains the queue; by default the thread that first used it.
    void adoptCurrentThread();
    bool isMainThread() const;
    // Time until the next timer is due, if any (for the event loop's timer).
    std::optional<Milliseconds> nextDue() const;
    // The event loop installs a waker: called (from any thread) when work was queued,
    // with the delay after which the queue wants draining.
    void setWaker(std::function<void(Milliseconds)> waker);

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Task task;
        CancellationToken token;
    };
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> ready_;
    std::multimap<Clock::time_point, Timer> timers_;
    std::function<void(Milliseconds)> waker_;
    std::thread::id owner_{};
    bool ownerSet_ = false;
};

// A fixed set of worker threads.
class ThreadPool {
public:
    explicit ThreadPool(std::size_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    void async(Task task);
    std::size_t threadCount() const { return workers_.size(); }

private:
    void work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

// Runs tasks one at a time, in order, on a background thread of its own.
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;
    void async(Task task);
    // Queues the task and waits for it.
    void sync(const Task& task);

private:
    ThreadPool pool_{1};
};

namespace Dispatch {
MainQueue& main();
// The shared background pool (as many threads as cores, at least 2).
ThreadPool& background();
// Starts a detached thread: for long blocking work that must not occupy a pool thread.
void detached(Task task);
// Sleeps up to the duration; returns false when the token was cancelled first.
bool sleepFor(Milliseconds duration, const CancellationToken& token);
}  // namespace Dispatch

}  // namespace platform::core
