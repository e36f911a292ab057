/*
 * Copies of a token share one state, so cancelling any copy cancels all, and handlers run once on
 * the thread that cancels.
 */
#include "platform/core/CancellationToken.h"

namespace platform::core {

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(state_->mutex);
        // exchange lets only the first cancel take the handlers; they run after the lock is
        // released so they may use the token.
        if (state_->cancelled.exchange(true)) return;
        handlers.swap(state_->handlers);
    }
    for (auto& h : handlers) h();
}

bool CancellationToken::isCancelled() const { return state_->cancelled.load(); }

void CancellationToken::onCancel(std::function<void()> handler) const {
    {
        std::lock_guard lock(state_->mutex);
        // Checked under cancel's mutex, so a handler is either in the swapped list or run below,
        // never lost.
        if (!state_->cancelled.load()) {
            state_->handlers.push_back(std::move(handler));
            return;
        }
    }
    handler();
}

CancellationToken CancellationToken::none() { return CancellationToken(); }

}  // namespace platform::core
