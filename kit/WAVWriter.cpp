/*
 * Builds WAV files as byte strings. A shared header writer lays down the 44-byte header for a
 * format code and sample width. encode and encodePCM16 check the length limit and then append
 * little-endian sample bytes. read loads a whole file and passes its bytes to decode, which steps
 * over the header.
 */
#include "kit/WAVWriter.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kit {
namespace {

using platform::core::unexpected;

// Least significant byte first, as RIFF requires: 16000 is written as 80 3E 00 00.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

std::string header(std::uint16_t formatCode, std::uint16_t bytesPerSample, std::size_t sampleCount) {
    auto dataSize = static_cast<std::uint32_t>(sampleCount * bytesPerSample);
    std::string out;
    out.reserve(WAVWriter::headerSize + dataSize);
    out += "RIFF";
    // The RIFF size counts everything after its own 8 bytes, which is the other 36 header bytes
    // plus the data. For floats, 36 + 4n ≤ 4294967295 gives the 1'073'741'814-sample limit.
    put32(out, 36 + dataSize);
    out += "WAVE";
    out += "fmt ";
    put32(out, 16);
    put16(out, formatCode);
    // One channel. The byte rate is 16000 × width (64000 for floats), and block align is a single
    // sample's width because the file is mono.
    put16(out, 1);
    put32(out, WAVWriter::sampleRate);
    put32(out, WAVWriter::sampleRate * bytesPerSample);
    put16(out, bytesPerSample);
    put16(out, static_cast<std::uint16_t>(bytesPerSample * 8));
    out += "data";
    put32(out, dataSize);
    return out;
}

WAVWriter::WAVError tooLong(std::size_t count) {
    return {WAVWriter::WAVError::Kind::tooLong,
            "a clip of " + std::to_string(count) + " samples is too long for a WAV file"};
}

}  // namespace

platform::core::Expected<std::string, WAVWriter::WAVError> WAVWriter::encode(std::span<const float> samples) {
    if (samples.size() > maxFloatSamples) return unexpected(tooLong(samples.size()));
    // Format code 3 is IEEE float at 4 bytes per sample. An empty span gives a bare 44-byte
    // header, which decode reports as invalidFile.
    std::string out = header(3, 4, samples.size());
    std::size_t at = out.size();
    out.resize(at + samples.size() * 4);
    if constexpr (std::endian::native == std::endian::little) {
        // A little-endian host already holds floats in file byte order, so one copy suffices. The
        // empty check keeps memcpy from receiving an empty span's pointer.
        if (!samples.empty()) std::memcpy(out.data() + at, samples.data(), samples.size() * 4);
    } else {
        for (float s : samples) {
            auto bits = std::bit_cast<std::uint32_t>(s);
            for (int i = 0; i < 4; ++i) out[at++] = static_cast<char>((bits >> (8 * i)) & 0xFF);
        }
    }
    return out;
}

std::int16_t WAVWriter::pcm16Sample(float sample) {
    // 0.5 gives 16383.5, cut to 16383; -1.5 clamps to -32767. NaN fails the comparison and gives
    // 32767.
    float value = sample < 1.0f ? std::max(sample, -1.0f) * 32767.0f : 32767.0f;
    return static_cast<std::int16_t>(value);  // truncation toward zero
}

platform::core::Expected<std::string, WAVWriter::WAVError> WAVWriter::encodePCM16(std::span<const float> samples) {
    if (samples.size() > maxPCM16Samples) return unexpected(tooLong(samples.size()));
    std::string out = header(1, 2, samples.size());
    std::size_t at = out.size();
    out.resize(at + samples.size() * 2);
    for (float s : samples) {
        // The unsigned cast keeps the two's-complement bits, so -1 is written as FF FF.
        auto v = static_cast<std::uint16_t>(pcm16Sample(s));
        out[at++] = static_cast<char>(v & 0xFF);
        out[at++] = static_cast<char>(v >> 8);
    }
    return out;
}

platform::core::Expected<std::vector<float>, WAVWriter::WAVError> WAVWriter::decode(std::string_view bytes) {
    if (bytes.size() <= headerSize) return unexpected(WAVError{WAVError::Kind::invalidFile, "invalidFile"});
    std::size_t count = (bytes.size() - headerSize) / 4;
    std::vector<float> samples(count);
    const char* p = bytes.data() + headerSize;
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        std::uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[k])) << (8 * k);
        samples[i] = std::bit_cast<float>(bits);
    }
    return samples;
}

platform::core::Expected<std::vector<float>, WAVWriter::WAVError> WAVWriter::read(const std::filesystem::path& url) {
    std::ifstream in(url, std::ios::binary);
    if (!in) {
        // errno is read before building the message, whose calls could change it; a zero errno
        // falls back to ENOENT.
        int e = errno;
        return unexpected(WAVError{WAVError::Kind::fileSystem,
                                   "cannot open " + url.string() + ": " + std::strerror(e != 0 ? e : ENOENT)});
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return unexpected(WAVError{WAVError::Kind::fileSystem, "cannot read " + url.string()});
    return decode(s.str());
}

}  // namespace kit
