#pragma once
// Playback on the sound server's default output through Qt Multimedia's QAudioSink in pull
// mode. The sink lives on the audio thread and pulls from the render function there.
#include "platform/audio/PcmSink.h"

#include <memory>

class QAudioSink;
class QTimer;

namespace platform::audio {

class QtPcmSink : public PcmSink {
public:
    QtPcmSink() = default;
    ~QtPcmSink() override;

    core::Expected<void, AudioError> open(const PcmFormat& format, Render render, Drained drained) override;
    core::Expected<void, AudioError> start() override;
    void pause() override;
    void stop() override;
    double bufferedSeconds() const override;
    void setOnFailure(Failed onFailure) override;

    class Feed;

private:
    void checkDrained();
    PcmFormat format_;
    QAudioSink* sink_ = nullptr;  // lives on the audio thread
    Feed* feed_ = nullptr;        // lives on the audio thread
    QTimer* drainTimer_ = nullptr;
    Failed onFailure_;
    bool started_ = false;
    bool suspended_ = false;
};

}  // namespace platform::audio
