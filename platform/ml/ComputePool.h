#pragma once
// CPU budget of the model runtime. Heavy predictions take a lease: at most as many run at
// once as the machine has cores, whatever the callers ask, and the threads one prediction
// spreads its work over come out of the same budget. The work itself runs on one shared
// set of worker threads; matrix products inside run single-threaded, split by us.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::ml {

class ComputeBudget {
public:
    explicit ComputeBudget(int capacity);
    // The process-wide budget: one slot per core.
    static ComputeBudget& shared();

    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        int threads() const { return slots_; }

    private:
        friend class ComputeBudget;
        ComputeBudget* budget_ = nullptr;
        int slots_ = 0;
    };

    // Waits for one slot, then takes up to `wanted` - 1 further slots that are free now.
    Lease acquire(int wanted);
    int capacity() const { return capacity_; }
    int inUse() const;
    // The most slots held at one time since construction (for tests and benchmarks).
    int peakInUse() const;

private:
    void release(int slots);
    const int capacity_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int used_ = 0;
    int peak_ = 0;
};

// Number of cores the runtime plans for (at least 1).
int coreCount();

// Runs body(i) for every i in [0, count), spread over `threads` threads: the caller's own
// thread and threads - 1 shared workers. Returns when every call has finished.
void parallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body);

// Keeps up to threads - 1 of the shared workers with the thread that makes it, for as long as
// it lives. The parallel sections that thread runs meanwhile are handed straight to them
// instead of going through the workers' queue: one prediction runs dozens of sections within
// a few milliseconds, and each hand-out through the queue costs microseconds. Workers join as
// they come free; a section never waits for one that has not, so a team whose workers are
// all busy elsewhere still finishes its work on its own thread.
class ComputeTeam {
public:
    explicit ComputeTeam(int threads);
    ComputeTeam(ComputeTeam&& other) noexcept;
    ComputeTeam& operator=(ComputeTeam&&) = delete;
    ComputeTeam(const ComputeTeam&) = delete;
    ComputeTeam& operator=(const ComputeTeam&) = delete;
    ~ComputeTeam();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform::ml
