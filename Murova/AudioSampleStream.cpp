/*
 * Carries captured buffers from a producer to one consumer under one mutex: yield queues a buffer
 * and wakes next, which hands buffers out in order. Finish and cancel both go through end, which
 * marks the stream ended only once, keeps the error, and runs the termination handler after the
 * lock is released.
 */
#include "Murova/AudioSampleStream.h"

namespace murova {

// Returns the message of whichever alternative the error holds.
std::string describe(const LiveCaptureError& error) {
    if (const auto* w = std::get_if<WhisperError>(&error)) return w->message();
    return std::get<platform::audio::AudioError>(error).message;
}

void AudioSampleStream::yield(std::vector<float> samples) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        pending_.push_back(std::move(samples));
    }
    changed_.notify_all();
}

void AudioSampleStream::finish(std::optional<LiveCaptureError> error) { end(std::move(error), false); }

void AudioSampleStream::cancel() { end(std::nullopt, true); }

void AudioSampleStream::end(std::optional<LiveCaptureError> error, bool dropPending) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Clearing comes before the ended check, so a cancel after a finish still drops the
        // buffers not yet taken.
        if (dropPending) pending_.clear();
        if (finished_) return;
        finished_ = true;
        error_ = std::move(error);
        handler = std::move(onTermination_);
        onTermination_ = nullptr;
    }
    changed_.notify_all();
    // The handler is moved out under the lock but called after it, so it can call back into the
    // stream without blocking on the non-recursive mutex.
    if (handler) handler();
}

std::optional<std::vector<float>> AudioSampleStream::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_.empty() || finished_; });
    // After a finish, buffers still queued are handed out before next returns none.
    if (pending_.empty()) return std::nullopt;
    auto samples = std::move(pending_.front());
    pending_.pop_front();
    return samples;
}

std::optional<LiveCaptureError> AudioSampleStream::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool AudioSampleStream::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void AudioSampleStream::setOnTermination(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        if (!finished_) {
            onTermination_ = std::move(handler);
            return;
        }
    }
    // On an ended stream the handler runs at once, on the caller's thread.
    if (handler) handler();
}

}  // namespace murova
