// A capture held like a push-to-talk key holds it, on a private PulseAudio server whose input
// plays a signal with marks: what the recording holds must be what the input played between
// start and stop, nothing from before the start, nothing lost at the end.
#include "PulseTestServer.h"
#include "platform/audio/PulseCaptureSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::audio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int rate = 48000;

// A tone that the input plays over a stretch of wall-clock time.
struct Mark {
    double frequency;
    Clock::time_point from;
    Clock::time_point to;
};

// The private server's input "zmic": a pipe source that a thread of the test feeds at the
// pace of the clock. Each sample is what the marks say for the moment it is written (quiet
// noise elsewhere), so the input plays the marks at the wall-clock times they name.
class MarkedInput {
public:
    // A pipe source playing the marks ("pipe"), or a null source ("null"): silence, handed
    // over in large blocks whose frames the server says were heard well before.
    explicit MarkedInput(const std::string& kind) : kind_(kind) {
        auto& pulse = testsupport::PulseTestServer::instance();
        if (kind == "null") {
            module_ = pulse.pactl("load-module module-null-source source_name=zmic rate=" + std::to_string(rate));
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
        if (module_) testsupport::PulseTestServer::instance().pactl("unload-module " + *module_);
    }
    bool ready() const { return module_ && (kind_ == "null" || fd_ >= 0); }
    bool playsMarks() const { return kind_ != "null"; }
    void play(std::vector<Mark> marks) {
        std::lock_guard lock(mutex_);
        marks_ = std::move(marks);
    }

private:
    // A quiet helper program that ends with the test process.
    static pid_t spawn(std::vector<const char*> argv) {
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp(argv[0], const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        return pid;
    }

    void feed() {
        auto written = Clock::now();
        std::uint32_t noise = 1;
        std::vector<float> chunk;
        while (!done_) {
            std::this_thread::sleep_for(2ms);
            const auto now = Clock::now();
            // A stalled reader makes the input skip what it missed, never play it late.
            if (now - written > 60ms) written = now - 5ms;
            const auto frames = static_cast<std::size_t>(std::chrono::duration<double>(now - written).count() * rate);
            if (frames == 0) continue;
            chunk.assign(frames, 0.0f);
            {
                std::lock_guard lock(mutex_);
                for (std::size_t i = 0; i < frames; ++i) {
                    const auto t = written + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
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
            }
            written += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(static_cast<double>(frames) / rate));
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
    int fd_ = -1;
    pid_t helper_ = -1;
    std::thread feeder_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::vector<Mark> marks_;
};

// Where a tone sounds in a recording: the first and last 10 ms block in which it stands out
// (Goertzel power), in seconds from the recording's start.
struct Heard {
    std::optional<double> first;
    std::optional<double> last;
};

Heard findTone(const std::vector<float>& samples, int sampleRate, double frequency) {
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

// Keeps every core busy while it lives.
class BusyCores {
public:
    BusyCores() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile std::uint64_t x = 0;
                while (!done_) x = x + 1;
            });
    }
    ~BusyCores() {
        done_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> done_{false};
    std::vector<std::thread> threads_;
};

struct Take {
    std::vector<float> samples;  // mono, at the input's rate
    double held = 0;             // seconds from start's call to stop's return
};

void holdAndCheck(CaptureSource& source, MarkedInput& input, std::chrono::milliseconds hold, const char* setting) {
    const auto startAt = Clock::now() + 1s;
    const auto stopAt = startAt + hold;
    // A tone before the start and after the stop that the recording must not hold, and one
    // just after the start and just before the stop that it must.
    input.play({{3000, startAt - 500ms, startAt - 150ms},
                {1000, startAt + 100ms, startAt + 200ms},
                {1500, stopAt - 200ms, stopAt - 100ms},
                {3000, stopAt + 150ms, stopAt + 500ms}});
    std::mutex mutex;
    std::vector<float> samples;
    const int channels = source.format().channels;
    source.setBufferHandler([&](const float* data, std::size_t frames) {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < frames; ++i) samples.push_back(data[i * static_cast<std::size_t>(channels)]);
    });
    std::this_thread::sleep_until(startAt);
    const auto started = Clock::now();
    ASSERT_TRUE(source.start().hasValue());
    std::this_thread::sleep_until(stopAt);
    const auto stopping = Clock::now();
    source.stop();
    const double held = std::chrono::duration<double>(stopping - started).count();
    std::this_thread::sleep_for(600ms);  // the tone after the stop has played
    source.setBufferHandler({});
    const double length = static_cast<double>(samples.size()) / source.format().sampleRate;
    const std::string what = std::string(setting) + ", held " + std::to_string(held) + " s, recorded " + std::to_string(length) + " s";
    const int sampleRate = static_cast<int>(source.format().sampleRate);
    const Heard before = findTone(samples, sampleRate, 3000);
    const Heard first = findTone(samples, sampleRate, 1000);
    const Heard last = findTone(samples, sampleRate, 1500);
    EXPECT_NEAR(length, held, 0.05) << what;
    if (!input.playsMarks()) return;
    EXPECT_TRUE(first.first) << what << ": the mark just after the start is missing";
    if (first.first) {
        EXPECT_NEAR(*first.first, 0.1, 0.05) << what << ": the mark 0.1 s after the start";
    }
    EXPECT_TRUE(last.first) << what << ": the mark just before the stop is missing";
    EXPECT_FALSE(before.first) << what << ": the recording holds sound from before its start or after its stop (at "
                               << before.first.value_or(0) << " s to " << before.last.value_or(0) << " s)";
}

}  // namespace

TEST(PulseCaptureSource, ARecordingHoldsWhatTheInputPlayedFromStartToStop) {
    ZEDUV_REQUIRE_PULSE();
    for (const char* kind : {"null", "pipe"}) {
        SCOPED_TRACE(kind);
        MarkedInput input(kind);
        ASSERT_TRUE(input.ready()) << "the input could not be made";
        PulseCaptureSource source;
        bool selected = false;
        for (int i = 0; i < 40 && !selected; ++i) {
            selected = source.selectDevice("zmic").hasValue();
            if (!selected) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(selected);
        ASSERT_TRUE(source.prepare().hasValue());
        for (auto hold : {2000ms, 5000ms, 20000ms}) holdAndCheck(source, input, hold, "idle");
        BusyCores busy;
        for (auto hold : {2000ms, 5000ms, 20000ms}) holdAndCheck(source, input, hold, "every core busy");
    }
}
