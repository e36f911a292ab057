#pragma once
// Cooperative cancellation shared between the one who cancels and the work that checks.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::core {

class CancellationToken {
public:
    CancellationToken();
    // Marks the token cancelled and runs the registered handlers once.
    void cancel() const;
    bool isCancelled() const;
    // Runs the handler at cancellation (at once when already cancelled).
    void onCancel(std::function<void()> handler) const;
    // A token that is never cancelled.
    static CancellationToken none();

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::vector<std::function<void()>> handlers;
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform::core
