#pragma once
// Escape's effect on dictations. Each dictation gets its own flag when its recording
// starts; Escape marks the flag of every dictation still in flight (recording,
// transcribing or being rewritten by a style), and a flag, once set, stays set for its
// dictation: starting a new recording does not clear it. A marked dictation is delivered
// to the clipboard only, and its token is cancelled so a style rewrite can stop early.
// Main thread only (the flag itself may be read from any thread).
#include "platform/core/CancellationToken.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zeduv {

class DictationCancelFlag {
public:
    DictationCancelFlag();
    // Escape asked that this dictation go to the clipboard instead of being pasted.
    bool isCancelled() const;
    // Cancelled together with the flag; hand it to work that can stop early (a rewrite).
    const platform::core::CancellationToken& token() const;
    std::uint64_t id() const;
    void cancel() const;

private:
    struct State {
        std::uint64_t id = 0;
        std::atomic<bool> cancelled{false};
        platform::core::CancellationToken token;
    };
    std::shared_ptr<State> state_;
    friend class DictationCancellation;
};

class DictationCancellation {
public:
    // A new dictation (at the start of its recording); earlier dictations keep their flags.
    DictationCancelFlag begin();
    // Escape: marks every dictation in flight; returns how many.
    std::size_t cancelAllInFlight();
    // The dictation was delivered (or failed, or had no speech): it leaves the set.
    void finish(const DictationCancelFlag& flag);
    std::size_t inFlightCount() const { return inFlight_.size(); }

private:
    std::uint64_t nextId_ = 1;
    std::vector<DictationCancelFlag> inFlight_;
};

}  // namespace zeduv
