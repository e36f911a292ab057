// The Secret Service layer against a real gnome-keyring-daemon on a private session bus, and
// against a bus address where nothing answers. Both run in a child copy of this binary so
// the bus the child sees is its own (GDBus keeps one session connection per process).
#include "platform/core/Keychain.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

using namespace platform::core;
namespace fs = std::filesystem;

namespace {

const char* childMode() { return std::getenv("ZEDUV_KEYRING_CHILD"); }

bool onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        auto end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        if (fs::exists(fs::path(p.substr(start, end - start)) / tool)) return true;
        start = end + 1;
    }
    return false;
}

struct ChildResult {
    int status = -1;
    std::string output;
};

// Runs argv with the given environment, output captured in a file.
ChildResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    ChildResult result;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(log);
    result.output.assign(std::istreambuf_iterator<char>(in), {});
    return result;
}

struct PrivateHome {
    PrivateHome() {
        root = fs::temp_directory_path() / ("zeduv-keyring-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "run");
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    ~PrivateHome() { fs::remove_all(root); }
    std::vector<std::string> env(const std::string& mode) const {
        return {"HOME=" + root.string(), "XDG_RUNTIME_DIR=" + (root / "run").string(),
                "PATH=/usr/local/bin:/usr/bin:/bin", "ZEDUV_KEYRING_CHILD=" + mode};
    }
    fs::path root;
};

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

int countItems(const std::string& service) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, (gpointer) "service", (gpointer) service.c_str());
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    GList* items = secret_service_search_sync(s, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    int n = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_object_unref(s);
    g_hash_table_unref(attributes);
    return n;
}

}  // namespace

TEST(Keychain, WorksAgainstARealSecretService) {
    if (childMode()) GTEST_SKIP() << "inside a child";
    if (!onPath("dbus-run-session") || !onPath("gnome-keyring-daemon"))
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed: the Secret Service test is skipped";
    PrivateHome home;
    auto result = run({"dbus-run-session", "--", "sh", "-c",
                       "eval \"$(printf zeduv | gnome-keyring-daemon --unlock --components=secrets)\" && "
                       "exec \"$0\" --gtest_filter='KeychainLive.*'",
                       self()},
                      home.env("live"), home.root / "child.log");
    if (result.output.find("KeychainLive") == std::string::npos)
        GTEST_SKIP() << "no Secret Service could be started here:\n" << result.output;
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 3 tests"), std::string::npos) << result.output;
}

TEST(Keychain, WithoutASecretServiceNothingIsStoredAndTheReasonIsTyped) {
    if (childMode()) GTEST_SKIP() << "inside a child";
    PrivateHome home;
    auto env = home.env("none");
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home.root / "no-bus").string());
    auto result = run({self(), "--gtest_filter=KeychainAbsent.*"}, env, home.root / "child.log");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(home.root / ".local")) << "nothing may be written in place of the keyring";
}

// ---- run inside the children ----

TEST(KeychainLive, SaveLoadReplaceAndDelete) {
    if (std::string(childMode() ? childMode() : "") != "live") GTEST_SKIP() << "runs inside the keyring child";
    const std::string service = "xqx.rnmew.jtvf";
    auto empty = Keychain::load(service);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_FALSE(*empty);
    EXPECT_FALSE(*Keychain::contains(service));

    ASSERT_TRUE(Keychain::save(service, "gsk_first-key-1234", "Zeduv cloud key"));
    EXPECT_EQ(*Keychain::load(service), "gsk_first-key-1234");
    ASSERT_TRUE(Keychain::save(service, "gsk_second-key-5678", "Zeduv cloud key"));
    EXPECT_EQ(*Keychain::load(service), "gsk_second-key-5678");
    EXPECT_EQ(countItems(service), 1);
    EXPECT_TRUE(*Keychain::contains(service));
    EXPECT_FALSE(*Keychain::load("another.service"));

    EXPECT_TRUE(Keychain::remove(service));
    EXPECT_TRUE(Keychain::remove(service));  // twice is harmless
    EXPECT_FALSE(*Keychain::load(service));
    EXPECT_FALSE(*Keychain::contains(service));
}

TEST(KeychainLive, ASecretThatIsNotTextIsNoKey) {
    if (std::string(childMode() ? childMode() : "") != "live") GTEST_SKIP() << "runs inside the keyring child";
    const std::string service = "zeduv.binary";
    ASSERT_TRUE(Keychain::save(service, std::string("\xff\xfe\x00x", 4), "binary"));
    auto loaded = Keychain::load(service);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message.find('\xff'), std::string::npos);
    Keychain::remove(service);
}

TEST(KeychainLive, ALockedKeyringIsReportedWithoutPromptingWhenUnlockIsNotAllowed) {
    if (std::string(childMode() ? childMode() : "") != "live") GTEST_SKIP() << "runs inside the keyring child";
    const std::string service = "zeduv.locked";
    ASSERT_TRUE(Keychain::save(service, "gsk_locked-key-0000", "locked"));
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    GList* collections = secret_service_get_collections(s);
    secret_service_lock_sync(s, collections, nullptr, nullptr, nullptr);
    g_list_free_full(collections, g_object_unref);

    EXPECT_TRUE(*Keychain::contains(service));
    auto locked = Keychain::load(service, Keychain::Unlock::never);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().kind, KeychainError::Kind::locked) << locked.error().message;
    for (const std::string& other : {service, std::string("zeduv.new-item")}) {
        auto saved = Keychain::save(other, "gsk_replacement-1111", "locked", Keychain::Unlock::never);
        ASSERT_FALSE(saved) << other;
        EXPECT_EQ(saved.error().kind, KeychainError::Kind::locked) << other << ": " << saved.error().message;
    }
    g_object_unref(s);
}

TEST(KeychainAbsent, EveryCallFailsAsUnavailable) {
    if (std::string(childMode() ? childMode() : "") != "none") GTEST_SKIP() << "runs inside the no-bus child";
    auto contains = Keychain::contains("xqx.rnmew.jtvf");
    ASSERT_FALSE(contains);
    EXPECT_EQ(contains.error().kind, KeychainError::Kind::unavailable);
    auto load = Keychain::load("xqx.rnmew.jtvf");
    ASSERT_FALSE(load);
    EXPECT_EQ(load.error().kind, KeychainError::Kind::unavailable);
    auto save = Keychain::save("xqx.rnmew.jtvf", "gsk_secret-never-stored", "label");
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error().kind, KeychainError::Kind::unavailable);
    EXPECT_EQ(save.error().message.find("gsk_secret"), std::string::npos);
    auto remove = Keychain::remove("xqx.rnmew.jtvf");
    ASSERT_FALSE(remove);
    EXPECT_EQ(remove.error().kind, KeychainError::Kind::unavailable);
}
