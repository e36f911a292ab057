#pragma once
// A marked input on the private PulseAudio server (PulseTestServer.h): the source "zmic"
// plays tones at wall-clock times the test names, like a microphone hearing them, so a test
// can tell whether a recording holds what was heard between its start and its stop, and
// where. findTone says where a tone sounds in a recording.
#include "platform/audio/PulseTestServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A tone that the input plays over a stretch of wall-clock time.
struct Mark {
    using Clock = std::chrono::steady_clock;
    double frequency;
    Clock::time_point from;
    Clock::time_point to;
};

// The marks of a recording from `start` to `stop`: a tone just after the start and one just
// before the stop, which it must hold, and a tone before the start and one from `afterStop`
// past the stop, which it must not.
constexpr double startMark = 1000;
constexpr double stopMark = 1500;
constexpr double outsideMark = 3000;
inline std::vector<Mark> marksAround(Mark::Clock::time_point start, Mark::Clock::time_point stop,
                                     std::chrono::milliseconds afterStop) {
    using namespace std::chrono_literals;
    return {{outsideMark, start - 500ms, start - 150ms},
            {startMark, start + 100ms, start + 200ms},
            {stopMark, stop - 200ms, stop - 100ms},
            {outsideMark, stop + afterStop, stop + afterStop + 350ms}};
}

// The private server's input "zmic": a pipe source that a thread of the test feeds at the
// pace of the clock. Each sample is what the marks say for the moment it is written (quiet
// noise elsewhere), so the input plays the marks at the wall-clock times they name.
class MarkedInput {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int rate = 48000;

    // A pipe source playing the marks ("pipe"), a null source ("null"): silence, handed
    // over in large blocks whose frames the server says were heard well before, or a remap
    // of a null sink's monitor that a player feeds ("remap").
    explicit MarkedInput(const std::string& kind) : kind_(kind) {
        auto& pulse = PulseTestServer::instance();
        if (kind == "null") {
            module_ = pulse.pactl("load-module module-null-source source_name=zmic rate=" + std::to_string(rate));
            return;
        }
        if (kind == "remap") {
            // An output's monitor remapped into an input: the signal is played into a null
            // sink with a second of buffer, as a media player plays, and the sink renders
            // that far ahead of the clock.
            feedSink_ = pulse.pactl("load-module module-null-sink sink_name=zfeed rate=" + std::to_string(rate) +
                                    " channels=1");
            module_ = pulse.pactl("load-module module-remap-source source_name=zmic master=zfeed.monitor channels=1");
            if (!feedSink_ || !module_) return;
            int pipe[2];
            if (::pipe2(pipe, O_CLOEXEC) != 0) return;
            helper_ = spawn({"pacat", "--playback", "-d", "zfeed", "--raw", "--format=float32le", "--rate=48000",
                             "--channels=1", "--latency-msec=1000"},
                            pipe[0]);
            ::close(pipe[0]);
            fd_ = pipe[1];
            ::fcntl(fd_, F_SETPIPE_SZ, 4096);
            feeder_ = std::thread([this] { feed(); });
            return;
        }
        fifo_ = "/tmp/zeduv-zmic-" + std::to_string(::getpid());
        module_ = pulse.pactl("load-module module-pipe-source source_name=zmic file=" + fifo_ +
                              " format=float32le rate=" + std::to_string(rate) + " channels=1");
        if (!module_) return;
        fd_ = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        // The pipe source takes a frame as heard when it reads it: a small pipe keeps what
        // waits in it, should the server fall behind, to about 20 ms.
        ::fcntl(fd_, F_SETPIPE_SZ, 4096);
        feeder_ = std::thread([this] { feed(); });
        // The pipe source reads its pipe only while someone records from it: a listener keeps
        // it running, so that it plays on like a microphone, recorded or not.
        helper_ = spawn({"parec", "-d", "zmic", "--latency-msec=20"});
    }
    ~MarkedInput() {
        done_ = true;
        if (feeder_.joinable()) feeder_.join();
        if (fd_ >= 0) ::close(fd_);
        if (helper_ > 0) {
            ::kill(helper_, SIGTERM);
            ::waitpid(helper_, nullptr, 0);
        }
        if (module_) PulseTestServer::instance().pactl("unload-module " + *module_);
        if (feedSink_) PulseTestServer::instance().pactl("unload-module " + *feedSink_);
    }
    bool ready() const { return module_ && (kind_ == "null" || fd_ >= 0); }
    // The null source plays no marks.
    bool playsMarks() const { return kind_ != "null"; }
    // How far ahead of the moment it sounds the player's signal is written ("remap": what the
    // server holds of the player and the output's own latency), measured now. Measure before
    // choosing the moments of the marks: under load the server takes its time to answer, and
    // marks set late would find their first samples already written.
    // A skip while the server answers leaves the answer in doubt: it is asked again.
    void measureLead() {
        if (kind_ != "remap") return;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int skipsBefore = skips();
            const auto lead = playerQueue().value_or(Clock::duration::zero());
            std::lock_guard lock(mutex_);
            lead_ = lead;
            measured_ = true;
            if (skips_ == skipsBefore) return;
        }
    }
    // Plays the marks; false when the feeder has already written a moment of them.
    bool play(std::vector<Mark> marks) {
        if (kind_ == "remap" && !measured()) measureLead();
        std::lock_guard lock(mutex_);
        marks_ = std::move(marks);
        return std::all_of(marks_.begin(), marks_.end(), [&](const Mark& m) { return m.from - lead_ >= writtenTo_; });
    }

