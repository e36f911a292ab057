#include "platform/ml/ComputePool.h"

#include "platform/core/Processors.h"
#include "platform/core/TimeSlice.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace platform::ml {

namespace {

// The processors this process may run on and how many threads can run at once on them, read
// once, when the runtime first sizes anything: before any team has placed a thread.
struct OwnProcessors {
    std::vector<int> list = core::Processors::allowed();
    int usable = core::Processors::usableCount();
};

const OwnProcessors& own() {
    static const OwnProcessors processors;
    return processors;
}

const std::vector<int>& ownProcessors() { return own().list; }

}  // namespace

ComputeBudget::ComputeBudget(int capacity, std::vector<int> processors)
    : capacity_(std::max(1, capacity)),
      processors_(processors.size() >= static_cast<std::size_t>(capacity_) ? std::move(processors) : std::vector<int>{}),
      held_(static_cast<std::size_t>(capacity_), false) {}

ComputeBudget& ComputeBudget::shared() {
    static ComputeBudget budget(coreCount(), ownProcessors().size() == static_cast<std::size_t>(coreCount()) ? ownProcessors() : std::vector<int>{});
    return budget;
}

ComputeBudget::Lease::Lease(Lease&& other) noexcept : budget_(std::exchange(other.budget_, nullptr)), slots_(std::move(other.slots_)) {
    other.slots_.clear();
}

ComputeBudget::Lease& ComputeBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        giveBack();
        budget_ = std::exchange(other.budget_, nullptr);
        slots_ = std::move(other.slots_);
        other.slots_.clear();
    }
    return *this;
}

ComputeBudget::Lease::~Lease() { giveBack(); }

void ComputeBudget::Lease::giveBack() {
    if (budget_) budget_->release(slots_);
    budget_ = nullptr;
    slots_.clear();
}

std::vector<int> ComputeBudget::Lease::processors() const {
    std::vector<int> cpus;
    if (budget_ && !budget_->processors_.empty())
        for (const int slot : slots_) cpus.push_back(budget_->processors_[static_cast<std::size_t>(slot)]);
    return cpus;
}

ComputeBudget::Lease ComputeBudget::acquire(int wanted) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return used_ < capacity_; });
    const int take = std::clamp(wanted, 1, capacity_ - used_);
    Lease lease;
    lease.budget_ = this;
    for (std::size_t slot = 0; slot < held_.size() && lease.threads() < take; ++slot)
        if (!held_[slot]) {
            held_[slot] = true;
            lease.slots_.push_back(static_cast<int>(slot));
        }
    used_ += take;
    peak_ = std::max(peak_, used_);
    return lease;
}

void ComputeBudget::release(const std::vector<int>& slots) {
    {
        std::lock_guard lock(mutex_);
        for (const int slot : slots) held_[static_cast<std::size_t>(slot)] = false;
        used_ -= static_cast<int>(slots.size());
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

int coreCount() { return own().usable; }

namespace {

using Clock = std::chrono::steady_clock;

inline void cpuRelax() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// Runs the calling thread on `cpu` alone. False where the system refuses: a processor gone
// offline, a sandbox that keeps the call.
bool runOnlyOn(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

// The processor a team last placed this worker on, or -1.
thread_local int placedOn = -1;

// Runs a worker on `cpu` alone, where it may already be.
void placeWorker(int cpu) {
    if (cpu != placedOn) placedOn = runOnlyOn(cpu) ? cpu : -1;
}

// Lets a worker run on every processor of the process (again).
void unplaceWorker() {
    static const cpu_set_t own = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : ownProcessors()) CPU_SET(cpu, &set);
        return set;
    }();
    if (sched_setaffinity(0, sizeof own, &own) == 0) placedOn = -1;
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
    explicit Job(std::size_t n, SectionBody f, bool seats = false) : count(n), body(f), teamSeats(seats) {}
    const std::size_t count;
    const SectionBody body;  // what it refers to is valid until `done` reaches count
    const bool teamSeats;     // each index is a seat on a team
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
        unplaceWorker();  // not the processor of a team's thread that happened to start the workers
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
            // A worker stays on the processor a team gave it, so that it is there for the
            // team's next prediction; any other work it takes runs wherever the system puts it.
            if (!job->teamSeats && placedOn >= 0) unplaceWorker();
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
    // Where members run, one each (none given: wherever the system puts them), and which of
    // them are taken; the team's own thread's processors from before it took one.
    std::vector<int> processors;
    std::atomic<std::uint64_t> placed{0};
    cpu_set_t callerProcessors{};
    bool callerPlaced = false;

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

    // Takes one of the team's processors for the calling thread, the one it is on when that is
    // free. Gives the processor, or -1 when the team has none for it.
    int claimProcessor() {
        const int n = static_cast<int>(std::min<std::size_t>(processors.size(), 64));
        if (n == 0) return -1;
        const auto end = processors.begin() + n;
        const auto here = std::find(processors.begin(), end, sched_getcpu());
        const int own = here == end ? -1 : static_cast<int>(here - processors.begin());
        std::uint64_t taken = placed.load(std::memory_order_relaxed);
        for (;;) {
            const int p = own >= 0 && !(taken >> own & 1) ? own : std::countr_one(taken);
            if (p >= n) return -1;
            if (placed.compare_exchange_weak(taken, taken | std::uint64_t{1} << p, std::memory_order_relaxed))
                return processors[static_cast<std::size_t>(p)];
        }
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
        if (closing.load(std::memory_order_seq_cst)) return;  // a seat left over, taken as the team closes
        const int member = members.fetch_add(1, std::memory_order_acq_rel);
        if (const int cpu = claimProcessor(); cpu >= 0)
            placeWorker(cpu);
        else if (placedOn >= 0)
            unplaceWorker();  // a team that places nobody: not stuck on an earlier team's processor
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

ComputeTeam::ComputeTeam(int threads, const std::vector<int>& processors) {
    if (threads < 2 || coreCount() == 1) return;
    state_ = std::make_unique<State>();
    State* const state = state_.get();
    state->processors = processors;
    // The team's own thread takes its processor before any worker can.
    if (!processors.empty() && sched_getaffinity(0, sizeof state->callerProcessors, &state->callerProcessors) == 0)
        if (const int cpu = state->claimProcessor(); cpu >= 0) state->callerPlaced = runOnlyOn(cpu);
    state->seat = [state](std::size_t) { state->help(); };
    state->seats = std::make_shared<Job>(static_cast<std::size_t>(threads - 1), state->seat, true);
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
    if (state_->callerPlaced) sched_setaffinity(0, sizeof state_->callerProcessors, &state_->callerProcessors);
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
