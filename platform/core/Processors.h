#pragma once
// The processors this process may run on. A thread count is sized from these, never from
// every online core: under `taskset`, in a container or a CI job with a CPU quota, a team
// sized from the machine would start more threads than it has cores, and they would wait
// on each other.
#include <filesystem>
#include <optional>
#include <vector>

namespace platform::core::Processors {

// How many threads can run at once: the processors of the affinity mask, lowered to a
// cgroup v2 CPU quota (cpu.max) of this process's group or one above it, the quota's share
// of a period rounded up. At least 1.
int usableCount();

// The processors of the affinity mask, ascending (every online one when it cannot be read).
std::vector<int> allowed();

// The tightest cgroup v2 quota from `group` (a path under `root`, as /proc/self/cgroup names
// it) up to the root, as processors (quota / period, rounded up); none when no group on the
// way has one ("max", or no cpu.max file).
std::optional<int> cgroupLimit(const std::filesystem::path& root, const std::filesystem::path& group);

// One cpu.max file: "<quota> <period>" (period 100000 when left out) as processors, rounded
// up; none for "max", or a file that is missing or not of that form.
std::optional<int> quotaOf(const std::filesystem::path& cpuMax);

}  // namespace platform::core::Processors
