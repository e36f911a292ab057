#pragma once
// Capture from a sound-server input through Qt Multimedia's QAudioSource. The source object
// lives on the audio thread; buffers are cut to bufferFrames frames and converted to float
// there, and handed to the handler on that thread.
#include "platform/audio/CaptureSource.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <memory>
#include <mutex>

class QAudioSource;

namespace platform::audio {

class QtCaptureSource : public CaptureSource {
public:
    // Starts on the sound server's default input (none when the server has no usable input).
    QtCaptureSource();
    ~QtCaptureSource() override;

    core::Expected<void, AudioError> selectDevice(const std::string& deviceID) override;
    CaptureFormat format() const override;
    void setBufferHandler(BufferHandler handler) override;
    core::Expected<void, AudioError> prepare() override;
    core::Expected<void, AudioError> start() override;
    void stop() override;

    class Writer;

private:
    void release();
    QAudioDevice device_;
    QAudioFormat format_;
    QAudioSource* source_ = nullptr;  // lives on the audio thread
    Writer* writer_ = nullptr;        // lives on the audio thread
    std::shared_ptr<std::mutex> handlerMutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<BufferHandler> handler_ = std::make_shared<BufferHandler>();
};

}  // namespace platform::audio
