#pragma once
// A stream of captured sample buffers between a capture thread (the producer, which yields
// buffers and finishes the stream) and one consumer that takes them in order. Buffering is
// unbounded. When the stream ends, from either side, its termination handler runs once.
#include "Murova/WhisperError.h"
#include "platform/audio/AudioError.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace murova {

// A live-capture failure: the recognizer's own, or the capture source's passed on unchanged.
using LiveCaptureError = std::variant<WhisperError, platform::audio::AudioError>;
std::string describe(const LiveCaptureError& error);

class AudioSampleStream {
public:
    AudioSampleStream() = default;
    AudioSampleStream(const AudioSampleStream&) = delete;
    AudioSampleStream& operator=(const AudioSampleStream&) = delete;

    // Producer side. A yield after the end is dropped.
    void yield(std::vector<float> samples);
    void finish(std::optional<LiveCaptureError> error = std::nullopt);

    // Consumer side: the next buffer, waiting for it; none once the stream has ended and
    // every buffer was taken (error() then tells whether it ended with a failure).
    std::optional<std::vector<float>> next();
    // The consumer stops listening: the stream ends and drops what it still holds.
    void cancel();
    std::optional<LiveCaptureError> error() const;
    bool isFinished() const;

    // Runs once when the stream ends (at once when it has already ended).
    void setOnTermination(std::function<void()> handler);

private:
    void end(std::optional<LiveCaptureError> error, bool dropPending);
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> pending_;
    bool finished_ = false;
    std::optional<LiveCaptureError> error_;
    std::function<void()> onTermination_;
};

}  // namespace murova
