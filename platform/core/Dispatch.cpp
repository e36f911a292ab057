/*
 * Provides the main queue, the worker pools and the helpers that move work between them. MainQueue
 * keeps a ready list and a time-ordered timer map under one mutex. Producers on any thread append
 * to these and then poke both a condition variable (used by runUntil) and an optional waker
 * (installed by an event loop). drain, on the owning thread, moves due timers into the ready list
 * and runs the batch. ThreadPool workers block on their own queue, and SerialExecutor is a
 * one-thread pool, so its tasks run in order.
 */
#include "platform/core/Dispatch.h"

#include "platform/core/Processors.h"

#include <algorithm>

namespace platform::core {

// The waker is copied under the lock but called outside it. The waker may call back into this
// queue (for example nextDue), and std::mutex is not recursive. The delay of 0 asks the event loop
// to drain now.
void MainQueue::async(Task task) {
    std::function<void(Milliseconds)> waker;
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(task));
        waker = waker_;
    }
    wake_.notify_all();
    if (waker) waker(Milliseconds(0));
}

// The multimap keeps timers with equal due times in insertion order. A negative delay makes the
// timer due at once, and the waker is told 0.
void MainQueue::asyncAfter(Milliseconds delay, Task task, CancellationToken token) {
    std::function<void(Milliseconds)> waker;
    {
        std::lock_guard lock(mutex_);
        timers_.emplace(Clock::now() + delay, Timer{std::move(task), std::move(token)});
        waker = waker_;
    }
    wake_.notify_all();
    if (waker) waker(std::max(delay, Milliseconds(0)));
}

// The first thread to drain becomes the owner unless adoptCurrentThread already set one. Due
// timers are queued after tasks already waiting, and cancelled ones are dropped without being
// counted. The batch runs outside the lock, so tasks may queue more work; that work waits for the
// next drain.
std::size_t MainQueue::drain() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        if (!ownerSet_) {
            owner_ = std::this_thread::get_id();
            ownerSet_ = true;
        }
        auto now = Clock::now();
        while (!timers_.empty() && timers_.begin()->first <= now) {
            Timer t = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            if (!t.token.isCancelled()) ready_.push_back(std::move(t.task));
        }
        batch.swap(ready_);
    }
    for (auto& t : batch) t();
    return batch.size();
}

// Each sleep lasts at most 5 ms, and ends sooner at the earliest timer or the deadline. The wait
// only watches ready_, so a timer that falls due is picked up by the drain after the timed wake.
// At the deadline done() is asked once more, so work finished in the last drain still counts.
bool MainQueue::runUntil(const std::function<bool()>& done, Milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        drain();
        if (done()) return true;
        auto now = Clock::now();
        if (now >= deadline) return done();
        std::unique_lock lock(mutex_);
        auto wakeAt = deadline;
        if (!timers_.empty()) wakeAt = std::min(wakeAt, timers_.begin()->first);
        wakeAt = std::min(wakeAt, now + Milliseconds(5));
        wake_.wait_until(lock, wakeAt, [&] { return !ready_.empty(); });
    }
}

void MainQueue::runFor(Milliseconds duration) {
    runUntil([] { return false; }, duration);
}

void MainQueue::adoptCurrentThread() {
    std::lock_guard lock(mutex_);
    owner_ = std::this_thread::get_id();
    ownerSet_ = true;
}

// False until some thread has drained or adopted the queue.
bool MainQueue::isMainThread() const {
    std::lock_guard lock(mutex_);
    return ownerSet_ && owner_ == std::this_thread::get_id();
}

// Ready tasks mean "drain now" (0). A past-due timer also yields 0, never a negative delay, and
// nullopt means nothing is pending.
std::optional<Milliseconds> MainQueue::nextDue() const {
    std::lock_guard lock(mutex_);
    if (!ready_.empty()) return Milliseconds(0);
    if (timers_.empty()) return std::nullopt;
    auto d = std::chrono::duration_cast<Milliseconds>(timers_.begin()->first - Clock::now());
    return std::max(d, Milliseconds(0));
}

void MainQueue::setWaker(std::function<void(Milliseconds)> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

ThreadPool::ThreadPool(std::size_t threads) {
    // A request for 0 threads still starts one worker.
    threads = std::max<std::size_t>(threads, 1);
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

// Workers leave only once the queue is empty, so tasks queued before destruction still run before
// the joins return.
ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

void ThreadPool::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void ThreadPool::work() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping, and nothing left to run
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

SerialExecutor::SerialExecutor() = default;
SerialExecutor::~SerialExecutor() = default;

void SerialExecutor::async(Task task) { pool_.async(std::move(task)); }

// done is set and notified while m is held. sync therefore cannot wake, return and destroy m and
// cv while the pool's lambda still uses them, and the flag covers a notify that comes before the
// wait starts.
void SerialExecutor::sync(const Task& task) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    pool_.async([&] {
        task();
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

namespace Dispatch {

// A function-local static is built once, even when first called from several threads.
MainQueue& main() {
    static MainQueue queue;
    return queue;
}

ThreadPool& background() {
    // At least 2 workers even when usableCount reports fewer.
    static ThreadPool pool(static_cast<std::size_t>(std::max(2, Processors::usableCount())));
    return pool;
}

// Nothing joins the thread; the task must not depend on objects that may be destroyed before it
// ends.
void detached(Task task) { std::thread(std::move(task)).detach(); }

bool sleepFor(Milliseconds duration, const CancellationToken& token) {
    // The mutex and condition variable are shared with the cancel callback, so they stay alive if
    // the token runs it after this function has returned. Notifying under the lock means a cancel
    // that lands between the predicate check and the wait is not lost.
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    token.onCancel([state] {
        std::lock_guard lock(state->first);
        state->second.notify_all();
    });
    std::unique_lock lock(state->first);
    state->second.wait_for(lock, duration, [&] { return token.isCancelled(); });
    // Cancellation is checked again here, so a token cancelled just as the timeout expires still
    // reports false.
    return !token.isCancelled();
}

}  // namespace Dispatch
}  // namespace platform::core
