#pragma once
// Helpers of the audio tests: a Qt application object, generated audio files and a sink that
// the test pulls by hand.
#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmSink.h"

#include <QCoreApplication>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <filesystem>
#include <vector>

namespace testsupport {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// No sound server for this process while the object lives.
struct NoSoundServer : ScopedEnv {
    NoSoundServer() : ScopedEnv("PULSE_SERVER", "unix:/nonexistent/zeduv-no-server") {}
};

// Qt Multimedia wants an application object; one per process, made on first use.
inline void ensureQtApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "zeduv-tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

inline std::vector<float> sine(double frequency, int rate, double seconds, float amplitude, int channels = 1) {
    auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        float v = amplitude * static_cast<float>(std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c) out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
    }
    return out;
}

// Writes a float WAV (the format the history keeps its recordings in).
inline void writeWav(const std::filesystem::path& path, const std::vector<float>& samples, int rate, int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return;
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels)));
    sf_close(f);
}

// A sink that renders only when the test pulls.
class ManualPcmSink : public platform::audio::PcmSink {
public:
    struct State {
        Render render;
        Drained drained;
        platform::audio::PcmFormat format;
        bool running = false;
        int starts = 0;
    };
    explicit ManualPcmSink(std::shared_ptr<State> state) : state_(std::move(state)) {}
    platform::core::Expected<void, platform::audio::AudioError> open(const platform::audio::PcmFormat& format,
                                                                     Render render, Drained drained) override {
        state_->format = format;
        state_->render = std::move(render);
        state_->drained = std::move(drained);
        return {};
    }
    platform::core::Expected<void, platform::audio::AudioError> start() override {
        state_->running = true;
        ++state_->starts;
        return {};
    }
    void pause() override { state_->running = false; }
    void stop() override { state_->running = false; }
    double bufferedSeconds() const override { return 0; }

    // Pulls frames as the device would; reports drained when the stream ended.
    static std::vector<float> pull(State& s, std::size_t frames) {
        std::vector<float> out(frames * static_cast<std::size_t>(s.format.channels));
        std::size_t got = s.render(out.data(), frames);
        out.resize(got * static_cast<std::size_t>(s.format.channels));
        if (got < frames) {
            s.running = false;
            if (s.drained) s.drained();
        }
        return out;
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace testsupport
