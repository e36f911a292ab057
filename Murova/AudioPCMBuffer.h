#pragma once
// A buffer of non-interleaved 32-bit float audio: one array per channel, a capacity fixed
// when it is made and a frame length that grows as frames are written.
#include <cstdint>
#include <vector>

namespace murova {

struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;
    bool operator==(const AudioFormat&) const = default;
};

class AudioPCMBuffer {
public:
    AudioPCMBuffer() = default;
    // Frames beyond the capacity are never written. A negative capacity counts as 0.
    AudioPCMBuffer(AudioFormat format, std::int64_t frameCapacity);

    const AudioFormat& format() const { return format_; }
    std::int64_t frameCapacity() const { return frameCapacity_; }
    std::int64_t frameLength() const { return frameLength_; }
    // Clamped to 0...frameCapacity.
    void setFrameLength(std::int64_t frames);

    // The samples of one channel (frameCapacity of them); null for a channel that does not exist.
    float* channelData(int channel);
    const float* channelData(int channel) const;
    bool hasChannelData() const { return !channels_.empty(); }

    // Appends frameCount frames of `source`'s first channel, from startingFrame on. False,
    // with a log line, when the formats differ ("Format mismatch"), the source is too short
    // ("Insufficient audio in buffer") or either buffer has no samples ("Failed to access
    // float channel data"); appends what fits when the frames exceed the free capacity.
    bool appendContents(const AudioPCMBuffer& source, std::int64_t startingFrame, std::int64_t frameCount);

private:
    AudioFormat format_;
    std::int64_t frameCapacity_ = 0;
    std::int64_t frameLength_ = 0;
    std::vector<std::vector<float>> channels_;
};

}  // namespace murova
