#include "platform/core/TimeSlice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace platform::core::TimeSlice {

namespace {

// The kernel's struct sched_attr (linux/sched/types.h), its first version and the
// utilisation clamps after it.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;  // for the fair policies: the slice asked for, 0 for the default
    std::uint64_t deadline;
    std::uint64_t period;
    std::uint32_t utilMin;
    std::uint32_t utilMax;
};

bool read(SchedAttr& attr) {
    attr = {};
    return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

constexpr std::uint64_t resetOnFork = 0x01;  // SCHED_FLAG_RESET_ON_FORK

bool fair(std::uint32_t policy) { return policy == SCHED_OTHER || policy == SCHED_BATCH; }

}  // namespace

bool request(std::chrono::microseconds slice) {
    SchedAttr attr;
    if (!read(attr) || !fair(attr.policy)) return false;
    attr.size = sizeof attr;
    attr.flags &= resetOnFork;  // which only a privileged thread may clear
    attr.runtime = static_cast<std::uint64_t>(std::chrono::nanoseconds(slice).count());
    // The utilisation clamps are left out (their flags are not set), so their fields are
    // ignored; the policy and nice value go back as they were read.
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

std::optional<std::chrono::microseconds> current() {
    SchedAttr attr;
    if (!read(attr) || !fair(attr.policy) || attr.runtime == 0) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(attr.runtime));
}

void requestComputeSliceOnce() {
    thread_local const bool asked = request(computeSlice);
    (void)asked;
}

}  // namespace platform::core::TimeSlice
