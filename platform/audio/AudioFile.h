#pragma once
// Decoded audio in memory, read with libsndfile (WAV, FLAC, Ogg, CAF, AIFF and the rest of
// what the library knows).
#include "platform/audio/AudioError.h"
#include "platform/core/Expected.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform::audio {

// Interleaved 32-bit float samples.
struct PcmAudio {
    std::vector<float> samples;
    int sampleRate = 0;
    int channels = 0;

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    double duration() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0; }
};

// The whole file, decoded; samples that are not finite numbers read as 0. Fails with
// fileUnreadable (the message names the file and the reason).
core::Expected<PcmAudio, AudioError> readAudioFile(const std::filesystem::path& path);

// The length in seconds that the file's header gives, without decoding it; none when the
// file cannot be opened or does not say how long it is.
std::optional<double> audioFileDuration(const std::filesystem::path& path);

}  // namespace platform::audio
