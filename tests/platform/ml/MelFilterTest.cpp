// The mel filter banks against the reference banks in mel_filters.npz.
#include "platform/ml/LogMelSpectrogram.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace {

// The members of a zip file (stored or deflated), by name.
std::map<std::string, std::string> readZip(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> members;
    std::size_t pos = 0;
    // Little-endian readers, since zip stores every field that way; u32 joins two u16 reads, so
    // each call needs all four bytes in range.
    auto u16 = [&](std::size_t at) { return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Walks local file headers (signature 0x04034b50) in order and stops at the first other
    // record, such as the central directory, or when fewer than the 30 fixed header bytes remain.
    while (pos + 30 <= bytes.size() && u32(pos) == 0x04034b50) {
        // Fixed offsets in the 30-byte local header: compression method at 8, compressed size at
        // 18, uncompressed size at 22, and name and extra-field lengths at 26 and 28.
        const auto method = u16(pos + 8);
        const auto compressed = u32(pos + 18);
        const auto size = u32(pos + 22);
        const auto nameLength = u16(pos + 26);
        const auto extraLength = u16(pos + 28);
        const std::string name = bytes.substr(pos + 30, nameLength);
        // The member's bytes follow the fixed header, its name and its extra field.
        const std::size_t data = pos + 30 + nameLength + extraLength;
        std::string out(size, '\0');
        // Method 0 means stored, so the bytes are copied as they lie; any other method is inflated
        // as deflate.
        if (method == 0) {
            out = bytes.substr(data, size);
        } else {
            z_stream z{};
            // Negative window bits select raw deflate, which has no zlib header, as in zip
            // members; output goes straight into the buffer sized to the uncompressed length.
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + data));
            z.avail_in = compressed;
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = size;
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
        }
        members[name] = out;
        // The next header starts right after this member's compressed bytes, using the sizes from
        // its local header.
        pos = data + compressed;
    }
    return members;
}

// The float32 payload of a .npy member.
std::vector<float> npyFloats(const std::string& npy) {
    // Bytes 8 and 9 of a .npy hold the little-endian header length, so the payload starts at 10
    // plus that length.
    const std::size_t headerLength = std::uint8_t(npy[8]) | std::uint8_t(npy[9]) << 8;
    const std::string header = npy.substr(10, headerLength);
    // Only a header naming little-endian float32 passes this check.
    EXPECT_NE(header.find("'<f4'"), std::string::npos) << header;
    std::vector<float> values((npy.size() - 10 - headerLength) / 4);
    std::memcpy(values.data(), npy.data() + 10 + headerLength, values.size() * 4);
    return values;
}

}  // namespace

TEST(MelFilters, EqualTheReferenceBanks) {
    const auto members = readZip(std::string(ZEDUV_SHARED_DATA) + "/openai-whisper-assets/mel_filters.npz");
    // Both bank sizes in the archive, mel_80 and mel_128, are compared with melFilters of the same
    // bin count.
    for (int bins : {80, 128}) {
        const auto reference = npyFloats(members.at("mel_" + std::to_string(bins) + ".npy"));
        const auto ours = platform::ml::LogMelSpectrogram::melFilters(bins);
        ASSERT_EQ(ours.size(), reference.size());
        // The bound is one millionth of the reference value plus 1e-9, so a zero reference weight
        // must come out within 1e-9 of zero.
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(ours[i], reference[i], 1e-6f * std::fabs(reference[i]) + 1e-9f) << bins << " bins, element " << i;
    }
}

TEST(LogMelSpectrogram, SilenceGivesTheFloorEverywhere) {
    // All-zero audio clamps at 1e-10: log10 = -10, so every value is (-10 + 4) / 4.
    platform::ml::LogMelSpectrogram mel(80);
    std::vector<float> audio(16000, 0.0f);
    // Room for 80 values per frame; 16000 samples give 100 frames, as the size check below
    // asserts.
    std::vector<float> out(80 * platform::ml::LogMelSpectrogram::frameCount(audio.size()));
    mel.compute(audio.data(), audio.size(), out.data(), 2);
    EXPECT_EQ(out.size(), 80u * 100u);
    for (float v : out) ASSERT_FLOAT_EQ(v, -1.5f);
}
