// Binary16 rounding, multi-array storage, the compute budget and its teams, large pages.
#include "platform/core/Processors.h"
#include "platform/core/TimeSlice.h"
#include "platform/ml/ArrayMemory.h"
#include "platform/ml/ComputePool.h"
#include "platform/ml/LargePages.h"
#include "platform/ml/Float16.h"
#include "platform/ml/MultiArray.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <optional>
#include <mutex>
#include <thread>

using namespace platform::ml;

TEST(Float16, RoundsToNearestEven) {
    const struct {
        float value;
        std::uint16_t bits;
    } cases[] = {
        {0.0f, 0x0000},      {-0.0f, 0x8000},         {1.0f, 0x3C00},     {-10000.0f, 0xF0E2},
        {65504.0f, 0x7BFF},  {65519.0f, 0x7BFF},      {65520.0f, 0x7C00}, {-1e9f, 0xFC00},
        {5.9604645e-8f, 0x0001},                        // smallest subnormal
        {2.9802322e-8f, 0x0000},                        // half of it: tie to even (zero)
        {4.4703484e-8f, 0x0001},                        // 0.75 of it
        {1.0f + 1.0f / 2048.0f, 0x3C00},                // tie between 1 and its successor: even
        {1.0f + 3.0f / 2048.0f, 0x3C02},                // tie rounding up to even
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floatToHalfBits(c.value), c.bits) << c.value;
        EXPECT_EQ(Float16(c.value).bits, c.bits) << c.value;
    }
    EXPECT_TRUE(std::isnan(halfBitsToFloat(floatToHalfBits(std::nanf("")))));
}

TEST(Float16, ScalarAndBulkConversionsAgree) {
    // Every half value survives the round trip, and the scalar rounding equals the bulk
    // path (the processor's conversion instructions where present) on random floats.
    std::vector<std::uint16_t> all(65536);
    for (int i = 0; i < 65536; ++i) all[i] = static_cast<std::uint16_t>(i);
    std::vector<float> widened(all.size()), portable(all.size());
    convertHalfToFloat(all.data(), widened.data(), all.size());
    convertHalfToFloatPortable(all.data(), portable.data(), all.size());
    for (int i = 0; i < 65536; ++i) {
        const float scalar = halfBitsToFloat(all[i]);
        // The portable widening gives the same bits for every half, NaNs and subnormals too.
        ASSERT_EQ(std::memcmp(&scalar, &portable[i], 4), 0) << std::hex << i;
        if (std::isnan(scalar)) continue;
        ASSERT_EQ(std::memcmp(&scalar, &widened[i], 4), 0) << std::hex << i;
        ASSERT_EQ(floatToHalfBits(scalar), all[i]) << std::hex << i;
    }
    std::mt19937 rng(7);
    std::vector<float> values(200000);
    for (auto& v : values) {
        std::uint32_t bits = rng();
        std::memcpy(&v, &bits, 4);
        if (std::isnan(v)) v = 1.0f;
    }
    std::vector<std::uint16_t> bulk(values.size());
    convertFloatToHalf(values.data(), bulk.data(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(floatToHalfBits(values[i]), bulk[i]) << values[i];
}

TEST(MultiArray, ShapesStridesAndCheckedAccess) {
    MultiArray a({2, 3, 4}, DataType::Float32);
    EXPECT_EQ(a.count(), 24);
    EXPECT_EQ(a.strides(), (Shape{12, 4, 1}));
    EXPECT_EQ(a.byteCount(), 96u);
    EXPECT_TRUE(a.setValue(23, 1.5));
    EXPECT_FALSE(a.setValue(24, 1.0));
    EXPECT_FALSE(a.setValue(-1, 1.0));
    EXPECT_EQ(a.value(23), 1.5);
    EXPECT_FALSE(a.value(24));

    EXPECT_FALSE(MultiArray::make({2, -1}, DataType::Float16));
    EXPECT_FALSE(MultiArray::make({1ll << 40, 1ll << 40}, DataType::Float16));
    auto empty = MultiArray::make({0}, DataType::Int32);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->count(), 0);

    MultiArray h({1, 4}, DataType::Float16);
    h.setValue(0, -10000.0);
    EXPECT_EQ(h.dataAs<std::uint16_t>()[0], 0xF0E2);
    MultiArray i({3}, DataType::Int32);
    i.setValue(0, 3e10);
    i.setValue(1, -7.9);
    EXPECT_EQ(i.toInt32s(), (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::max(), -7, 0}));
    EXPECT_EQ(h.converted(DataType::Float32).toFloats(), (std::vector<float>{-10000.0f, 0, 0, 0}));
}

