/*
 * Counts the processors this process can really use. The size of the affinity mask is lowered to
 * the tightest cgroup v2 cpu.max quota, read from the process's own group and from each group
 * above it. The group comes from /proc/self/cgroup, and the quotas are read under /sys/fs/cgroup.
 * Both lookups fall back quietly: with no group, or no quota anywhere, the mask alone decides.
 */
#include "platform/core/Processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace platform::core::Processors {

namespace fs = std::filesystem;

namespace {

int onlineCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on error; at least one processor is assumed.
    return n > 0 ? static_cast<int>(n) : 1;
}

// The group of this process in the cgroup v2 hierarchy: the "0::<path>" line of
// /proc/self/cgroup.
std::optional<fs::path> ownGroup() {
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("0::", 0) == 0) return fs::path(line.substr(3));
    return std::nullopt;
}

}  // namespace

std::optional<int> quotaOf(const fs::path& cpuMax) {
    std::ifstream in(cpuMax);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    std::istringstream fields(line);
    std::string quota;
    std::int64_t period = 100000;
    // Example: "150000 100000" is 1.5 periods and rounds up to 2. "50000 100000" gives 1, and "max
    // 100000" gives none. A quota with trailing characters such as "150000x" is refused by the
    // check on the parsed length.
    if (!(fields >> quota) || quota == "max") return std::nullopt;
    if (!(fields >> period)) period = 100000;
    std::size_t used = 0;
    std::int64_t microseconds = 0;
    try {
        microseconds = std::stoll(quota, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != quota.size() || microseconds <= 0 || period <= 0) return std::nullopt;
    return static_cast<int>(std::max<std::int64_t>(1, (microseconds + period - 1) / period));
}

std::optional<int> cgroupLimit(const fs::path& root, const fs::path& group) {
    std::optional<int> tightest;
    // "/a/b" becomes "a/b", and the loop reads a/b, then a, then "", which is the root's own
    // cpu.max. It stops after the empty path.
    fs::path at = group.relative_path().lexically_normal();
    // A normalized path that still begins with ".." would climb out of `root`.
    if (!at.empty() && *at.begin() == "..") return std::nullopt;  // a group outside the hierarchy: nothing to read
    for (;;) {
        if (const auto limit = quotaOf(root / at / "cpu.max")) tightest = std::min(tightest.value_or(*limit), *limit);
        if (at.empty() || at == ".") break;
        at = at.parent_path();
    }
    return tightest;
}

std::vector<int> allowed() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    // An unreadable or empty mask falls back to every online processor, numbered from 0.
    if (cpus.empty())
        for (int cpu = 0; cpu < onlineCount(); ++cpu) cpus.push_back(cpu);
    return cpus;
}

int usableCount() {
    int count = static_cast<int>(allowed().size());
    if (const auto group = ownGroup())
        if (const auto limit = cgroupLimit("/sys/fs/cgroup", *group)) count = std::min(count, *limit);
    // The floor of 1 guards against a count of 0.
    return std::max(1, count);
}

}  // namespace platform::core::Processors
