/*
 * Flags share one State through shared_ptr, so the copy kept in inFlight_ and the copy a dictation
 * holds see the same cancellation. Each DictationCancellation counts ids up from 1.
 */
#include "Zeduv/Dictation/DictationCancellation.h"

#include <algorithm>

namespace zeduv {

DictationCancelFlag::DictationCancelFlag() : state_(std::make_shared<State>()) {}

bool DictationCancelFlag::isCancelled() const { return state_->cancelled.load(); }

const platform::core::CancellationToken& DictationCancelFlag::token() const { return state_->token; }

std::uint64_t DictationCancelFlag::id() const { return state_->id; }

void DictationCancelFlag::cancel() const {
    state_->cancelled = true;
    state_->token.cancel();
}

DictationCancelFlag DictationCancellation::begin() {
    DictationCancelFlag flag;
    flag.state_->id = nextId_++;
    inFlight_.push_back(flag);
    return flag;
}

std::size_t DictationCancellation::cancelAllInFlight() {
    for (const auto& flag : inFlight_) flag.cancel();
    return inFlight_.size();
}

void DictationCancellation::finish(const DictationCancelFlag& flag) {
    // Matches by shared State and removes every copy; an unknown or already finished flag changes
    // nothing.
    std::erase_if(inFlight_, [&](const DictationCancelFlag& f) { return f.state_ == flag.state_; });
}

}  // namespace zeduv
