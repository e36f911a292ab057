#pragma once
// A capture source that plays a decoded file into the handler as if a microphone heard it:
// each start delivers the file from its beginning in buffers of bufferFrames frames on a
// thread of its own, then stays silent until stopped. Used by tests and by the design
// renderer; a source made from empty audio behaves like a machine without an input device.
#include "platform/audio/AudioFile.h"
#include "platform/audio/CaptureSource.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::audio {

class FileCaptureSource : public CaptureSource {
public:
    enum class Pacing {
        fast,      // as fast as the handler takes them
        realTime,  // one buffer per buffer duration
    };
    explicit FileCaptureSource(PcmAudio audio, Pacing pacing = Pacing::fast);
    static core::Expected<std::unique_ptr<FileCaptureSource>, AudioError> open(const std::filesystem::path& path,
                                                                              Pacing pacing = Pacing::fast);
    ~FileCaptureSource() override;

    // The device ids that selectDevice accepts (none by default).
    void setKnownDevices(std::vector<std::string> ids);
    std::optional<std::string> selectedDevice() const;
    // The next start fails with this error (once).
    void failNextStart(AudioError error);

    core::Expected<void, AudioError> selectDevice(const std::string& deviceID) override;
    CaptureFormat format() const override;
    void setBufferHandler(BufferHandler handler) override;
    core::Expected<void, AudioError> prepare() override;
    core::Expected<void, AudioError> start() override;
    void stop() override;

    // Waits until the running capture has delivered the whole file; false on timeout.
    bool waitUntilDelivered(std::chrono::milliseconds timeout);
    int startCount() const { return startCount_; }

private:
    void run();
    PcmAudio audio_;
    Pacing pacing_;
    BufferHandler handler_;
    std::vector<std::string> knownDevices_;
    std::optional<std::string> selected_;
    std::optional<AudioError> startFailure_;
    std::thread worker_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopRequested_ = false;
    bool delivered_ = false;
    std::atomic<int> startCount_{0};
};

}  // namespace platform::audio
