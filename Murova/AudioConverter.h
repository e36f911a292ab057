#pragma once
// A sample-rate converter (libsamplerate) that keeps its filter state from one buffer to the
// next, so audio handed over in pieces converts as one continuous stream.
#include "Murova/AudioPCMBuffer.h"

#include <memory>
#include <string>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace murova {

class AudioConverter {
public:
    // Null when the formats cannot be converted (rates not positive, channel counts that
    // differ or are not positive).
    static std::unique_ptr<AudioConverter> make(const AudioFormat& inputFormat, const AudioFormat& outputFormat);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    const AudioFormat& inputFormat() const { return inputFormat_; }
    const AudioFormat& outputFormat() const { return outputFormat_; }

    // Converts `frames` frames of non-interleaved channels and appends the output frames,
    // interleaved, to `output`. endOfInput flushes what the filter still holds; the next call
    // after it starts a new stream. Fails with the library's text.
    bool convert(const std::vector<const float*>& channels, std::int64_t frames, bool endOfInput,
                 std::vector<float>& output, std::string& errorText);
    void reset();

private:
    AudioConverter(SRC_STATE* state, AudioFormat inputFormat, AudioFormat outputFormat);
    SRC_STATE* state_;
    AudioFormat inputFormat_;
    AudioFormat outputFormat_;
    std::vector<float> interleaved_;
};

}  // namespace murova
