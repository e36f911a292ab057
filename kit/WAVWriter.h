#pragma once
// 16 kHz mono WAV files: the 44-byte canonical header (RIFF, a 16-byte "fmt " chunk,
// "data") followed by the samples. encode writes 32-bit IEEE float samples (the history's
// recordings), encodePCM16 16-bit integers (the cloud upload), read takes the history's own
// float files back. Pure functions: safe on any thread.
#include "platform/core/Expected.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kit {

class WAVWriter {
public:
    struct WAVError {
        enum class Kind {
            invalidFile,  // 44 bytes or fewer: no sample data
            fileSystem,   // the file could not be read; message says why
            tooLong,      // more samples than a 32-bit RIFF size can describe
        };
        Kind kind = Kind::invalidFile;
        std::string message;
        friend bool operator==(const WAVError& a, const WAVError& b) { return a.kind == b.kind; }
    };

    static constexpr std::uint32_t sampleRate = 16000;
    static constexpr std::size_t headerSize = 44;
    // The most samples each form can hold: 36 + data size must fit in 32 bits.
    static constexpr std::size_t maxFloatSamples = 1'073'741'814;
    static constexpr std::size_t maxPCM16Samples = 2'147'483'629;

    // A complete float WAV file; the samples' bit patterns are copied unchanged (NaN,
    // infinities and values beyond ±1 included). Fails only beyond maxFloatSamples.
    static platform::core::Expected<std::string, WAVError> encode(std::span<const float> samples);
    // A complete 16-bit PCM WAV file (samples through pcm16Sample). Fails only beyond
    // maxPCM16Samples.
    static platform::core::Expected<std::string, WAVError> encodePCM16(std::span<const float> samples);
    // One sample as 16-bit PCM: at least -1, times 32767, cut toward zero; 1 or more and NaN
    // give 32767, so -32768 never occurs.
    static std::int16_t pcm16Sample(float sample);
    // The bytes after the 44-byte header as little-endian floats; the header is not looked
    // at and a trailing partial sample is ignored.
    static platform::core::Expected<std::vector<float>, WAVError> read(const std::filesystem::path& url);
    static platform::core::Expected<std::vector<float>, WAVError> decode(std::string_view bytes);
};

}  // namespace kit
