#pragma once
// The neural voice-activity detector of the application: the Silero detector giving one
// speech probability per 4096-sample frame (256 ms) of 16 kHz mono audio, with threshold 0.5.
// Every call runs on the calling thread (a background thread; never the main thread for a
// whole recording) and may run on several threads at once.
#include "kit/TranscriptionEngine.h"
#include "platform/core/Expected.h"
#include "platform/vad/FrameDetector.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace zeduv {

class SileroVADService {
public:
    static constexpr float threshold = 0.5f;

    // Loads the model and creates the detector; writes "✅ Silero VAD initialized
    // (threshold: 0.5)". Fails with the loader's error.
    static platform::core::Expected<std::shared_ptr<SileroVADService>, platform::core::Error> create(
        const std::filesystem::path& modelFile);
    // The model file of the resource bundle (Models/silero_vad_v5.onnx), if there is one.
    static std::optional<std::filesystem::path> bundledModelFile();

    // Over any frame detector (tests give their own).
    explicit SileroVADService(std::shared_ptr<const platform::vad::FrameDetector> detector);

    // True as soon as one frame's probability is strictly above 0.5; false for no frames.
    platform::core::Expected<bool, platform::core::Error> hasVoice(std::span<const float> samples) const;
    // The probability of each frame, in order.
    platform::core::Expected<std::vector<float>, platform::core::Error> frameProbabilities(
        std::span<const float> samples) const;

    const std::shared_ptr<const platform::vad::FrameDetector>& detector() const { return detector_; }

private:
    std::shared_ptr<const platform::vad::FrameDetector> detector_;
};

}  // namespace zeduv
