/*
 * Converts interleaved float to mono at a target rate with libsamplerate. make checks the rates
 * and ratio and creates a one-channel SRC_STATE that the Resampler owns and deletes. process
 * averages the channels into mono_, then calls src_process in a loop and appends its output. The
 * filter state carries across calls until reset.
 */
#include "platform/audio/Resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace platform::audio {

namespace {
constexpr int converterType = SRC_SINC_MEDIUM_QUALITY;
}

core::Expected<std::unique_ptr<Resampler>, AudioError> Resampler::make(double inputRate, int inputChannels,
                                                                        double outputRate) {
    // Written as !(x > 0) so NaN rates fail as well as zero and negative ones.
    if (!(inputRate > 0) || !(outputRate > 0) || inputChannels <= 0 || !src_is_valid_ratio(outputRate / inputRate)) {
        return core::unexpected(AudioError{AudioError::Kind::converterFailed,
                                           "cannot convert " + std::to_string(inputRate) + " Hz, " +
                                               std::to_string(inputChannels) + " channels to " +
                                               std::to_string(outputRate) + " Hz"});
    }
    int error = 0;
    // One channel, because process downmixes before converting.
    SRC_STATE* state = src_new(converterType, 1, &error);
    if (!state) {
        return core::unexpected(AudioError{AudioError::Kind::converterFailed, src_strerror(error)});
    }
    return std::unique_ptr<Resampler>(new Resampler(state, inputRate, inputChannels, outputRate));
}

Resampler::Resampler(SRC_STATE* state, double inputRate, int inputChannels, double outputRate)
    : state_(state), inputRate_(inputRate), inputChannels_(inputChannels), outputRate_(outputRate) {}

Resampler::~Resampler() { src_delete(state_); }

std::size_t Resampler::outputCapacity(double inputRate, double outputRate, std::size_t frames) {
    // The +1 covers the filter's fractional position. For example, 441 frames from 44100 to 16000
    // Hz give floor(160) + 1 = 161.
    return static_cast<std::size_t>(std::floor(outputRate / inputRate * static_cast<double>(frames))) + 1;
}

core::Expected<std::vector<float>, AudioError> Resampler::process(const float* interleaved, std::size_t frames,
                                                                  bool endOfInput) {
    // With 0 frames the buffer still holds one element, so a flush-only call with endOfInput has a
    // valid pointer to pass.
    mono_.resize(std::max<std::size_t>(frames, 1));  // never a null input pointer
    const auto channels = static_cast<std::size_t>(inputChannels_);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
        // Averaging means stereo samples of 0.5 and -0.5 become 0.
        mono_[f] = sum / static_cast<float>(channels);
    }
    const double ratio = outputRate_ / inputRate_;
    std::vector<float> out;
    std::size_t consumed = 0;
    // One pass normally consumes everything; the loop covers a filter that asks for more room.
    do {
        // On end of input, 256 extra frames give room for the tail the filter still holds.
        std::size_t capacity = outputCapacity(inputRate_, outputRate_, frames - consumed) + (endOfInput ? 256 : 0);
        std::size_t start = out.size();
        out.resize(start + capacity);
        SRC_DATA data{};
        data.data_in = mono_.data() + consumed;
        data.input_frames = static_cast<long>(frames - consumed);
        data.data_out = out.data() + start;
        data.output_frames = static_cast<long>(capacity);
        data.src_ratio = ratio;
        data.end_of_input = endOfInput ? 1 : 0;
        int error = src_process(state_, &data);
        if (error != 0) {
            return core::unexpected(AudioError{AudioError::Kind::converterFailed, src_strerror(error)});
        }
        out.resize(start + static_cast<std::size_t>(data.output_frames_gen));
        consumed += static_cast<std::size_t>(data.input_frames_used);
        // A pass that neither consumed nor produced anything ends the loop, which prevents
        // spinning.
        if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
        // While flushing, passes continue after all input is used until one produces no output.
        if (endOfInput && consumed >= frames && data.output_frames_gen == 0) break;
        // Mid-stream, the loop stops once input is used up; output the filter holds back arrives
        // with later calls.
        if (!endOfInput && consumed >= frames) break;
    } while (true);
    return out;
}

void Resampler::reset() { src_reset(state_); }

}  // namespace platform::audio
