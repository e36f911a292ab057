/*
 * Covers whole-file replacement and moving a file aside, a Defaults store that survives SIGKILL in
 * the middle of a save, the log's line format, and UUID normalisation. The kill test runs this
 * same binary again through /proc/self/exe, with a gtest filter for this one test and
 * ZEDUV_SAVE_LOOP set to the store's path. The child sees that variable at the top of the test,
 * saves without end, and writes one byte on descriptor 3 after its first save. The parent waits
 * for that byte, kills the child at a random moment, and checks the store and the temporary files.
 * It then reopens the store and checks that only the leftovers of dead writers were removed.
 */
#include "platform/core/AtomicFile.h"
#include "platform/core/Defaults.h"
#include "platform/core/Json.h"
#include "platform/core/Logging.h"
#include "platform/core/Uuid.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

// The parent's environment is copied from here into the child's.
extern char** environ;

using namespace platform::core;

// After two replacements the folder holds only the target, so no temporary outlived its write;
// readFile on a missing file yields nothing.
TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporaries) {
    testsupport::TempDir dir;
    auto file = dir / "styles.json";
    ASSERT_TRUE(writeFileAtomically(file, "old"));
    ASSERT_TRUE(writeFileAtomically(file, "new contents"));
    EXPECT_EQ(readFile(file), "new contents");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(readFile(dir / "absent"));
}

// Two moves with the same label still get distinct paths, and each keeps the contents it had; the
// original path is gone afterwards.
TEST(AtomicFile, MoveAsideKeepsEveryCopy) {
    testsupport::TempDir dir;
    auto file = dir / "history.json";
    ASSERT_TRUE(writeFileAtomically(file, "one"));
    auto first = moveAside(file, "unreadable");
    ASSERT_TRUE(first);
    ASSERT_TRUE(writeFileAtomically(file, "two"));
    auto second = moveAside(file, "unreadable");
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(readFile(*first), "one");
    EXPECT_EQ(readFile(*second), "two");
    EXPECT_FALSE(std::filesystem::exists(file));
}

