/*
 * Adapts the Silero frame detector to the recognizer's voice-activity interface by turning each
 * frame's speech probability into a voiced or unvoiced decision.
 */
#include "Zeduv/Engines/SileroMurovaVAD.h"

namespace zeduv {

SileroMurovaVAD::SileroMurovaVAD(std::shared_ptr<const platform::vad::FrameDetector> detector)
    : murova::VoiceActivityDetector(16000, 4096, 0), detector_(std::move(detector)) {}

std::vector<bool> SileroMurovaVAD::voiceActivity(std::span<const float> samples) const {
    std::vector<bool> decisions;
    if (detector_) {
        if (auto frames = detector_->process(samples)) {
            decisions.reserve(frames->size());
            // Strictly above: a frame at exactly 0.5 counts as unvoiced.
            for (float p : *frames) decisions.push_back(p > threshold_);
        }
    }
    if (decisions.empty()) decisions.push_back(false);
    return decisions;
}

}  // namespace zeduv
