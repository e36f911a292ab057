#include "platform/ml/ComputePool.h"

#include "platform/core/Processors.h"
#include "platform/core/TimeSlice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace platform::ml {

ComputeBudget::ComputeBudget(int capacity) : capacity_(std::max(1, capacity)) {}

ComputeBudget& ComputeBudget::shared() {
    static ComputeBudget budget(coreCount());
    return budget;
}

ComputeBudget::Lease::Lease(Lease&& other) noexcept : budget_(other.budget_), slots_(other.slots_) {
    other.budget_ = nullptr;
    other.slots_ = 0;
}

ComputeBudget::Lease& ComputeBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        if (budget_) budget_->release(slots_);
        budget_ = other.budget_;
        slots_ = other.slots_;
        other.budget_ = nullptr;
        other.slots_ = 0;
    }
    return *this;
}

ComputeBudget::Lease::~Lease() {
    if (budget_) budget_->release(slots_);
}

ComputeBudget::Lease ComputeBudget::acquire(int wanted) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return used_ < capacity_; });
    const int take = std::clamp(wanted, 1, capacity_ - used_);
    used_ += take;
    peak_ = std::max(peak_, used_);
    Lease lease;
    lease.budget_ = this;
    lease.slots_ = take;
    return lease;
}

void ComputeBudget::release(int slots) {
    {
        std::lock_guard lock(mutex_);
        used_ -= slots;
    }
    freed_.notify_all();
}

int ComputeBudget::inUse() const {
    std::lock_guard lock(mutex_);
    return used_;
}

int ComputeBudget::peakInUse() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

int coreCount() {
    static const int cores = core::Processors::usableCount();
    return cores;
}

namespace {

using Clock = std::chrono::steady_clock;

inline void cpuRelax() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// How long an idle thread keeps polling before it sleeps. The parallel sections of one
// prediction follow each other within microseconds, and consecutive decoder steps within a
// fraction of a millisecond, while waking a sleeping thread costs tens of microseconds
// (far more on a core that has gone idle).
constexpr auto spinTime = std::chrono::microseconds(300);

// Polls `ready` until it holds or spinTime has passed; true when it holds.
template <typename Ready>
bool spinUntil(const Ready& ready) {
    const auto deadline = Clock::now() + spinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            cpuRelax();
        }
        if (Clock::now() >= deadline) return ready();
    }
}

// Waits on other members of a team: polls at first, then sleeps until the team's state
// changes. A member the system has paused (its core taken by another program) may be waiting
// for this very core: a sleeping waiter leaves it free, where a waiter that kept polling, or
// kept giving the core away and taking it back, would spend the time the member needs.
class Patience {
public:
    // True while polling; false once the waiter should sleep.
    bool poll() {
        if ((polls_++ & 63) == 0) {  // the clock is read once every 64 polls
            const auto now = Clock::now();
            if (polls_ == 1)
                deadline_ = now + politeTime;
            else if (now >= deadline_)
                return false;
        }
        cpuRelax();
        return true;
    }
    void reset() { polls_ = 0; }

private:
    // Longer than the gap between the sections of one prediction, and than most of the waits
    // beside busy programs: a waiter that went to sleep there is woken by a system call and
    // then waits for its core, where one still polling goes on at once. (Beside four busy
    // programs on four cores, polling for 0.4 ms instead of 20 µs took a tenth off the 5 s
    // dictation and made it steadier; idle, it changed nothing.) Measured in time, not in
    // polls: one pause instruction takes ten times longer on some processors than on others.
    static constexpr auto politeTime = std::chrono::microseconds(400);
    int polls_ = 0;
    Clock::time_point deadline_{};
};

struct Job {
    explicit Job(std::size_t n, SectionBody f) : count(n), body(f) {}
    const std::size_t count;
    const SectionBody body;  // what it refers to is valid until `done` reaches count
    alignas(64) std::atomic<std::size_t> next{0};
    alignas(64) std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    bool waiting = false;  // the caller sleeps on `finished` (guarded by mutex)

    void work() {
        std::size_t finishedHere = 0;
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            body(i);
            ++finishedHere;
        }
        if (finishedHere && done.fetch_add(finishedHere, std::memory_order_acq_rel) + finishedHere == count) {
            std::lock_guard lock(mutex);
            if (waiting) finished.notify_all();
        }
    }
};

