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

// Worker threads that run the helper parts of parallelFor.
class Workers {
public:
    static Workers& shared() {
        static Workers* workers = new Workers(std::max(0, coreCount() - 1));  // lives for the process
        return *workers;
    }

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    explicit Workers(int n) {
        for (int i = 0; i < n; ++i) std::thread([this] { run(); }).detach();
    }
    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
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
    for (std::size_t h = 0; h < helpers; ++h) Workers::shared().post([job] { job->work(); });
    job->work();
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done.load() == count; });
}

}  // namespace platform::ml
