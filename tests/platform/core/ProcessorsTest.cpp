// The processors a thread count is sized from: the affinity mask and a cgroup v2 CPU quota.
#include "platform/core/Processors.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>

#include <fstream>

using namespace platform::core;
namespace fs = std::filesystem;

namespace {

// A temporary directory stands in for a cgroup hierarchy root. mkdtemp fills in the XXXXXX, and
// the destructor removes the whole tree.
struct TempTree {
    fs::path root;
    TempTree() {
        std::string pattern = (fs::temp_directory_path() / "zeduv-cgroup-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~TempTree() { fs::remove_all(root); }
    // Creates the group's folders as needed and writes the given text as its cpu.max.
    void write(const fs::path& group, const std::string& cpuMax) const {
        fs::create_directories(root / group);
        std::ofstream(root / group / "cpu.max") << cpuMax;
    }
};

}  // namespace

// The quota is divided by the period and rounded up: 150000/100000 is 1.5, giving 2, and
// 1000/100000 gives 1. A lone "400000" gives 4, and "300000 50000" with no newline gives 6. "max",
// empty text, negative, non-numeric and zero values all give nullopt.
TEST(Processors, CpuMaxIsTheQuotaOverThePeriodRoundedUp) {
    const TempTree tree;
    const struct {
        const char* text;
        std::optional<int> processors;
    } cases[] = {
        {"200000 100000\n", 2},  {"150000 100000\n", 2}, {"50000 100000\n", 1}, {"1000 100000\n", 1},
        {"400000\n", 4},         {"300000 50000", 6},    {"max 100000\n", {}},  {"", {}},
        {"-1 100000\n", {}},     {"12ab 100000\n", {}},  {"0 100000\n", {}},    {"100000 0\n", {}},
    };
    for (const auto& c : cases) {
        // The same file is rewritten for each case.
        tree.write("g", c.text);
        EXPECT_EQ(Processors::quotaOf(tree.root / "g" / "cpu.max"), c.processors) << '"' << c.text << '"';
    }
    EXPECT_EQ(Processors::quotaOf(tree.root / "missing" / "cpu.max"), std::nullopt);
}

TEST(Processors, TheTightestQuotaOnTheWayToTheRootCounts) {
    const TempTree tree;
    tree.write("system.slice", "max 100000\n");
    tree.write("system.slice/ci.service", "350000 100000\n");  // 3.5 processors: 4
    tree.write("system.slice/ci.service/job", "max 100000\n");
    // Both "max" levels impose nothing, so ci.service's 3.5, rounded up to 4, is the limit.
    EXPECT_EQ(Processors::cgroupLimit(tree.root, "/system.slice/ci.service/job"), 4);
    tree.write("system.slice", "150000 100000\n");  // an ancestor's quota binds its children
    // The smallest limit on the path wins: 2 from the slice beats 4 from the service.
    EXPECT_EQ(Processors::cgroupLimit(tree.root, "/system.slice/ci.service/job"), 2);
    EXPECT_EQ(Processors::cgroupLimit(tree.root, "/user.slice/session"), std::nullopt);  // no cpu.max anywhere
    EXPECT_EQ(Processors::cgroupLimit(tree.root, "/"), std::nullopt);
    EXPECT_EQ(Processors::cgroupLimit(tree.root, "/../../etc"), std::nullopt);  // never read outside the hierarchy
}

TEST(Processors, TheCountFollowsANarrowedAffinity) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const std::vector<int> allowed = Processors::allowed();
    ASSERT_FALSE(allowed.empty());
    // allowed lists exactly the CPUs in this thread's affinity mask.
    EXPECT_EQ(static_cast<int>(allowed.size()), CPU_COUNT(&before));
    // usableCount may be lower than the mask because of a quota, but it is never above the mask
    // and never below 1.
    EXPECT_LE(Processors::usableCount(), CPU_COUNT(&before));
    EXPECT_GE(Processors::usableCount(), 1);

    cpu_set_t one;
    CPU_ZERO(&one);
    // The mask is narrowed to the last allowed CPU only.
    CPU_SET(allowed.back(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::vector<int> narrowed = Processors::allowed();
    const int count = Processors::usableCount();
    // The full mask is restored before the checks, so the rest of the run is not left pinned to
    // one CPU.
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(narrowed, std::vector<int>{allowed.back()});
    EXPECT_EQ(count, 1);
}
