/*
 * Simulates an output sink. start launches a worker running run, which pulls sampleRate / 100
 * frames every 10 ms from render and records the count and peak. halt, used by pause, stop and the
 * destructor, clears running_ under the mutex, wakes the worker and joins it. A short render ends
 * the stream and calls drained on the worker thread.
 */
#include "platform/audio/SimulatedPcmSink.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace platform::audio {

SimulatedPcmSink::~SimulatedPcmSink() { halt(); }

core::Expected<void, AudioError> SimulatedPcmSink::open(const PcmFormat& format, Render render, Drained drained) {
    if (format.sampleRate <= 0 || format.channels <= 0) {
        return core::unexpected(AudioError{AudioError::Kind::deviceOpenFailed, "unusable output format"});
    }
    format_ = format;
    render_ = std::move(render);
    drained_ = std::move(drained);
    return {};
}

core::Expected<void, AudioError> SimulatedPcmSink::start() {
    // Halting first matters because assigning to a std::thread that is still joinable calls
    // std::terminate.
    halt();
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    worker_ = std::thread([this] { run(); });
    return {};
}

void SimulatedPcmSink::pause() { halt(); }

void SimulatedPcmSink::stop() { halt(); }

void SimulatedPcmSink::halt() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    // When halt runs on the worker itself, for example from a drained callback that calls stop, a
    // thread cannot join itself, so it is detached instead.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    else if (worker_.joinable()) worker_.detach();
}

void SimulatedPcmSink::run() {
    const auto period = std::chrono::milliseconds(10);
    // For example, 48000 Hz gives 480 frames per 10 ms.
    const std::size_t frames = static_cast<std::size_t>(format_.sampleRate) / 100;
    std::vector<float> buffer(frames * static_cast<std::size_t>(format_.channels));
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Deadlines advance from the start time by a fixed step, so late wakeups do not add up
            // as drift.
            next += period;
            wake_.wait_until(lock, next, [this] { return !running_; });
            if (!running_) return;
        }
        std::size_t got = render_ ? render_(buffer.data(), frames) : 0;
        float peak = 0;
        for (std::size_t i = 0; i < got * static_cast<std::size_t>(format_.channels); ++i) peak = std::max(peak, std::fabs(buffer[i]));
        lastPeak_ = peak;
        consumed_ += got;
        if (got < frames) {
            {
                std::lock_guard lock(mutex_);
                running_ = false;
            }
            if (drained_) drained_();
            return;
        }
    }
}

}  // namespace platform::audio
