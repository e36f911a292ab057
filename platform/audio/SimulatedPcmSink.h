#pragma once
// A sink without a sound server: a thread that consumes 10 ms of frames every 10 ms and
// throws them away, keeping count. Stands in for the real output where none exists (tests).
#include "platform/audio/PcmSink.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::audio {

class SimulatedPcmSink : public PcmSink {
public:
    SimulatedPcmSink() = default;
    ~SimulatedPcmSink() override;

    core::Expected<void, AudioError> open(const PcmFormat& format, Render render, Drained drained) override;
    core::Expected<void, AudioError> start() override;
    void pause() override;
    void stop() override;
    double bufferedSeconds() const override { return 0; }

    // Frames consumed since open, and the peak of their absolute values over the last pull.
    std::size_t framesConsumed() const { return consumed_; }
    float lastPeak() const { return lastPeak_; }

private:
    void run();
    void halt();
    PcmFormat format_;
    Render render_;
    Drained drained_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    std::atomic<std::size_t> consumed_{0};
    std::atomic<float> lastPeak_{0};
};

}  // namespace platform::audio
