#pragma once
// Runs the built application as the design-review renderer in a child process of its own:
// offscreen, a temporary home with its own XDG folders, English, no session bus. Standard
// output and error go to files; runs may go several at a time.
#include "TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace designreviewtest {

namespace fs = std::filesystem;

struct RenderRun {
    std::string target;
    fs::path gallery;                          // ZEDUV_GALLERY_DIR; empty: unset
    std::map<std::string, std::string> extra;  // more environment (ZEDUV_SECTION, ...)

    // Filled by runAll.
    int exitCode = -1;
    std::string out;
    std::string err;

    std::vector<std::string> outLines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// A home for the child: HOME, the XDG folders inside it, a private runtime folder.
struct ChildHome {
    testsupport::TempDir dir;
    fs::path home() const { return dir / "home"; }
    fs::path runtime() const { return dir / "run"; }
    ChildHome() {
        fs::create_directories(home());
        fs::create_directories(runtime());
        ::chmod(runtime().c_str(), 0700);
    }
};

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> environmentFor(const RenderRun& run, const ChildHome& home) {
    std::map<std::string, std::string> env = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"HOME", home.home().string()},
        {"XDG_CONFIG_HOME", (home.home() / ".config").string()},
        {"XDG_DATA_HOME", (home.home() / ".local/share").string()},
        {"XDG_CACHE_HOME", (home.home() / ".cache").string()},
        {"XDG_RUNTIME_DIR", home.runtime().string()},
        {"LANGUAGE", "en"},
        {"LANG", "C.UTF-8"},
        {"TZ", "UTC"},
        {"GSETTINGS_BACKEND", "memory"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.dir / "no-bus").string()},
        {"ZEDUV_RENDER", run.target},
    };
    if (const char* path = std::getenv("PATH")) env["PATH"] = path;
    if (!run.gallery.empty()) env["ZEDUV_GALLERY_DIR"] = run.gallery.string();
    for (const auto& [k, v] : run.extra) env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// Runs every run, at most `parallel` at a time, each to its end.
inline void runAll(std::vector<RenderRun*> runs, const ChildHome& home, int parallel = 3) {
    struct Child {
        pid_t pid;
        RenderRun* run;
        fs::path out, err;
    };
    std::vector<Child> running;
    int counter = 0;
    // Waits for any one child to end and collects its output.
    auto reapOne = [&] {
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, 0);
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (it->pid != done) continue;
            it->run->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            it->run->out = readAll(it->out);
            it->run->err = readAll(it->err);
            running.erase(it);
            return;
        }
        if (done < 0) running.clear();
    };
    for (RenderRun* run : runs) {
        while (int(running.size()) >= parallel) reapOne();
        Child child{-1, run, home.dir / ("out" + std::to_string(counter)), home.dir / ("err" + std::to_string(counter))};
        ++counter;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<std::string> env = environmentFor(*run, home);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(ZEDUV_EXECUTABLE), nullptr};
        if (posix_spawn(&child.pid, ZEDUV_EXECUTABLE, &actions, nullptr, argv, envp.data()) == 0) running.push_back(child);
        posix_spawn_file_actions_destroy(&actions);
    }
    while (!running.empty()) reapOne();
}

}  // namespace designreviewtest
