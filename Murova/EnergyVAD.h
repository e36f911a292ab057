#pragma once
// The recognizer's own voice-activity detector: a frame is voiced when its root-mean-square
// level lies above a threshold. Used wherever no other detector is given.
#include "Murova/VoiceActivityDetector.h"

#include <memory>

namespace murova {

class EnergyVAD : public VoiceActivityDetector {
public:
    // 16000 Hz, frames of 1600 samples (0.1 s), no overlap, threshold 0.02.
    EnergyVAD();
    // frameLengthSamples must be positive (a detector with frames of no length decides nothing).
    EnergyVAD(std::int64_t sampleRate, std::int64_t frameLengthSamples, std::int64_t frameOverlapSamples,
              float energyThreshold);
    // Frame length and overlap in seconds, converted in 32-bit float and truncated. Fails with
    // initializationError when a frame would hold no sample or a sample count does not fit.
    static platform::core::Expected<std::shared_ptr<EnergyVAD>, WhisperError> withSeconds(std::int64_t sampleRate,
                                                                                          float frameLength,
                                                                                          float frameOverlap,
                                                                                          float energyThreshold);

    float energyThreshold() const { return energyThreshold_; }

    // One decision per frame of frameLengthSamples (the last one possibly shorter); a frame's
    // window reaches frameOverlapSamples into the next one. Equal to the threshold is unvoiced.
    std::vector<bool> voiceActivity(std::span<const float> samples) const override;

private:
    float energyThreshold_;
};

}  // namespace murova
