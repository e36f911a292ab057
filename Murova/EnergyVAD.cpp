/*
 * Builds energy-threshold voice-activity detectors, either from sample counts or from lengths in
 * seconds, and turns a sample buffer into one decision per frame. It does this by counting the
 * frames and handing the frame-by-frame work to AudioProcessor's chunked voice-activity
 * calculation.
 */
#include "Murova/EnergyVAD.h"

#include "Murova/AudioProcessor.h"
#include "OstrelCore/NumericCast.h"

#include <cmath>

namespace murova {

EnergyVAD::EnergyVAD() : EnergyVAD(16000, 1600, 0, 0.02f) {}

EnergyVAD::EnergyVAD(std::int64_t sampleRate, std::int64_t frameLengthSamples, std::int64_t frameOverlapSamples,
                     float energyThreshold)
    : VoiceActivityDetector(sampleRate, frameLengthSamples, frameOverlapSamples), energyThreshold_(energyThreshold) {}

platform::core::Expected<std::shared_ptr<EnergyVAD>, WhisperError> EnergyVAD::withSeconds(std::int64_t sampleRate,
                                                                                          float frameLength,
                                                                                          float frameOverlap,
                                                                                          float energyThreshold) {
    const float rate = static_cast<float>(sampleRate);
    // The product is computed in float and then truncated. For example, 16000 Hz times 0.1 s gives
    // 1600 samples, while 0.00001 s gives 0.16, which truncates to 0 and is rejected below.
    const auto length = ostrelcore::checkedTruncate<std::int64_t>(frameLength * rate);
    const auto overlap = ostrelcore::checkedTruncate<std::int64_t>(frameOverlap * rate);
    // The overlap only has to fit a sample count, so zero or any other fitting value passes. The
    // frame length must also be positive.
    if (!length || !overlap || *length <= 0) {
        return platform::core::unexpected(WhisperError::initializationError(
            "The voice-activity frame must hold at least one sample and fit a sample count"));
    }
    return std::make_shared<EnergyVAD>(sampleRate, *length, *overlap, energyThreshold);
}

std::vector<bool> EnergyVAD::voiceActivity(std::span<const float> samples) const {
    const std::int64_t length = frameLengthSamples();
    // An empty result here also avoids dividing by a zero frame length.
    if (length <= 0 || samples.empty()) return {};
    // The count is rounded up so that a partial tail still gets a frame. For example, 3500 samples
    // with frames of 1600 give 3 frames, the last holding 300 samples.
    const auto frames = static_cast<std::int64_t>(std::ceil(static_cast<double>(samples.size()) / static_cast<double>(length)));
    return AudioProcessor::calculateVoiceActivityInChunks(samples, frames, length, frameOverlapSamples(), energyThreshold_);
}

}  // namespace murova