private:
    bool measured() {
        std::lock_guard lock(mutex_);
        return measured_;
    }
    int skips() {
        std::lock_guard lock(mutex_);
        return skips_;
    }

    // How long after the player hands a frame to the server the output plays it, as the
    // server says: what it holds of the player ("Buffer Latency") and the output's own
    // latency ("Sink Latency"). The pipe to the player adds at most its 4 KiB (21 ms).
    std::optional<Clock::duration> playerQueue() const {
        auto& pulse = PulseTestServer::instance();
        const auto sinks = pulse.pactl("list sinks short");
        const auto inputs = pulse.pactl("list sink-inputs");
        if (!sinks || !inputs) return std::nullopt;
        std::string feed;
        for (std::size_t at = 0; at < sinks->size();) {
            const std::size_t end = std::min(sinks->find('\n', at), sinks->size());
            const std::string line = sinks->substr(at, end - at);
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos && line.compare(tab + 1, 6, "zfeed\t") == 0) feed = line.substr(0, tab);
            at = end + 1;
        }
        if (feed.empty()) return std::nullopt;
        auto microseconds = [](const std::string& block, const std::string& key) -> std::optional<long> {
            const std::size_t at = block.find(key + ": ");
            if (at == std::string::npos) return std::nullopt;
            return std::strtol(block.c_str() + at + key.size() + 2, nullptr, 10);
        };
        const std::string header = "Sink Input #";
        for (std::size_t at = inputs->find(header); at != std::string::npos;) {
            const std::size_t next = inputs->find(header, at + 1);
            const std::string block = inputs->substr(at, next == std::string::npos ? std::string::npos : next - at);
            at = next;
            if (block.find("\tSink: " + feed + "\n") == std::string::npos) continue;
            const auto buffered = microseconds(block, "Buffer Latency");
            const auto output = microseconds(block, "Sink Latency");
            if (!buffered || !output) return std::nullopt;
            return std::chrono::microseconds(*buffered + *output);
        }
        return std::nullopt;
    }

    // A quiet helper program that ends with the test process.
    static pid_t spawn(std::vector<const char*> argv, int input = -1) {
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(input >= 0 ? input : null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp(argv[0], const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        return pid;
    }

    // The feeder stands in for a sound card, whose clock never waits for the processor: it
    // runs ahead of the test's busy threads, in real time where the machine allows it and at
    // the highest priority it may take otherwise. Stalled, the input would skip frames, and a
    // frame count would no longer tell the time.
    static void runAheadOfTheLoad() {
        sched_param realTime{};
        realTime.sched_priority = 10;
        if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &realTime) == 0) return;
        ::setpriority(PRIO_PROCESS, 0, -20);  // the calling thread alone, on Linux
    }

    void feed() {
        using namespace std::chrono_literals;
        runAheadOfTheLoad();
        {
            std::lock_guard lock(mutex_);
            writtenTo_ = Clock::now();
        }
        std::uint32_t noise = 1;
        std::vector<float> chunk;
        while (!done_) {
            std::this_thread::sleep_for(2ms);
            const auto now = Clock::now();
            {
                std::lock_guard lock(mutex_);
                // A stalled reader makes the input skip what it missed, never play it late.
                // The player's output plays on from its queue, now shorter by what was
                // skipped: what is written from here on sounds that much sooner.
                if (now - writtenTo_ > 60ms) {
                    if (kind_ == "remap") lead_ -= now - 5ms - writtenTo_;
                    writtenTo_ = now - 5ms;
                    ++skips_;
                }
                const auto frames = static_cast<std::size_t>(std::chrono::duration<double>(now - writtenTo_).count() * rate);
                if (frames == 0) continue;
                chunk.assign(frames, 0.0f);
                for (std::size_t i = 0; i < frames; ++i) {
                    // The moment the sample sounds.
                    const auto t = writtenTo_ + lead_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                            static_cast<double>(i) / rate));
                    noise = noise * 1664525u + 1013904223u;
                    float v = (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) * 0.002f;
                    for (const Mark& m : marks_) {
                        if (t >= m.from && t < m.to) {
                            const double s = std::chrono::duration<double>(t.time_since_epoch()).count();
                            v += 0.5f * static_cast<float>(std::sin(2 * M_PI * m.frequency * s));
                        }
                    }
                    chunk[i] = v;
                }
                writtenTo_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(static_cast<double>(frames) / rate));
            }
            const char* p = reinterpret_cast<const char*>(chunk.data());
            std::size_t left = chunk.size() * sizeof(float);
            while (left > 0 && !done_) {
                const ssize_t n = ::write(fd_, p, left);
                if (n <= 0) break;
                p += n;
                left -= static_cast<std::size_t>(n);
            }
        }
    }

    std::string kind_;
    std::string fifo_;
    std::optional<std::string> module_;
    std::optional<std::string> feedSink_;
    int fd_ = -1;
    pid_t helper_ = -1;
    std::thread feeder_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::vector<Mark> marks_;
    Clock::time_point writtenTo_;  // the feeder has written the input's samples up to here
    // How long after it is written a sample sounds: the player's queue ("remap"), kept
    // up to date as the feeder skips; none for the sources, which hear as they read.
    Clock::duration lead_{};
    bool measured_ = false;
    int skips_ = 0;
};

// Where a tone sounds in a recording: the first and last 10 ms block in which it stands out
// (Goertzel power), in seconds from the recording's start.
struct Heard {
    std::optional<double> first;
    std::optional<double> last;
};

inline Heard findTone(const std::vector<float>& samples, int sampleRate, double frequency) {
    const std::size_t block = static_cast<std::size_t>(sampleRate / 100);
    const double w = 2 * M_PI * frequency / sampleRate;
    const double coefficient = 2 * std::cos(w);
    Heard heard;
    for (std::size_t at = 0; at + block <= samples.size(); at += block) {
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < block; ++i) {
            const double s0 = samples[at + i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (static_cast<double>(block) * block);
        if (power > 0.01) {  // a 0.5 tone gives about 0.06
            const double seconds = static_cast<double>(at) / sampleRate;
            if (!heard.first) heard.first = seconds;
            heard.last = seconds;
        }
    }
    return heard;
}

}  // namespace testsupport
