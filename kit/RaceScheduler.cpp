/*
 * Provides the production RaceScheduler by forwarding the steady clock, cancellable sleeps and
 * task starts to the platform dispatcher.
 */
#include "kit/RaceScheduler.h"

#include "platform/core/Dispatch.h"

namespace kit {
namespace {

class SystemRaceScheduler final : public RaceScheduler {
public:
    Clock::time_point now() override { return Clock::now(); }
    bool sleepFor(std::chrono::milliseconds duration, const platform::core::CancellationToken& token) override {
        return platform::core::Dispatch::sleepFor(duration, token);
    }
    void start(std::function<void()> task) override { platform::core::Dispatch::detached(std::move(task)); }
};

}  // namespace

std::shared_ptr<RaceScheduler> RaceScheduler::system() {
    // Built once on first call, with thread-safe static initialisation; every later call returns
    // this same instance.
    static const auto scheduler = std::make_shared<SystemRaceScheduler>();
    return scheduler;
}

}  // namespace kit