// Worker threads that run the helper parts of parallelFor. A worker claims a posted task by
// counting `pending_` down, so idle workers poll one counter and only a worker that has a
// task takes the lock; a worker sleeps only after it found nothing to do for spinTime.
class Workers {
public:
    static Workers& shared() {
        static Workers* workers = new Workers(std::max(0, coreCount() - 1));  // lives for the process
        return *workers;
    }

    void post(const std::shared_ptr<Job>& job, std::size_t copies) {
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < copies; ++i) tasks_.push_back(job);
            pending_.fetch_add(static_cast<int>(copies), std::memory_order_seq_cst);
        }
        // Waking a sleeping thread is a system call that can take tens of microseconds, paid by
        // the caller before it starts on its own share: wake only as many as the polling
        // workers cannot cover. (A worker that stops polling sees the pending tasks before it
        // sleeps, so none are lost.)
        const int idle = polling_.load(std::memory_order_seq_cst);
        const int asleep = sleeping_.load(std::memory_order_seq_cst);
        const int wake = std::min(static_cast<int>(copies) - idle, asleep);
        for (int i = 0; i < wake; ++i) wake_.notify_one();
    }

private:
    explicit Workers(int n) {
        for (int i = 0; i < n; ++i) std::thread([this] { run(); }).detach();
    }

    bool claim() {
        int p = pending_.load(std::memory_order_acquire);
        while (p > 0)
            if (pending_.compare_exchange_weak(p, p - 1, std::memory_order_acq_rel)) return true;
        return false;
    }

    void run() {
        core::TimeSlice::requestComputeSliceOnce();
        for (;;) {
            polling_.fetch_add(1, std::memory_order_seq_cst);
            const bool claimed = spinUntil([&] { return pending_.load(std::memory_order_relaxed) > 0 && claim(); });
            polling_.fetch_sub(1, std::memory_order_seq_cst);
            if (!claimed) {
                std::unique_lock lock(mutex_);
                sleeping_.fetch_add(1, std::memory_order_seq_cst);
                wake_.wait(lock, [&] { return pending_.load(std::memory_order_seq_cst) > 0; });
                sleeping_.fetch_sub(1, std::memory_order_seq_cst);
                continue;  // claim it like everyone else
            }
            std::shared_ptr<Job> job;
            {
                std::lock_guard lock(mutex_);
                job = std::move(tasks_.front());
                tasks_.pop_front();
            }
            job->work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> tasks_;  // one entry per unclaimed or just claimed seat
    alignas(64) std::atomic<int> pending_{0};  // posted seats not yet claimed
    alignas(64) std::atomic<int> polling_{0};
    alignas(64) std::atomic<int> sleeping_{0};
};

// The caller's part of a section handed to the queue: its own share, then a wait for the rest.
void runJob(Job& job) {
    job.work();
    if (spinUntil([&] { return job.done.load(std::memory_order_acquire) == job.count; })) return;
    std::unique_lock lock(job.mutex);
    job.waiting = true;
    job.finished.wait(lock, [&] { return job.done.load(std::memory_order_acquire) == job.count; });
}

}  // namespace

// One section at a time, published by the team's own thread and taken index by index by
// whoever is on the team. The ticket holds the section's number and its next index: an index
// is taken by advancing the ticket, which fails for anyone still looking at an older section.
struct ComputeTeam::State {
    struct Section {
        std::atomic<std::size_t> count{0};
        std::atomic<const SectionBody*> body{nullptr};
        std::atomic<int> threads{0};
    };
    Section sections[2];  // by the section number's parity: the one before may still be looked at
    alignas(64) std::atomic<std::uint64_t> ticket{0};
    alignas(64) std::atomic<std::size_t> done{0};
    alignas(64) std::atomic<int> members{1};  // the team's own thread is member 0
    std::atomic<bool> closing{false};
    // Sleeping members: `changes` moves on with every new section, finished section and the
    // closing, and wakes whoever sleeps on it.
    alignas(64) std::atomic<std::uint32_t> changes{0};
    alignas(64) std::atomic<int> sleepers{0};
    std::function<void(std::size_t)> seat;
    std::shared_ptr<Job> seats;
    State* outer = nullptr;  // the team its thread had before this one

