/*
 * Holds non-interleaved float audio whose per-channel arrays are allocated and zero-filled at
 * their full capacity up front. The frame length is kept within 0 and the capacity. Channel access
 * is bounds-checked. appendContents copies one channel of a buffer of the same format onto the end
 * of the written frames.
 */
#include "Murova/AudioPCMBuffer.h"

#include "OstrelCore/Logging.h"

#include <algorithm>

namespace murova {

using ostrelcore::Logging;

AudioPCMBuffer::AudioPCMBuffer(AudioFormat format, std::int64_t frameCapacity)
    : format_(format), frameCapacity_(std::max<std::int64_t>(frameCapacity, 0)) {
    // A format with no channels holds no arrays, so hasChannelData is false and channelData gives
    // null.
    if (format_.channelCount > 0) {
        channels_.assign(static_cast<std::size_t>(format_.channelCount),
                         std::vector<float>(static_cast<std::size_t>(frameCapacity_), 0.0f));
    }
}

void AudioPCMBuffer::setFrameLength(std::int64_t frames) {
    frameLength_ = std::clamp<std::int64_t>(frames, 0, frameCapacity_);
}

float* AudioPCMBuffer::channelData(int channel) {
    if (channel < 0 || channel >= static_cast<int>(channels_.size())) return nullptr;
    return channels_[static_cast<std::size_t>(channel)].data();
}

const float* AudioPCMBuffer::channelData(int channel) const {
    if (channel < 0 || channel >= static_cast<int>(channels_.size())) return nullptr;
    return channels_[static_cast<std::size_t>(channel)].data();
}

bool AudioPCMBuffer::appendContents(const AudioPCMBuffer& source, std::int64_t startingFrame, std::int64_t frameCount) {
    if (source.format() != format_) {
        Logging::debug("Format mismatch");
        return false;
    }
    // For example, a source length of 1000 with startingFrame 900 and frameCount 200 needs 1100
    // frames and fails.
    if (startingFrame < 0 || frameCount < 0 || source.frameLength() < startingFrame + frameCount) {
        Logging::error("Insufficient audio in buffer");
        return false;
    }
    if (!hasChannelData() || !source.hasChannelData()) {
        Logging::error("Failed to access float channel data");
        return false;
    }
    // The append is trimmed and still succeeds: with capacity 4800, length 4000 and 1600 frames
    // asked for, 800 are appended.
    if (frameLength_ + frameCount > frameCapacity_) {
        Logging::debug("Insufficient space in buffer, reducing frame count to fit");
        frameCount = frameCapacity_ - frameLength_;
    }
    const float* from = source.channelData(0) + startingFrame;
    std::copy(from, from + frameCount, channelData(0) + frameLength_);
    frameLength_ += frameCount;
    return true;
}

}  // namespace murova
