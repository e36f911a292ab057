#pragma once
// CPU budget of the model runtime. Heavy predictions take a lease: at most as many run at
// once as the machine has cores, whatever the callers ask, and the threads one prediction
// spreads its work over come out of the same budget. The work itself runs on one shared
// set of worker threads; matrix products inside run single-threaded, split by us.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::ml {

class ComputeBudget {
public:
    // `processors`, when there is one for each slot, are where the slots' threads run: a
    // slot held is that processor held.
    explicit ComputeBudget(int capacity, std::vector<int> processors = {});
    // The process-wide budget: one slot per core, tied to the processors this process may
    // run on unless a CPU quota leaves it fewer cores than processors.
    static ComputeBudget& shared();

    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        int threads() const { return static_cast<int>(slots_.size()); }
        // The processors of the slots held, one each; empty when the budget has none.
        std::vector<int> processors() const;

    private:
        friend class ComputeBudget;
        void giveBack();
        ComputeBudget* budget_ = nullptr;
        std::vector<int> slots_;
    };

    // Waits for one slot, then takes up to `wanted` - 1 further slots that are free now.
    Lease acquire(int wanted);
    int capacity() const { return capacity_; }
    int inUse() const;
    // The most slots held at one time since construction (for tests and benchmarks).
    int peakInUse() const;

private:
    void release(const std::vector<int>& slots);
    const int capacity_;
    const std::vector<int> processors_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<bool> held_;
    int used_ = 0;
    int peak_ = 0;
};

// Number of cores the runtime plans for: the processors this process may run on, within its
// cgroup's CPU quota (at least 1). Read once, when the runtime first sizes anything.
int coreCount();

// The body of a parallel section, borrowed: it refers to the caller's callable, which
// outlives the section, so handing a section out copies and allocates nothing (a decoder step
// runs dozens of them).
class SectionBody {
public:
    template <typename F>
    SectionBody(const F& f) : object_(&f), call_([](const void* object, std::size_t i) { (*static_cast<const F*>(object))(i); }) {}
    void operator()(std::size_t i) const { call_(object_, i); }

private:
    const void* object_;
    void (*call_)(const void*, std::size_t);
};

// Runs body(i) for every i in [0, count), spread over `threads` threads: the caller's own
// thread and threads - 1 shared workers. Returns when every call has finished.
void parallelFor(std::size_t count, int threads, SectionBody body);

// Keeps up to threads - 1 of the shared workers with the thread that makes it, for as long as
// it lives. The parallel sections that thread runs meanwhile are handed straight to them
// instead of going through the workers' queue: one prediction runs dozens of sections within
// a few milliseconds, and each hand-out through the queue costs microseconds. Workers join as
// they come free; a section never waits for one that has not, so a team whose workers are
// all busy elsewhere still finishes its work on its own thread.
//
// Given processors (a lease's), each member runs on one of them alone while it is on the
// team, the one it is on when it can. The team's own thread gets its processors back when the
// team ends; a worker keeps its processor, to be there for the next prediction, until it
// works outside a team. Beside other busy programs the system would otherwise wake members
// onto the core of the member that woke them and leave two of them there for seconds, each
// at a third of a core, while a core elsewhere ran a busy program alone; every section then
// waits for those two. Placed, each member shares its core only with what the system
// balances onto it.
class ComputeTeam {
public:
    explicit ComputeTeam(int threads, const std::vector<int>& processors = {});
    ComputeTeam(ComputeTeam&& other) noexcept;
    ComputeTeam& operator=(ComputeTeam&&) = delete;
    ComputeTeam(const ComputeTeam&) = delete;
    ComputeTeam& operator=(const ComputeTeam&) = delete;
    ~ComputeTeam();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Items [front, back) of work that one thread owns and others may help with: the owner takes
// from the front, a thread done with its own work from the back, so a slower thread holds up
// nobody. Each take is one atomic step on one word.
class alignas(64) SharedRange {
public:
    void reset(int front, int back) {
        span_.store(static_cast<std::uint64_t>(back) << 32 | static_cast<std::uint32_t>(front), std::memory_order_relaxed);
    }
    // The owner's take, [first, last): half of what is left (at least one item) or one item.
    bool takeFront(bool half, int& first, int& last) {
        std::uint64_t v = span_.load(std::memory_order_relaxed);
        for (;;) {
            const int front = frontOf(v), back = backOf(v);
            if (front >= back) return false;
            const int count = half && back - front > 1 ? (back - front) / 2 : 1;
            if (span_.compare_exchange_weak(v, v + static_cast<std::uint64_t>(count), std::memory_order_relaxed)) {
                first = front;
                last = front + count;
                return true;
            }
        }
    }
    // A helper's take: the last item, while more than `keep` are left.
    bool takeBack(int keep, int& item) {
        std::uint64_t v = span_.load(std::memory_order_relaxed);
        for (;;) {
            const int front = frontOf(v), back = backOf(v);
            if (back - front <= keep) return false;
            if (span_.compare_exchange_weak(v, v - (std::uint64_t{1} << 32), std::memory_order_relaxed)) {
                item = back - 1;
                return true;
            }
        }
    }

private:
    static int frontOf(std::uint64_t v) { return static_cast<int>(v & 0xffffffffu); }
    static int backOf(std::uint64_t v) { return static_cast<int>(v >> 32); }
    std::atomic<std::uint64_t> span_{0};
};

// Units [0, units) over `threads` threads, run(part, first, last) a run of them at a time,
// in at most `mostShares` parts. Each part's own share is worked through from the front, half
// of what is left of it at a time, so it reads its share in order; a part done with its share
// takes single units from the ends of the others', so a thread the system pauses or a slower
// core holds up nobody for longer than one unit. Each part runs on one thread at a time, so
// `part` may pick working memory of its own. The shares lie on the caller's stack: nothing is
// allocated, and shares started inside another's section are their own.
inline constexpr int mostShares = 64;
template <typename Run>
void parallelSharesByPart(int units, int threads, const Run& run) {
    const int parts = std::min({threads, units, mostShares});
    if (parts <= 0) return;
    SharedRange shares[mostShares];
    for (int p = 0; p < parts; ++p) shares[p].reset(p * units / parts, (p + 1) * units / parts);
    parallelFor(static_cast<std::size_t>(parts), threads, [&](std::size_t part) {
        const int own = static_cast<int>(part);
        for (int first, last; shares[part].takeFront(true, first, last);) run(own, first, last);
        for (std::size_t i = 1; i < static_cast<std::size_t>(parts); ++i)
            for (int unit; shares[(part + i) % static_cast<std::size_t>(parts)].takeBack(0, unit);) run(own, unit, unit + 1);
    });
}

// The same, run(first, last), for work that needs no memory of its own.
template <typename Run>
void parallelShares(int units, int threads, const Run& run) {
    parallelSharesByPart(units, threads, [&](int, int first, int last) { run(first, last); });
}

}  // namespace platform::ml