    static constexpr std::uint64_t indexMask = 0xffffffffu;

    void changed() {
        changes.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers.load(std::memory_order_seq_cst) > 0) changes.notify_all();
    }

    // Sleeps until `ready` holds, or until the state it looks at may have changed.
    template <typename Ready>
    void sleepUnless(const Ready& ready) {
        const std::uint32_t seen = changes.load(std::memory_order_seq_cst);
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (!ready()) changes.wait(seen, std::memory_order_seq_cst);
        sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }

    // Runs indices of the current section while there are any for this member.
    // Gives whether it ran any.
    bool take(int member) {
        bool ran = false;
        for (;;) {
            std::uint64_t t = ticket.load(std::memory_order_acquire);
            const Section& section = sections[(t >> 32) & 1];
            const std::size_t index = t & indexMask;
            const std::size_t count = section.count.load(std::memory_order_relaxed);
            if (index >= count || member >= section.threads.load(std::memory_order_relaxed)) return ran;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
            (*section.body.load(std::memory_order_relaxed))(index);
            if (done.fetch_add(1, std::memory_order_seq_cst) + 1 == count) changed();
            ran = true;
        }
    }

    // A worker's time on the team: it stays until the team closes.
    void help() {
        const int member = members.fetch_add(1, std::memory_order_acq_rel);
        Patience patience;
        while (!closing.load(std::memory_order_seq_cst)) {
            const std::uint64_t seen = ticket.load(std::memory_order_seq_cst);
            if (take(member)) patience.reset();
            if (patience.poll()) continue;
            // Nothing for this member in the current section: sleep until the next one.
            sleepUnless([&] { return closing.load(std::memory_order_seq_cst) || ticket.load(std::memory_order_seq_cst) != seen; });
            patience.reset();
        }
    }

    void run(std::size_t count, int threads, const SectionBody& body) {
        const std::uint64_t number = (ticket.load(std::memory_order_relaxed) >> 32) + 1;
        Section& section = sections[number & 1];
        section.count.store(count, std::memory_order_relaxed);
        section.body.store(&body, std::memory_order_relaxed);
        section.threads.store(threads, std::memory_order_relaxed);
        done.store(0, std::memory_order_relaxed);
        ticket.store(number << 32, std::memory_order_seq_cst);
        changed();
        take(0);
        const auto finished = [&] { return done.load(std::memory_order_seq_cst) == count; };
        for (Patience patience; !finished();)
            if (!patience.poll()) sleepUnless(finished);
    }

    void close() {
        closing.store(true, std::memory_order_seq_cst);
        changed();
    }
};

namespace {

thread_local ComputeTeam::State* activeTeam = nullptr;

}  // namespace

ComputeTeam::ComputeTeam(int threads) {
    if (threads < 2 || coreCount() == 1) return;
    state_ = std::make_unique<State>();
    State* const state = state_.get();
    state->seat = [state](std::size_t) { state->help(); };
    state->seats = std::make_shared<Job>(static_cast<std::size_t>(threads - 1), state->seat);
    Workers::shared().post(state->seats, static_cast<std::size_t>(threads - 1));
    state->outer = activeTeam;
    activeTeam = state;
}

ComputeTeam::ComputeTeam(ComputeTeam&& other) noexcept : state_(std::move(other.state_)) {}

ComputeTeam::~ComputeTeam() {
    if (!state_) return;
    activeTeam = state_->outer;
    state_->close();
    runJob(*state_->seats);  // a seat no worker has taken yet is taken here and left at once
}

void parallelFor(std::size_t count, int threads, SectionBody body) {
    if (count == 0) return;
    const std::size_t helpers = std::min<std::size_t>(count - 1, static_cast<std::size_t>(std::max(0, threads - 1)));
    if (helpers == 0 || coreCount() == 1) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }
    core::TimeSlice::requestComputeSliceOnce();
    if (ComputeTeam::State* const team = activeTeam) {
        activeTeam = nullptr;  // sections started inside this one go through the queue
        team->run(count, threads, body);
        activeTeam = team;
        return;
    }
    auto job = std::make_shared<Job>(count, body);
    Workers::shared().post(job, helpers);
    runJob(*job);
}

}  // namespace platform::ml
