/*
 * Builds the Silero detector from a model file and answers two questions over it on the calling
 * thread: whether a recording holds any voiced frame, and what each frame's speech probability is.
 * create sets the detector's threshold from the class constant and its frames to 4096 samples,
 * then wraps it; the other members forward to the shared detector.
 */
#include "Zeduv/Engines/SileroVADService.h"

#include "Zeduv/Foundation/ResourceBundle.h"
#include "platform/core/Logging.h"
#include "platform/vad/SileroVAD.h"

#include <algorithm>

namespace zeduv {

using platform::core::Error;
using platform::core::Expected;

Expected<std::shared_ptr<SileroVADService>, Error> SileroVADService::create(const std::filesystem::path& modelFile) {
    platform::vad::SileroVAD::Configuration configuration;
    configuration.threshold = threshold;
    configuration.frameLengthSamples = 4096;
    auto detector = platform::vad::SileroVAD::create(modelFile, configuration);
    // A loader failure is passed on unchanged, and nothing is logged for it.
    if (!detector) return platform::core::unexpected(detector.error());
    auto service = std::make_shared<SileroVADService>(std::move(detector).value());
    platform::core::Log::event(platform::core::Emoji::success, "Silero VAD initialized (threshold: 0.5)");
    return service;
}

std::optional<std::filesystem::path> SileroVADService::bundledModelFile() {
    const auto& bundle = ResourceBundle::zeduvResources();
    // A missing bundle gives no path rather than an error.
    if (!bundle) return std::nullopt;
    return bundle->url("silero_vad_v5", "onnx");
}

SileroVADService::SileroVADService(std::shared_ptr<const platform::vad::FrameDetector> detector)
    : detector_(std::move(detector)) {}

Expected<bool, Error> SileroVADService::hasVoice(std::span<const float> samples) const {
    // detector_ is dereferenced without a check, so the service must be built over a non-null
    // detector.
    auto frames = detector_->process(samples);
    if (!frames) return platform::core::unexpected(frames.error());
    return std::any_of(frames->begin(), frames->end(), [](float p) { return p > threshold; });
}

Expected<std::vector<float>, Error> SileroVADService::frameProbabilities(std::span<const float> samples) const {
    return detector_->process(samples);
}

}  // namespace zeduv
