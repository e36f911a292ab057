#include "platform/ml/ComputePool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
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
    static const int cores = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : static_cast<int>(n);
    }();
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

struct Job {
    explicit Job(std::size_t n, const std::function<void(std::size_t)>& f) : count(n), body(f) {}
    const std::size_t count;
    const std::function<void(std::size_t)>& body;  // valid until `done` reaches count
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

}  // namespace

void parallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    const std::size_t helpers = std::min<std::size_t>(count - 1, static_cast<std::size_t>(std::max(0, threads - 1)));
    if (helpers == 0 || coreCount() == 1) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }
    auto job = std::make_shared<Job>(count, body);
    Workers::shared().post(job, helpers);
    job->work();
    if (spinUntil([&] { return job->done.load(std::memory_order_acquire) == count; })) return;
    std::unique_lock lock(job->mutex);
    job->waiting = true;
    job->finished.wait(lock, [&] { return job->done.load(std::memory_order_acquire) == count; });
}

}  // namespace platform::ml