namespace {

// When set, this test runs as the saving child; its value is the store's path.
constexpr const char* saveLoopVariable = "ZEDUV_SAVE_LOOP";

// rfind with position 0 is a prefix test for "." + name + ".tmp-". Sorting the result lets it be
// compared with a fixed expected list.
std::vector<std::string> temporariesOf(const std::filesystem::path& dir, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const auto n = e.path().filename().string();
        if (n.rfind("." + name + ".tmp-", 0) == 0) found.push_back(n);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The child tells its parent through this descriptor that it has saved once.
constexpr int readyDescriptor = 3;

// The child's side: saves the store without end.
[[noreturn]] void saveForever(const std::filesystem::path& file) {
    // Each update stores n together with a 2 MiB blob (2 << 20 = 2097152 bytes) of the letter 'a'
    // + n % 26; n = 27, for example, gives 'b'. The parent can then check that the blob on disk
    // belongs to the same save as n.
    auto store = Defaults::atPath(file);
    for (std::int64_t n = 1;; ++n) {
        store->update({{"n", DefaultsValue(n)}, {"blob", DefaultsValue(std::string(2 << 20, char('a' + n % 26)))}});
        if (n == 1) (void)!::write(readyDescriptor, "s", 1);
    }
}

// Starts this test again in a child that saves `file` without end; returns its id and the
// read end of its ready descriptor.
std::pair<pid_t, int> startSaver(const std::filesystem::path& file) {
    // The pipe is made with O_CLOEXEC so the child inherits neither end; the dup2 action gives the
    // child a copy on descriptor 3, which dup2 leaves without close-on-exec.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], readyDescriptor);
    // The child's standard output goes to /dev/null so that its test output does not mix with the
    // parent's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The filter makes the child run only this test.
    const std::string filter = std::string("--gtest_filter=") + ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
                               "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string exe = "/proc/self/exe";
    std::vector<char*> args{exe.data(), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<std::string> env{std::string(saveLoopVariable) + "=" + file.string()};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // A failed spawn reports pid -1; the read end is returned anyway and closed by the caller.
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    return {pid, out[0]};
}

}  // namespace

TEST(AtomicFile, SavesKilledMidwayLeaveNothingBehindAfterTheNextStart) {
    // In the child this call never returns, so nothing below runs there.
    if (const char* file = std::getenv(saveLoopVariable)) saveForever(file);
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const auto file = dir / "defaults.json";
    // A first save, so the store exists before any kill.
    Defaults::atPath(file)->setInteger("n", 0);
    // Files that are not leftovers of this store, and one a live writer holds.
    for (const char* name : {".other.json.tmp-1a2b", ".defaults.json.tmp-XYZ", "defaults.json.tmp-1a2b"})
        ASSERT_TRUE(writeFileAtomically(dir / name, "not mine"));
    // An exclusive flock on a store-style temporary plays the part of a live writer, whose file
    // must survive the next start.
    const int held = ::open((dir / ".defaults.json.tmp-beef").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::mt19937 random(std::random_device{}());
    std::size_t leftBehind = 0;
    for (int round = 0; round < 25; ++round) {
        auto [pid, out] = startSaver(file);
        ASSERT_GT(pid, 0);
        pollfd ready{out, POLLIN, 0};
        char byte = 0;
        // Waits up to 20 s for the child's ready byte.
        const bool saving = ::poll(&ready, 1, 20000) == 1 && ::read(out, &byte, 1) == 1;
        // A random delay of 0 to 15 ms spreads the kills over different points of a save.
        if (saving) std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        // Most of a save goes into making its text; the kill waits for a write to be under
        // way (a temporary file of the store's own beside the held and the foreign one).
        const auto writeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Busy-waits, for at most 2 s, until a third store temporary appears beside the held and
        // "XYZ" ones, that is, until the child's own write is under way.
        while (saving && temporariesOf(dir.path(), "defaults.json").size() <= 2 &&
               std::chrono::steady_clock::now() < writeDeadline) {
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(out);
        ASSERT_TRUE(saving) << "the child never saved";
        // Anything beyond the held file and "XYZ" was left by the killed saver.
        leftBehind += temporariesOf(dir.path(), "defaults.json").size() - 2;  // the held one and the foreign "XYZ"
        auto text = readFile(file);
        ASSERT_TRUE(text);
        auto json = JsonText::parse(*text);
        // After every kill the file must still parse as a JSON object: a save either replaced it
        // whole or did not touch it.
        ASSERT_TRUE(json && json->is_object()) << "the store is whole after every kill";
    }
    EXPECT_GT(leftBehind, 0u) << "no kill landed inside a save: the test shows nothing";

    // Opening the store again is the start that clears the leftovers.
    auto store = Defaults::atPath(file);  // the next start
    EXPECT_EQ(temporariesOf(dir.path(), "defaults.json"),
              (std::vector<std::string>{".defaults.json.tmp-XYZ", ".defaults.json.tmp-beef"}))
        << "only the leftovers of dead writers go";
    for (const char* name : {".other.json.tmp-1a2b", "defaults.json.tmp-1a2b"}) EXPECT_TRUE(fs::exists(dir / name)) << name;
    const auto n = store->integer("n");
    const auto blob = store->string("blob");
    // When a save landed, its blob must match its n, which shows both came from the same save.
    if (n > 0) {
        ASSERT_TRUE(blob);
        EXPECT_EQ(*blob, std::string(2 << 20, char('a' + n % 26)));
    }
    // The store was whole, so nothing was set aside.
    EXPECT_FALSE(store->takeSetAside());
    ::close(held);
    // After close releases the lock, a save removes the ".tmp-beef" file; only "XYZ" remains.
    store->setInteger("after", 1);
    EXPECT_EQ(temporariesOf(dir.path(), "defaults.json"), std::vector<std::string>{".defaults.json.tmp-XYZ"})
        << "the held one goes once its writer is gone";
}

// An event is logged as its emoji, a space and the text; a frame is a line of 46 box-drawing
// characters.
TEST(Logging, OneLinePerEventWithFrame) {
    std::vector<std::string> lines;
    Log::setSink([&](const std::string& l) { lines.push_back(l); });
    Log::event(Emoji::recording, "Recording started");
    Log::frame();
    Log::setSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "🎤 Recording started");
    std::string frame;
    for (int i = 0; i < 46; ++i) frame += "─";
    EXPECT_EQ(lines[1], frame);
}

// Index 14 holds the version digit, which is 4. normalized upper-cases a valid UUID, returns a
// made one unchanged, and rejects text that is not a UUID.
TEST(Uuid, CanonicalUpperCase) {
    auto u = Uuid::make();
    EXPECT_EQ(Uuid::normalized(u), u);
    EXPECT_EQ(u[14], '4');
    EXPECT_EQ(Uuid::normalized("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_FALSE(Uuid::normalized("not-a-uuid"));
    EXPECT_NE(Uuid::make(), Uuid::make());
}
