#pragma once
// The neural detector plugged into the recognizer, so that its splitter cuts long local
// recordings at the pauses the Silero detector finds: 4096-sample frames at 16 kHz, no
// overlap, voiced where the frame's probability is above 0.5.
//
// The decision runs on the calling thread. It never hands the work to the shared pool and
// waits for it there: the splitter itself runs on a pool thread, and with several windows
// in flight such a wait could leave no thread to do the work.
#include "Murova/VoiceActivityDetector.h"
#include "platform/vad/FrameDetector.h"

#include <memory>

namespace zeduv {

class SileroMurovaVAD : public murova::VoiceActivityDetector {
public:
    explicit SileroMurovaVAD(std::shared_ptr<const platform::vad::FrameDetector> detector);

    // One decision per frame; a failed or empty detection gives one unvoiced frame.
    std::vector<bool> voiceActivity(std::span<const float> samples) const override;

    float threshold() const { return threshold_; }

private:
    std::shared_ptr<const platform::vad::FrameDetector> detector_;
    float threshold_ = 0.5f;
};

}  // namespace zeduv