TEST(MultiArray, CopiesShareStorageAndAttachmentsFollowChanges) {
    MultiArray a({4}, DataType::Float32);
    MultiArray b = a;
    b.setValue(2, 9.0);
    EXPECT_EQ(a.value(2), 9.0);
    EXPECT_TRUE(a.sharesStorage(b));

    a.setAttachment(1, std::make_shared<int>(5));
    ASSERT_NE(b.attachment(1), nullptr);
    EXPECT_EQ(b.attachment(2), nullptr);
    b.mutableData();  // a write through a raw pointer may have changed anything
    EXPECT_EQ(a.attachment(1), nullptr);
}

TEST(ComputeBudget, NeverHandsOutMoreThanItsCapacity) {
    ComputeBudget budget(3);
    {
        auto wide = budget.acquire(8);
        EXPECT_EQ(wide.threads(), 3);
    }
    std::atomic<int> running{0}, worst{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 16; ++i)
        callers.emplace_back([&] {
            auto lease = budget.acquire(2);
            const int now = running.fetch_add(lease.threads()) + lease.threads();
            int seen = worst.load();
            while (now > seen && !worst.compare_exchange_weak(seen, now)) {}
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            running.fetch_sub(lease.threads());
        });
    for (auto& t : callers) t.join();
    EXPECT_LE(worst.load(), 3);
    EXPECT_LE(budget.peakInUse(), 3);
    EXPECT_EQ(budget.inUse(), 0);
}

// A lease's slots are processors when the budget has one for each slot: leases held at once
// hold different ones, and a slot given back is the next lease's again.
TEST(ComputeBudget, LeasesHeldAtOnceHoldDifferentProcessors) {
    ComputeBudget budget(4, {10, 11, 12, 13});
    auto a = budget.acquire(2);
    auto b = budget.acquire(3);
    EXPECT_EQ(a.processors(), (std::vector<int>{10, 11}));
    EXPECT_EQ(b.processors(), (std::vector<int>{12, 13}));
    a = ComputeBudget::Lease();
    EXPECT_EQ(budget.inUse(), 2);
    EXPECT_EQ(budget.acquire(4).processors(), (std::vector<int>{10, 11}));
    EXPECT_TRUE(ComputeBudget(4, {1, 2}).acquire(4).processors().empty()) << "fewer processors than slots: none";
    EXPECT_TRUE(ComputeBudget(3).acquire(1).processors().empty());
}

TEST(ComputeBudget, ParallelForRunsEveryIndexOnce) {
    for (int threads : {1, 2, 8}) {
        std::vector<std::atomic<int>> hits(1000);
        parallelFor(hits.size(), threads, [&](std::size_t i) { hits[i].fetch_add(1); });
        for (auto& h : hits) ASSERT_EQ(h.load(), 1) << threads;
    }
    parallelFor(0, 4, [](std::size_t) { FAIL(); });
}

// A prediction keeps its threads as a team: section after section, with sections started
// inside a section and thread caps below the team's size, every index runs once and each
// section has finished when parallelFor returns.
TEST(ComputeTeam, EverySectionRunsEachIndexOnce) {
    ComputeTeam team(4);
    for (int section = 0; section < 300; ++section) {
        const std::size_t count = 1 + static_cast<std::size_t>(section % 37);
        const int threads = 1 + section % 5;
        std::vector<std::atomic<int>> hits(count);
        std::atomic<int> inner{0};
        parallelFor(count, threads, [&](std::size_t i) {
            hits[i].fetch_add(1);
            if (i == 0) parallelFor(8, 2, [&](std::size_t) { inner.fetch_add(1); });
        });
        for (auto& h : hits) ASSERT_EQ(h.load(), 1) << "section " << section;
        ASSERT_EQ(inner.load(), 8) << "section " << section;
    }
}

