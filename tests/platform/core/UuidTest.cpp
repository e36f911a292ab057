#include "platform/core/Uuid.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace platform::core;

namespace {

struct Bits {
    std::uint64_t high = 0, low = 0;
    bool operator==(const Bits&) const = default;
};
struct BitsHash {
    std::size_t operator()(const Bits& b) const { return std::hash<std::uint64_t>()(b.high ^ (b.low * 0x9E3779B97F4A7C15ull)); }
};

Bits bitsOf(const std::string& id) {
    Bits b;
    int n = 0;
    for (char c : id) {
        if (c == '-') continue;
        const std::uint64_t v = static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
        (n < 16 ? b.high : b.low) = ((n < 16 ? b.high : b.low) << 4) | v;
        ++n;
    }
    return b;
}

}  // namespace

TEST(Uuid, MillionIdsFromManyThreadsNeverCollideAndAreVersionFour) {
    constexpr int threads = 8;
    constexpr int perThread = 125'000;
    std::vector<std::vector<std::string>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&made, t] {
            made[t].reserve(perThread);
            for (int i = 0; i < perThread; ++i) made[t].push_back(Uuid::make());
        });
    for (auto& w : workers) w.join();

    std::unordered_set<Bits, BitsHash> seen;
    seen.reserve(threads * perThread);
    for (const auto& list : made)
        for (const auto& id : list) {
            ASSERT_EQ(Uuid::normalized(id), id);
            ASSERT_EQ(id[14], '4') << id;
            ASSERT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
            ASSERT_TRUE(seen.insert(bitsOf(id)).second) << "repeated id " << id;
        }
    EXPECT_EQ(seen.size(), std::size_t(threads) * perThread);
}

// A forked child must not continue the parent's sequence: each id is drawn fresh.
TEST(Uuid, AForkedChildDoesNotRepeatTheParentsIds) {
    (void)Uuid::make();  // whatever state a generator keeps is set up before the fork
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string id = Uuid::make();
        (void)!::write(pipeEnds[1], id.data(), id.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    const std::string mine = Uuid::make();
    std::array<char, 36> buffer{};
    std::size_t got = 0;
    while (got < buffer.size()) {
        const auto n = ::read(pipeEnds[0], buffer.data() + got, buffer.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, buffer.size());
    EXPECT_NE(std::string(buffer.data(), buffer.size()), mine);
}

TEST(Uuid, NormalizedAcceptsOnlyTheCanonicalShape) {
    EXPECT_EQ(Uuid::normalized("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"), "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    for (const char* bad : {"", "0f1e2d3c4b5a49788695a4b3c2d1e0f9", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fg",
                            "0f1e2d3c-4b5a-4978-8695_a4b3c2d1e0f9"})
        EXPECT_FALSE(Uuid::normalized(bad)) << bad;
}
