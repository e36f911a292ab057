/*
 * Checks that Uuid::make gives canonical upper-case version 4 ids that never repeat, across eight
 * threads at once and across a fork. bitsOf turns each id into two 64-bit halves, so a million ids
 * can be sorted and compared as integers; an id it rejects is kept as text so the failure can show
 * it.
 */
#include "platform/core/Uuid.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace platform::core;

namespace {

using Bits = std::pair<std::uint64_t, std::uint64_t>;

// The 128 bits of a canonical upper-case id; nullopt when the text is not one of version 4.
std::optional<Bits> bitsOf(const std::string& id) {
    // A version 4 id has 36 characters, '4' at index 14 and one of 8, 9, A or B at index 19.
    // Lower-case hex fails below, so only the upper-case form passes.
    if (id.size() != 36 || id[14] != '4' || std::string_view("89AB").find(id[19]) == std::string_view::npos)
        return std::nullopt;
    Bits b{0, 0};
    int n = 0;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        std::uint64_t v;
        if (c >= '0' && c <= '9') v = static_cast<std::uint64_t>(c - '0');
        else if (c >= 'A' && c <= 'F') v = static_cast<std::uint64_t>(c - 'A' + 10);
        else return std::nullopt;
        // Hex digits 0 to 15 (text indices 0 to 17, past the hyphens at 8 and 13) go into first
        // and the rest into second, each shifted in four bits at a time.
        auto& half = n < 16 ? b.first : b.second;
        half = (half << 4) | v;
        ++n;
    }
    return b;
}

}  // namespace

TEST(Uuid, MillionIdsFromManyThreadsNeverCollideAndAreVersionFour) {
    constexpr int threads = 8;
    constexpr int perThread = 125'000;
    // Each thread writes only its own slot of made and malformed, so no lock is needed; 8 ×
    // 125,000 makes the million.
    std::vector<std::vector<Bits>> made(threads);
    std::vector<std::string> malformed(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            made[t].reserve(perThread);
            for (int i = 0; i < perThread; ++i) {
                const std::string id = Uuid::make();
                if (auto bits = bitsOf(id)) made[t].push_back(*bits);
                else malformed[t] = id;
            }
        });
    for (auto& w : workers) w.join();

    std::vector<Bits> all;
    all.reserve(std::size_t(threads) * perThread);
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(malformed[t], "") << "not a canonical version 4 id";
        all.insert(all.end(), made[t].begin(), made[t].end());
    }
    // A rejected id is never pushed, so this count also falls short if any thread saw one.
    ASSERT_EQ(all.size(), std::size_t(threads) * perThread);
    // Sorting puts equal ids next to each other, so adjacent_find finds a repeat exactly when one
    // exists.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a repeated id";
}

// A forked child must not continue the parent's sequence: each id is drawn fresh.
TEST(Uuid, AForkedChildDoesNotRepeatTheParentsIds) {
    (void)Uuid::make();  // whatever state a generator keeps is set up before the fork
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes its 36 bytes and leaves with _exit, which skips the test framework's exit
    // handling in the copied process.
    if (child == 0) {
        const std::string id = Uuid::make();
        (void)!::write(pipeEnds[1], id.data(), id.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    const std::string mine = Uuid::make();
    std::array<char, 36> buffer{};
    std::size_t got = 0;
    // Reads until 36 bytes arrive or the pipe gives end or error. Because the parent closed its
    // write end, a child that dies without writing gives end of file here instead of a hang.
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