// Teams made at once ask for more workers than there are; those that get none do their
// work on their own thread, and all of them finish.
TEST(ComputeTeam, TeamsWithoutWorkersStillFinish) {
    std::vector<std::thread> callers;
    std::atomic<long> sum{0};
    for (int c = 0; c < 12; ++c)
        callers.emplace_back([&] {
            ComputeTeam team(coreCount());
            for (int section = 0; section < 50; ++section)
                parallelFor(64, coreCount(), [&](std::size_t i) { sum.fetch_add(static_cast<long>(i)); });
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(sum.load(), 12L * 50 * (63 * 64 / 2));
}

// Every thread a section runs on asks for the short time slice, the caller's as well as the
// workers', whether the section goes to a team or through the queue.
TEST(ComputeTeam, EveryMemberRunsOnTheShortTimeSlice) {
    if (coreCount() < 2) GTEST_SKIP() << "one processor: no workers";
    const bool supported = [] {
        bool taken = false;
        std::thread([&] { taken = platform::core::TimeSlice::request(std::chrono::microseconds{500}) &&
                    platform::core::TimeSlice::current() == std::chrono::microseconds{500}; }).join();
        return taken;
    }();
    if (!supported) GTEST_SKIP() << "this kernel (before 6.12) keeps its own slice";
    const int threads = std::min(4, coreCount());
    for (const bool teamed : {true, false}) {
        std::thread([&] {
            std::mutex mutex;
            std::set<std::thread::id> members;
            bool allShort = true;
            const auto body = [&](std::size_t) {
                const bool isShort = platform::core::TimeSlice::current() == platform::core::TimeSlice::computeSlice;
                std::lock_guard lock(mutex);
                members.insert(std::this_thread::get_id());
                allShort = allShort && isShort;
                std::this_thread::sleep_for(std::chrono::microseconds(200));  // so that others join in
            };
            std::optional<ComputeTeam> team;
            if (teamed) team.emplace(threads);
            parallelFor(64, threads, body);
            EXPECT_TRUE(allShort) << (teamed ? "team" : "queue");
            EXPECT_GT(members.size(), 1u) << "no worker took part";
            EXPECT_EQ(members.count(std::this_thread::get_id()), 1u);
        }).join();
    }
}

// Given a lease's processors, each member of a team runs on one of them alone, no two on the
// same; the team's own thread gets back the processors it had, and a worker that goes on to
// work outside a team runs wherever the system puts it again.
TEST(ComputeTeam, MembersRunEachOnAProcessorOfTheirOwn) {
    const std::vector<int> own = platform::core::Processors::allowed();
    if (coreCount() < 2 || own.size() < static_cast<std::size_t>(coreCount())) GTEST_SKIP() << "one processor, or a CPU quota";
    const bool allowed = [&] {
        bool placed = false;
        std::thread([&] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(own.front(), &one);
            placed = sched_setaffinity(0, sizeof one, &one) == 0;
        }).join();
        return placed;
    }();
    if (!allowed) GTEST_SKIP() << "a sandbox keeps threads from choosing their processors";
    const int threads = std::min(4, coreCount());
    const std::vector<int> processors(own.begin(), own.begin() + threads);
    std::thread([&] {
        std::mutex mutex;
        std::map<std::thread::id, std::vector<int>> seen;  // each thread's processors as it ran a part
        const auto body = [&](std::size_t) {
            const std::vector<int> cpus = platform::core::Processors::allowed();
            const auto members = [&] {
                std::lock_guard lock(mutex);
                seen[std::this_thread::get_id()] = cpus;
                return seen.size();
            };
            // Each part waits (up to a few seconds, on a loaded machine) until a second thread
            // has joined in.
            for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                 members() < 2 && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        };
        for (int prediction = 0; prediction < 3; ++prediction) {
            seen.clear();
            {
                ComputeTeam team(threads, processors);
                parallelFor(64, threads, body);
            }
            EXPECT_GT(seen.size(), 1u) << "no worker took part";
            std::set<int> taken;
            for (const auto& [id, cpus] : seen) {
                ASSERT_EQ(cpus.size(), 1u) << "a member not on one processor";
                EXPECT_NE(std::find(processors.begin(), processors.end(), cpus.front()), processors.end());
                EXPECT_TRUE(taken.insert(cpus.front()).second) << "two members on processor " << cpus.front();
            }
            EXPECT_EQ(platform::core::Processors::allowed(), own) << "the team's own thread kept its processor";
        }
        seen.clear();
        parallelFor(64, threads, body);  // through the queue: the same workers, no team
        EXPECT_GT(seen.size(), 1u) << "no worker took part";
        for (const auto& [id, cpus] : seen) EXPECT_EQ(cpus, own) << "a worker kept a team's processor";
    }).join();
}

// The runtime sizes its teams from the processors it may run on. Under an affinity of one
// processor (as `taskset -c 0` gives) a prediction's team is its own thread alone and no
// worker thread starts. The check runs in a fresh copy of this program started with that
// affinity, since the runtime reads the processors once.
TEST(ComputeTeam, OneProcessorGivenMeansNoWorkers) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(platform::core::Processors::allowed().front(), &one);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        setenv("ZEDUV_ONE_PROCESSOR_CHILD", "1", 1);
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            execl("/proc/self/exe", "test_platform_ml", "--gtest_filter=ComputeTeam.OneProcessorChild", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    EXPECT_NE(report.find("[       OK ] ComputeTeam.OneProcessorChild"), std::string::npos) << report;
}

TEST(ComputeTeam, OneProcessorChild) {
    if (!std::getenv("ZEDUV_ONE_PROCESSOR_CHILD")) GTEST_SKIP() << "runs under an affinity of one processor, started by OneProcessorGivenMeansNoWorkers";
    const auto tasks = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
    };
    const auto before = tasks();
    EXPECT_EQ(coreCount(), 1);
    EXPECT_EQ(ComputeBudget::shared().capacity(), 1);
    EXPECT_EQ(ComputeBudget::shared().acquire(8).threads(), 1);
    std::atomic<long> sum{0};
    {
        ComputeTeam team(4);
        parallelFor(64, 4, [&](std::size_t i) { sum.fetch_add(static_cast<long>(i)); });
    }
    parallelFor(64, 4, [&](std::size_t i) { sum.fetch_add(static_cast<long>(i)); });
    EXPECT_EQ(sum.load(), 2L * (63 * 64 / 2));
    EXPECT_EQ(tasks(), before) << "worker threads started";
}

