#include "platform/ml/ComputePool.h"

#include <algorithm>
#include <atomic>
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

inline void cpuRelax() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// Rounds of waiting a thread spends polling before it sleeps: parallel sections of one
// prediction follow each other within microseconds, and a sleeping thread takes far longer
// than that to wake.
constexpr int spinRounds = 1000;

// Worker threads that run the helper parts of parallelFor.
class Workers {
public:
    static Workers& shared() {
        static Workers* workers = new Workers(std::max(0, coreCount() - 1));  // lives for the process
        return *workers;
    }

    void post(std::function<void()> task, std::size_t copies) {
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < copies; ++i) tasks_.push_back(task);
            pending_.fetch_add(static_cast<int>(copies), std::memory_order_release);
        }
        const auto asleep = static_cast<std::size_t>(std::max(0, sleeping_.load(std::memory_order_acquire)));
        for (std::size_t i = 0; i < std::min(copies, asleep); ++i) wake_.notify_one();
    }

private:
    explicit Workers(int n) {
        for (int i = 0; i < n; ++i) std::thread([this] { run(); }).detach();
    }
    void run() {
        for (;;) {
            for (int i = 0; i < spinRounds && pending_.load(std::memory_order_acquire) == 0; ++i) cpuRelax();
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (tasks_.empty()) {
                    sleeping_.fetch_add(1, std::memory_order_acq_rel);
                    wake_.wait(lock, [&] { return !tasks_.empty(); });
                    sleeping_.fetch_sub(1, std::memory_order_acq_rel);
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
                pending_.fetch_sub(1, std::memory_order_acq_rel);
            }
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::atomic<int> pending_{0};
    std::atomic<int> sleeping_{0};
};

struct Job {
    explicit Job(std::size_t n, const std::function<void(std::size_t)>& f) : count(n), body(f) {}
    const std::size_t count;
    const std::function<void(std::size_t)>& body;  // valid until `done` reaches count
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;

    void work() {
        std::size_t finishedHere = 0;
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            body(i);
            ++finishedHere;
        }
        if (finishedHere && done.fetch_add(finishedHere) + finishedHere == count) {
            std::lock_guard lock(mutex);
            finished.notify_all();
        }
    }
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
    Workers::shared().post([job] { job->work(); }, helpers);
    job->work();
    for (int i = 0; i < spinRounds && job->done.load(std::memory_order_acquire) != count; ++i) cpuRelax();
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done.load() == count; });
}

}  // namespace platform::ml
