#pragma once
// A race scheduler on virtual time: time stands still while any task it started is running,
// and jumps to the earliest wake-up once every such task is asleep. Races then run their
// timings exactly and at once. Engines given to a race sleep on it too.
//
// A race starts its sides one after the other, and the first may already be asleep before
// the second has been started: time must not run then, or the first side's whole delay
// passes in that gap. Give the number of tasks a race starts, and time stands still until
// that many have been started.
#include "kit/RaceScheduler.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace enginetest {

class VirtualScheduler : public kit::RaceScheduler {
public:
    explicit VirtualScheduler(int tasksBeforeTimeRuns = 0) : s_(std::make_shared<Shared>()) {
        s_->unstarted = tasksBeforeTimeRuns;
    }
    ~VirtualScheduler() override { waitForTasks(); }

    // Waits until every task it started has ended (sleepers still get their time).
    void waitForTasks() {
        std::unique_lock lock(s_->mutex);
        s_->changed.wait(lock, [&] { return s_->participants == 0; });
    }

    Clock::time_point now() override {
        std::lock_guard lock(s_->mutex);
        return Clock::time_point(s_->now);
    }
    // Milliseconds since the scheduler was made.
    long long elapsedMs() {
        std::lock_guard lock(s_->mutex);
        return std::chrono::duration_cast<std::chrono::milliseconds>(s_->now).count();
    }

    bool sleepFor(std::chrono::milliseconds duration, const platform::core::CancellationToken& token) override {
        auto s = s_;
        token.onCancel([s] {
            std::lock_guard lock(s->mutex);
            s->changed.notify_all();
        });
        std::unique_lock lock(s->mutex);
        const auto wake = s->now + std::chrono::duration_cast<Clock::duration>(duration);
        auto entry = s->wakes.insert(wake);
        ++s->sleeping;
        s->advanceIfIdle();
        s->changed.notify_all();  // a late start waits for this
        s->changed.wait(lock, [&] { return s->now >= wake || token.isCancelled(); });
        s->wakes.erase(entry);
        --s->sleeping;
        return !token.isCancelled();
    }

    // Tests: each start waits until every task started before is asleep or has ended, which
    // is the slowest order in which a race can start its sides.
    void startEachTaskOnceOthersSleep() {
        std::lock_guard lock(s_->mutex);
        s_->startLate = true;
    }

    void start(std::function<void()> task) override {
        auto s = s_;
        {
            std::unique_lock lock(s->mutex);
            if (s->startLate) s->changed.wait(lock, [&] { return s->sleeping >= s->participants; });
            ++s->participants;
            if (s->unstarted > 0) --s->unstarted;
        }
        std::thread([s, task = std::move(task)] {
            task();
            std::lock_guard lock(s->mutex);
            --s->participants;
            s->advanceIfIdle();
            s->changed.notify_all();
        }).detach();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        Clock::duration now{};
        std::multiset<Clock::duration> wakes;
        int participants = 0;
        int sleeping = 0;
        int unstarted = 0;
        bool startLate = false;
        // Under the mutex. Time never passes a wake-up that has not been taken yet.
        void advanceIfIdle() {
            if (unstarted == 0 && participants > 0 && sleeping >= participants && !wakes.empty() &&
                *wakes.begin() > now) {
                now = *wakes.begin();
                changed.notify_all();
            }
        }
    };
    std::shared_ptr<Shared> s_;
};

}  // namespace enginetest
