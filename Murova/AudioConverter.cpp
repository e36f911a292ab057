/*
 * Wraps one libsamplerate converter state whose output-to-input rate ratio is fixed when it is
 * made. make checks the formats and creates the state, which the converter owns and deletes.
 * convert interleaves the caller's channels, then calls src_process until all input is used. At
 * the end of input, it keeps calling until the filter is drained and then resets the state, so the
 * next call starts a new stream.
 */
#include "Murova/AudioConverter.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace murova {

std::unique_ptr<AudioConverter> AudioConverter::make(const AudioFormat& inputFormat, const AudioFormat& outputFormat) {
    // Written as !(rate > 0) so that a NaN rate is also refused.
    if (!(inputFormat.sampleRate > 0) || !(outputFormat.sampleRate > 0) || inputFormat.channelCount <= 0 ||
        inputFormat.channelCount != outputFormat.channelCount) {
        return nullptr;
    }
    const double ratio = outputFormat.sampleRate / inputFormat.sampleRate;
    // Ratios outside the library's supported range give null rather than a converter that fails
    // later.
    if (src_is_valid_ratio(ratio) == 0) return nullptr;
    int error = 0;
    // The library's error code is not kept; failure simply gives null.
    SRC_STATE* state = src_new(SRC_SINC_MEDIUM_QUALITY, inputFormat.channelCount, &error);
    if (!state) return nullptr;
    // Plain new because the constructor is private.
    return std::unique_ptr<AudioConverter>(new AudioConverter(state, inputFormat, outputFormat));
}

AudioConverter::AudioConverter(SRC_STATE* state, AudioFormat inputFormat, AudioFormat outputFormat)
    : state_(state), inputFormat_(inputFormat), outputFormat_(outputFormat) {}

AudioConverter::~AudioConverter() { src_delete(state_); }

void AudioConverter::reset() { src_reset(state_); }

bool AudioConverter::convert(const std::vector<const float*>& channels, std::int64_t frames, bool endOfInput,
                             std::vector<float>& output, std::string& errorText) {
    const int channelCount = inputFormat_.channelCount;
    // A negative frame count fails with the same text.
    if (static_cast<int>(channels.size()) != channelCount || frames < 0) {
        errorText = "Channel count does not match the converter";
        return false;
    }
    // Frame-major layout: sample (f, c) lands at f * channelCount + c. The member buffer keeps its
    // capacity across calls.
    interleaved_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channelCount));
    for (int c = 0; c < channelCount; ++c) {
        for (std::int64_t f = 0; f < frames; ++f) {
            interleaved_[static_cast<std::size_t>(f * channelCount + c)] = channels[static_cast<std::size_t>(c)][f];
        }
    }
    const double ratio = outputFormat_.sampleRate / inputFormat_.sampleRate;
    long remaining = static_cast<long>(frames);
    const float* in = interleaved_.data();
    // Room for one pass of output plus slack, based on at least 256 frames so that a flush with no
    // input still has space. For 1000 frames from 44100 to 16000 Hz, ceil(1000 * 0.3628) + 64 =
    // 427 frames.
    const long chunkOut = static_cast<long>(std::ceil(static_cast<double>(std::max<long>(remaining, 256)) * ratio)) + 64;
    std::vector<float> out(static_cast<std::size_t>(chunkOut) * static_cast<std::size_t>(channelCount));
    while (true) {
        SRC_DATA data{};
        data.data_in = in;
        data.input_frames = remaining;
        data.data_out = out.data();
        data.output_frames = chunkOut;
        data.src_ratio = ratio;
        data.end_of_input = endOfInput ? 1 : 0;
        if (const int error = src_process(state_, &data); error != 0) {
            errorText = src_strerror(error);
            return false;
        }
        // Only the frames actually generated are appended.
        output.insert(output.end(), out.begin(), out.begin() + data.output_frames_gen * channelCount);
        in += data.input_frames_used * channelCount;
        remaining -= data.input_frames_used;
        // Neither consuming nor producing while input remains would loop forever.
        if (data.input_frames_used == 0 && data.output_frames_gen == 0 && remaining > 0) {
            errorText = "The converter made no progress";
            return false;
        }
        if (remaining > 0) continue;
        // Without end of input, the loop stops once the input is used and the filter keeps its
        // tail for the next call; with it, calls repeat until one generates nothing.
        if (!endOfInput || data.output_frames_gen == 0) break;
    }
    if (endOfInput) src_reset(state_);
    return true;
}

}  // namespace murova
