/*
 * Loads a whole WAV file into memory, checks the RIFF and WAVE tags, and walks its chunks. Samples
 * from the first data chunk are returned as floats, but only if a fmt chunk before it declared
 * 16-bit mono PCM; any other layout throws runtime_error. The sample rate is not checked.
 */
#pragma once
// Reads 16-bit PCM mono WAV files of the shared test data as float samples.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace testwav {

inline std::vector<float> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error("not a WAV file: " + path);
    // The bytes are copied in host order, which matches the file's little-endian fields on
    // little-endian machines.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    std::size_t at = 12;
    bool pcm16 = false;
    while (at + 8 <= bytes.size()) {
        const std::size_t size = u32(at + 4);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
            std::uint16_t format, channels, bits;
            std::memcpy(&format, bytes.data() + at + 8, 2);
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            // Within the fmt body the format is at offset 0, the channels at 2 and the bits per
            // sample at 14.
            std::memcpy(&bits, bytes.data() + at + 22, 2);
            pcm16 = format == 1 && channels == 1 && bits == 16;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (!pcm16) throw std::runtime_error("not 16-bit mono PCM: " + path);
            // min stops at the end of the file when the declared size runs past it.
            std::vector<float> out(std::min(size, bytes.size() - at - 8) / 2);
            for (std::size_t i = 0; i < out.size(); ++i) {
                std::int16_t s;
                std::memcpy(&s, bytes.data() + at + 8 + 2 * i, 2);
                // Dividing by 32768 maps -32768 to -1 and 32767 to just under 1.
                out[i] = static_cast<float>(s) / 32768.0f;
            }
            return out;
        }
        // Chunks are padded to an even length: a 9-byte chunk takes 8 + 9 + 1 = 18 bytes.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error("no data chunk: " + path);
}

}  // namespace testwav
