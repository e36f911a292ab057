#pragma once
// A stateful converter from interleaved float frames at any rate and channel count to mono
// float at the target rate (libsamplerate). The state carries over from one call to the next,
// so a stream cut into buffers converts as one piece.
#include "platform/audio/AudioError.h"
#include "platform/core/Expected.h"

#include <cstddef>
#include <memory>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace platform::audio {

class Resampler {
public:
    // Fails with converterFailed for rates or channel counts that cannot be converted.
    static core::Expected<std::unique_ptr<Resampler>, AudioError> make(double inputRate, int inputChannels,
                                                                        double outputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // The output frames one input buffer may give: floor(outputRate / inputRate * frames) + 1.
    static std::size_t outputCapacity(double inputRate, double outputRate, std::size_t frames);

    // Converts one buffer (channels are averaged to mono first). endOfInput flushes what the
    // filter still holds. Fails with converterFailed when libsamplerate reports an error.
    core::Expected<std::vector<float>, AudioError> process(const float* interleaved, std::size_t frames,
                                                           bool endOfInput = false);
    // Forgets the state: the next buffer starts a new stream.
    void reset();

    double inputRate() const { return inputRate_; }
    int inputChannels() const { return inputChannels_; }
    double outputRate() const { return outputRate_; }

private:
    Resampler(SRC_STATE* state, double inputRate, int inputChannels, double outputRate);
    SRC_STATE* state_;
    double inputRate_;
    int inputChannels_;
    double outputRate_;
    std::vector<float> mono_;
};

}  // namespace platform::audio
