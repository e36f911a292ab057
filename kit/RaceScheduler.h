#pragma once
// Time and threads for the router's race, injectable so that tests run races on a virtual
// clock. The system scheduler uses the steady clock, sleeps that end early on cancellation,
// and a detached thread per task: an engine call blocks for seconds and must never occupy a
// thread of the shared pool while another pool task is what it waits for.
#include "platform/core/CancellationToken.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kit {

class RaceScheduler {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~RaceScheduler() = default;
    virtual Clock::time_point now() = 0;
    // Sleeps up to the duration; returns false when the token was cancelled first.
    virtual bool sleepFor(std::chrono::milliseconds duration, const platform::core::CancellationToken& token) = 0;
    // Runs the task on a thread of its own.
    virtual void start(std::function<void()> task) = 0;

    static std::shared_ptr<RaceScheduler> system();
};

}  // namespace kit
