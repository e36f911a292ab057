#pragma once
// Audio files that libsndfile does not read (phone and browser recordings: .m4a, .aac,
// .mp4, .webm and the like), decoded whole with FFmpeg's libavformat and libavcodec into
// 32-bit float frames at the file's own sample rate and channel count. Resampling and the
// channel mode are left to the audio processor, as for every other file.
#include "platform/core/Expected.h"

#include <string>
#include <vector>

namespace murova {

struct DecodedAudio {
    double sampleRate = 0;
    int channelCount = 0;
    std::vector<float> interleaved;  // frames × channels
};

namespace MediaFileDecoder {

// The first audio stream of the file; fails with a readable reason when the file holds no
// audio stream the libraries can decode.
platform::core::Expected<DecodedAudio, std::string> decode(const std::string& path);

}  // namespace MediaFileDecoder

}  // namespace murova
