/*
 * Delivers the decoded file to the handler from a worker thread that start launches and stop
 * joins. mutex_ and changed_ share stopRequested_ and delivered_ between the worker and the
 * callers. stop sets the flag and wakes a paced wait; the worker sets delivered_ when it reaches
 * the end. The device list and the start failure only record or return values.
 */
#include "platform/audio/FileCaptureSource.h"

#include "platform/audio/FiniteSamples.h"

#include <algorithm>

namespace platform::audio {

FileCaptureSource::FileCaptureSource(PcmAudio audio, Pacing pacing) : audio_(std::move(audio)), pacing_(pacing) {
    // Like a microphone's buffers, the file's samples reach the handler as finite numbers.
    replaceNonFinite(audio_.samples.data(), audio_.samples.size());
}

core::Expected<std::unique_ptr<FileCaptureSource>, AudioError> FileCaptureSource::open(const std::filesystem::path& path,
                                                                                      Pacing pacing) {
    auto pcm = readAudioFile(path);
    if (!pcm) return core::unexpected(pcm.error());
    return std::make_unique<FileCaptureSource>(std::move(pcm).value(), pacing);
}

FileCaptureSource::~FileCaptureSource() { stop(); }

void FileCaptureSource::setKnownDevices(std::vector<std::string> ids) { knownDevices_ = std::move(ids); }

std::optional<std::string> FileCaptureSource::selectedDevice() const { return selected_; }

void FileCaptureSource::failNextStart(AudioError error) { startFailure_ = std::move(error); }

core::Expected<void, AudioError> FileCaptureSource::selectDevice(const std::string& deviceID) {
    if (std::find(knownDevices_.begin(), knownDevices_.end(), deviceID) == knownDevices_.end()) {
        return core::unexpected(AudioError{AudioError::Kind::noDevice, "no input device \"" + deviceID + "\""});
    }
    selected_ = deviceID;
    return {};
}

CaptureFormat FileCaptureSource::format() const {
    return CaptureFormat{static_cast<double>(audio_.sampleRate), audio_.channels};
}

void FileCaptureSource::setBufferHandler(BufferHandler handler) { handler_ = std::move(handler); }

core::Expected<void, AudioError> FileCaptureSource::prepare() {
    if (!format().isUsable()) return core::unexpected(AudioError{AudioError::Kind::noDevice, "no input device"});
    return {};
}

core::Expected<void, AudioError> FileCaptureSource::start() {
    // An injected failure is used up by this one start, and no worker runs.
    if (startFailure_) {
        AudioError e = *startFailure_;
        startFailure_.reset();
        return core::unexpected(e);
    }
    if (!format().isUsable()) return core::unexpected(AudioError{AudioError::Kind::noDevice, "no input device"});
    // Any previous run is joined first, so at most one worker exists and each start begins at the
    // first frame.
    stop();
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
        delivered_ = false;
    }
    ++startCount_;
    // The worker reads handler_ without the lock, so the handler is set before start.
    worker_ = std::thread([this] { run(); });
    return {};
}

void FileCaptureSource::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    changed_.notify_all();
    // Joining means the handler is not running when stop returns. Without a worker, stop only sets
    // the flag, which the next start clears.
    if (worker_.joinable()) worker_.join();
}

bool FileCaptureSource::waitUntilDelivered(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return delivered_; });
}

void FileCaptureSource::run() {
    const auto channels = static_cast<std::size_t>(audio_.channels);
    const std::size_t total = audio_.frames();
    const auto period = std::chrono::duration<double>(static_cast<double>(bufferFrames) / audio_.sampleRate);
    auto next = std::chrono::steady_clock::now();
    for (std::size_t pos = 0; pos < total;) {
        {
            std::unique_lock lock(mutex_);
            if (pacing_ == Pacing::realTime) {
                // Deadlines advance from the start time, not from now, so a slow handler does not
                // add drift; at 16000 Hz each buffer adds 64 ms.
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                // The wait ends early when stop sets the flag, so a paced stop need not wait out
                // the period.
                changed_.wait_until(lock, next, [this] { return stopRequested_; });
            }
            if (stopRequested_) return;
        }
        // The last buffer may be shorter: 2500 frames arrive as 1024, 1024 and 452.
        std::size_t n = std::min(bufferFrames, total - pos);
        if (handler_) handler_(audio_.samples.data() + pos * channels, n);
        pos += n;
    }
    {
        std::lock_guard lock(mutex_);
        delivered_ = true;
    }
    changed_.notify_all();
}

}  // namespace platform::audio
