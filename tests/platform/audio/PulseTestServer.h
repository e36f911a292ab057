#pragma once
// A private PulseAudio server for the audio tests: its own runtime folder, a null sink
// "zsink" as the default output, and an anonymous unix socket. Started once per test process
// on first use; PULSE_SERVER points this process (libpulse and Qt) at it. Tests that need it
// skip with the reason when it cannot start. Stopped at exit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class PulseTestServer {
public:
    // The process's server; started on first call.
    static PulseTestServer& instance() {
        static PulseTestServer* server = new PulseTestServer();
        return *server;
    }

    bool available() const { return pid_ > 0 && ready_; }
    const std::string& skipReason() const { return reason_; }

    // Runs pactl against the server and returns its output (nullopt on failure).
    std::optional<std::string> pactl(const std::string& args) const {
        std::string cmd = "PULSE_SERVER=unix:" + socket_ + " timeout 5 pactl " + args + " 2>/dev/null";
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return std::nullopt;
        std::string out;
        char buf[512];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        if (::pclose(p) != 0) return std::nullopt;
        return out;
    }

    // The record streams of clients on the named source, by index (the streams of the
    // server's own filters, which have no client, left out); nullopt when pactl fails.
    std::optional<std::vector<std::string>> recordStreamsOn(const std::string& sourceName) const {
        const auto sources = pactl("list sources short");
        const auto outputs = pactl("list source-outputs short");
        if (!sources || !outputs) return std::nullopt;
        std::string index;
        std::istringstream sourceLines(*sources);
        for (std::string line; std::getline(sourceLines, line);) {
            std::istringstream fields(line);
            std::string number, name;
            fields >> number >> name;
            if (name == sourceName) index = number;
        }
        std::vector<std::string> streams;
        std::istringstream outputLines(*outputs);
        for (std::string line; std::getline(outputLines, line);) {
            std::istringstream fields(line);
            std::string number, source, client;
            fields >> number >> source >> client;
            if (!index.empty() && source == index && client != "-") streams.push_back(number);
        }
        return streams;
    }

    // The null sink's volume as pactl reports it, as a fraction (first channel).
    std::optional<double> sinkVolume() const {
        auto out = pactl("get-sink-volume zsink");
        if (!out) return std::nullopt;
        // "Volume: front-left: 13107 /  20% / ..."
        auto pos = out->find(':', out->find("front-left"));
        if (pos == std::string::npos) return std::nullopt;
        return std::stod(out->substr(pos + 1)) / 65536.0;
    }

private:
    // Qt Multimedia's PulseAudio engine is a global static whose destructor frees its stream
    // memory on the main thread while its own mainloop thread may still be dispatching, and
    // a server that goes away under a live process makes that thread call into sinks already
    // deleted: now and then such a process crashed after every test had passed. A process that
    // started the server therefore ends once its results are printed: the exit handler
    // registered here, after the tests, runs first; it flushes the output and leaves with the
    // tests' verdict, without the rest of the exit-time teardown. The server, started with a
    // parent-death signal, ends with the process; its folder goes first.
    class EndAfterTheResults : public ::testing::Environment {
    public:
        void TearDown() override {
            std::atexit([] {
                std::fflush(nullptr);
                std::error_code ec;
                if (!instance().dir_.empty()) std::filesystem::remove_all(instance().dir_, ec);
                std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
            });
        }
    };

    PulseTestServer() {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) {
            reason_ = "pulseaudio is not installed";
            return;
        }
        char tmpl[] = "/tmp/zeduv-pulse-XXXXXX";
        if (!::mkdtemp(tmpl)) {
            reason_ = "no temp folder";
            return;
        }
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ + "/run");
        std::filesystem::create_directories(dir_ + "/home");
        ::chmod((dir_ + "/run").c_str(), 0700);
        socket_ = dir_ + "/native";
        std::string sinkArg = "--load=module-null-sink sink_name=zsink";
        std::string protoArg = "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server ends with this process, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            ::setenv("HOME", (dir_ + "/home").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (dir_ + "/home/.config").c_str(), 1);
            ::unsetenv("PULSE_SERVER");
            int log = ::open((dir_ + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                     "--use-pid-file=no", sinkArg.c_str(), protoArg.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) {
            reason_ = "fork failed";
            return;
        }
        std::atexit([] { instance().shutDown(); });
        ::testing::AddGlobalTestEnvironment(new EndAfterTheResults);
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                reason_ = "pulseaudio exited at start: " + log();
                return;
            }
            if (std::filesystem::exists(socket_) && pactl("info")) {
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        reason_ = "pulseaudio did not answer within 10 s: " + log();
    }

    std::string log() const {
        std::ifstream in(dir_ + "/log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str().substr(0, 400);
    }

    void shutDown() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            for (int i = 0; i < 100; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    pid_t pid_ = -1;
    bool ready_ = false;
    std::string dir_;
    std::string socket_;
    std::string reason_;
};

// Skips the test when no server could be started.
#define ZEDUV_REQUIRE_PULSE()                                                           \
    do {                                                                                \
        auto& pulse__ = ::testsupport::PulseTestServer::instance();                     \
        if (!pulse__.available()) GTEST_SKIP() << "no PulseAudio server: " << pulse__.skipReason(); \
    } while (0)

}  // namespace testsupport
