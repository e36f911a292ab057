#pragma once
// The Silero VAD v5 detector over 16 kHz audio, giving one speech probability per frame of
// 4096 samples (256 ms). Each frame is run as eight 512-sample chunks through the network,
// the recurrent state and the 64-sample context carried from chunk to chunk across the
// whole call; the frame's probability is the highest of its chunks. A short last frame runs
// as many chunks as it needs, the last one padded with zeros. Every call starts from a
// fresh state, so calls are independent and may run at once.
#include "platform/core/Expected.h"
#include "platform/vad/FrameDetector.h"
#include "platform/vad/SileroModel.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace platform::vad {

class SileroVAD : public FrameDetector {
public:
    struct Configuration {
        float threshold = 0.5f;               // what counts as speech for callers that decide
        std::size_t frameLengthSamples = 4096;  // a whole number of 512-sample chunks
    };

    static core::Expected<std::shared_ptr<SileroVAD>, core::Error> create(const std::filesystem::path& modelFile);
    static core::Expected<std::shared_ptr<SileroVAD>, core::Error> create(const std::filesystem::path& modelFile,
                                                                          Configuration configuration);
    SileroVAD(std::shared_ptr<const SileroModel> model, Configuration configuration);

    std::size_t frameLength() const override { return configuration_.frameLengthSamples; }
    const Configuration& configuration() const { return configuration_; }
    core::Expected<std::vector<float>, core::Error> process(std::span<const float> samples) const override;

    // The probability of every 512-sample chunk of a stream, in order (the network's own
    // granularity; the last chunk is padded with zeros).
    std::vector<float> chunkProbabilities(std::span<const float> samples) const;

private:
    std::shared_ptr<const SileroModel> model_;
    Configuration configuration_;
};

}  // namespace platform::vad