// A large array's memory let go comes back, zeroed, to the next array of its size; the keeper
// holds no more than its capacity, dropping what was let go longest ago, and nothing too small
// or too large for it.
TEST(ArrayMemory, BlocksLetGoComeBackToTheNextOfTheirSize) {
    {
        MultiArray first({512, 1024}, DataType::Float16);  // 1 MB
        first.mutableDataAs<std::uint16_t>()[77] = 0x3c00;
        const void* memory = first.data();
        first = MultiArray();
        const MultiArray second({1024, 512}, DataType::Float16);
        EXPECT_EQ(second.data(), memory);
        EXPECT_EQ(second.toFloats()[77], 0.0f) << "a kept block came back as it was left";
    }

    ArrayMemory memory(4u << 20, 256u << 10);
    const std::size_t mb = 1u << 20;
    ArrayMemory::Block blocks[5];
    for (auto& block : blocks) block = memory.take(mb);
    for (const auto& block : blocks) memory.give(block);
    EXPECT_EQ(memory.keptBytes(), 4 * mb) << "kept past its capacity";
    EXPECT_EQ(memory.take(mb).memory, blocks[4].memory) << "the last let go comes first";
    memory.give(blocks[4]);
    const auto shorter = memory.take(mb - 4096);  // a few tokens fewer
    EXPECT_EQ(shorter.memory, blocks[4].memory);
    EXPECT_EQ(shorter.bytes, mb);
    memory.give(shorter);
    EXPECT_EQ(memory.take(mb / 2).bytes, mb / 2) << "a block twice as large is not handed out";
    for (int i = 0; i < 4; ++i) blocks[i] = memory.take(mb);
    EXPECT_EQ(memory.keptBytes(), 0u) << "four kept: the oldest went";
    for (int i = 0; i < 4; ++i) std::free(blocks[i].memory);
    memory.give(memory.take(64 << 10));
    memory.give(memory.take(3 * mb));
    memory.give(memory.take(2 * mb));
    EXPECT_EQ(memory.keptBytes(), 2 * mb) << "only blocks from 256 kB to half the capacity are kept";
    memory.clear();
    EXPECT_EQ(memory.keptBytes(), 0u);
}

// A window's buffers are asked for large pages before they are written: a fresh buffer is
// zeroed, whatever its ragged ends.
TEST(LargePages, FreshBuffersAreZeroed) {
    for (int threads : {1, 3}) {  // with pages brought in over threads first
        const auto fresh = largeVector<float>((5u << 20) / sizeof(float) + 3, threads);
        ASSERT_EQ(fresh.size(), (5u << 20) / sizeof(float) + 3);
        EXPECT_TRUE(std::all_of(fresh.begin(), fresh.end(), [](float v) { return v == 0.0f; })) << threads << " threads";
    }
    adviseLargePages(largeVector<float>(8).data(), 100);  // too small to hold a large page: left alone
    // Bringing in pages leaves the contents of memory already written alone but for the bytes
    // it writes, which are zero; ragged ends on either side are covered.
    std::vector<unsigned char> bytes((3u << 20) + 123, 0);
    bringInPages(bytes.data() + 7, bytes.size() - 7, 4);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; }));
}
