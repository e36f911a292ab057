#pragma once
// Runs the calling test again in a child copy of its binary, on a session bus of its own:
// "live" with a fresh gnome-keyring-daemon unlocked with keyringPassword, "none" with a bus
// address where nothing answers. GDBus keeps one session connection per process, so each
// of these needs a process of its own.
//
//     TEST(KeychainLive, Something) {
//         if (!keyringchild::inside("live")) return;  // the parent ran the child and checked it
//         ... the test, against the child's keyring ...
//     }
//
// The parent expects the child's one test to pass, and that the keyring never tried to show
// an unlock prompt (the bus would start the desktop's prompter for it).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace keyringchild {

inline constexpr const char* keyringPassword = "zeduv";
inline constexpr const char* modeVariable = "ZEDUV_KEYRING_CHILD";

inline const char* mode() { return std::getenv(modeVariable); }

inline bool onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    const std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        auto end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        if (std::filesystem::exists(std::filesystem::path(p.substr(start, end - start)) / tool)) return true;
        start = end + 1;
    }
    return false;
}

struct Result {
    int status = -1;
    std::string output;
};

// Runs argv with the given environment, its output (both streams) in a file.
inline Result run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::filesystem::path& log) {
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    Result result;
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

// A private HOME and a 0700 XDG_RUNTIME_DIR, removed afterwards.
struct PrivateHome {
    PrivateHome() {
        root = std::filesystem::temp_directory_path() / ("zeduv-keyring-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
    ~PrivateHome() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::vector<std::string> env(const std::string& childMode) const {
        std::vector<std::string> e = {"HOME=" + root.string(), "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                      "PATH=/usr/local/bin:/usr/bin:/bin", std::string(modeVariable) + "=" + childMode};
        for (const char* keep : {"ZEDUV_SHARED_DATA", "LANG"})
            if (const char* v = std::getenv(keep)) e.push_back(std::string(keep) + "=" + v);
        return e;
    }
    std::filesystem::path root;
};

// True inside the child of that mode: run the test's body. In the parent, runs the child,
// checks it and gives false; in a child of another mode, skips.
inline bool inside(const std::string& wanted) {
    if (const char* m = mode()) {
        if (wanted == m) return true;
        [] { GTEST_SKIP() << "runs inside another keyring child"; }();
        return false;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    PrivateHome home;
    Result result;
    if (wanted == "live") {
        if (!onPath("dbus-run-session") || !onPath("gnome-keyring-daemon")) {
            ADD_FAILURE() << "dbus-run-session and gnome-keyring-daemon are needed (packages dbus-daemon, gnome-keyring; "
                             "scripts/setup installs them)";
            return false;
        }
        result = run({"dbus-run-session", "--", "sh", "-c",
                      std::string("eval \"$(printf ") + keyringPassword +
                          " | gnome-keyring-daemon --unlock --components=secrets)\" && exec \"$0\" \"$1\"",
                      self, filter},
                     home.env(wanted), home.root / "child.log");
    } else {
        auto env = home.env(wanted);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home.root / "no-bus").string());
        result = run({self, filter}, env, home.root / "child.log");
        EXPECT_FALSE(std::filesystem::exists(home.root / ".local")) << "nothing may be written in place of the keyring";
    }
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test."), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("org.gnome.keyring.SystemPrompter"), std::string::npos)
        << "the keyring was asked to show an unlock prompt:\n"
        << result.output;
    return false;
}

// Locks every collection of the child's keyring, as the desktop does when the screen locks.
inline bool lockKeyring() {
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    if (!s) return false;
    GList* collections = secret_service_get_collections(s);
    const gint locked = secret_service_lock_sync(s, collections, nullptr, nullptr, nullptr);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(s);
    return locked > 0;
}

// Unlocks the login collection with its password and without a prompt, through the daemon's
// interface for tools that hold the password (as the desktop does at login).
inline bool unlockKeyring() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* opened = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
        g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    bool unlocked = false;
    if (opened) {
        GVariant* output = nullptr;
        const gchar* session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        GVariant* secret = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, keyringPassword, std::strlen(keyringPassword), 1),
            "text/plain");
        GVariant* done = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", secret), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        unlocked = done != nullptr;
        if (done) g_variant_unref(done);
        g_variant_unref(output);
        g_variant_unref(opened);
    }
    g_object_unref(bus);
    return unlocked;
}

}  // namespace keyringchild
