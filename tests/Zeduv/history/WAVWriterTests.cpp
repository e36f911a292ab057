/*
 * Checks the WAV encoder's two outputs, 32-bit float and 16-bit PCM, both mono at 16000 Hz behind
 * a 44-byte header. It covers the header fields by offset, the float-to-PCM16 mapping, a bit-exact
 * float round trip through read, and read's treatment of everything after byte 44 as float samples
 * whatever the header says. It also checks that libsndfile opens both forms. The helpers u16 and
 * u32 pull little-endian fields out of the encoded string so the header can be checked field by
 * field.
 */
#include "HistoryTestSupport.h"
#include "kit/WAVWriter.h"

#include <sndfile.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

using kit::WAVWriter;
using namespace historytest;

namespace {

// Builds the value from four bytes starting at `at`, lowest first (little-endian). The unsigned
// char cast keeps bytes above 0x7F from sign-extending. Callers must keep at + 3 inside b.
std::uint32_t u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}
// Two-byte little-endian read with the same rules as u32; at + 1 must lie inside b.
std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

}  // namespace

TEST(WAVWriter, HeaderOfBothForms) {
    struct Case {
        bool pcm;
        std::size_t samples;
        std::uint16_t format, blockAlign, bits;
        std::uint32_t byteRate;
    };
    // Each case pairs a form and a sample count with the header values it must produce. Float uses
    // format tag 3, 4-byte blocks, 32 bits and 16000 × 4 = 64000 bytes a second; PCM16 uses tag 1,
    // 2-byte blocks, 16 bits and 32000. The zero-sample cases check the header alone.
    for (const Case& c : {Case{false, 0, 3, 4, 32, 64000}, Case{false, 16000, 3, 4, 32, 64000},
                          Case{true, 0, 1, 2, 16, 32000}, Case{true, 16000, 1, 2, 16, 32000}}) {
        std::vector<float> samples(c.samples, 0.25f);
        auto bytes = c.pcm ? WAVWriter::encodePCM16(samples) : WAVWriter::encode(samples);
        ASSERT_TRUE(bytes);
        const std::string& b = *bytes;
        // The data chunk is samples × block size. For example, 16000 float samples give 64000
        // bytes, so the file is 64044 bytes. The RIFF size at offset 4 counts everything after its
        // own 8 bytes: 64036.
        std::uint32_t dataSize = static_cast<std::uint32_t>(c.samples * c.blockAlign);
        SCOPED_TRACE(c.pcm ? "pcm16" : "float");
        EXPECT_EQ(b.size(), 44 + dataSize);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        EXPECT_EQ(u32(b, 4), 36 + dataSize);
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(b, 16), 16u);
        EXPECT_EQ(u16(b, 20), c.format);
        // Offset 22 is the channel count, expected to be 1 in every case.
        EXPECT_EQ(u16(b, 22), 1);
        EXPECT_EQ(u32(b, 24), 16000u);
        EXPECT_EQ(u32(b, 28), c.byteRate);
        EXPECT_EQ(u16(b, 32), c.blockAlign);
        EXPECT_EQ(u16(b, 34), c.bits);
        EXPECT_EQ(b.substr(36, 4), "data");
        EXPECT_EQ(u32(b, 40), dataSize);
    }
}

TEST(WAVWriter, PCM16ConversionClampsTruncatesAndMapsNaN) {
    const float inf = std::numeric_limits<float>::infinity();
    // The expected values show a scale of 32767 with truncation toward zero: 0.5 × 32767 = 16383.5
    // gives 16383, and -0.00001 × 32767 ≈ -0.33 gives 0. Inputs beyond ±1 and the infinities clamp
    // to ±32767, not -32768, and NaN gives 32767.
    struct Case {
        float in;
        std::int16_t out;
    } cases[] = {{1.0f, 32767},  {2.5f, 32767},   {-1.0f, -32767},      {-7.0f, -32767}, {0.5f, 16383},
                 {-0.5f, -16383}, {-0.00001f, 0}, {std::nanf(""), 32767}, {inf, 32767},    {-inf, -32767},
                 {0.0f, 0}};
    std::vector<float> samples;
    for (const auto& c : cases) {
        // Each value is checked through pcm16Sample directly and also collected in order for
        // encodePCM16, so both paths must agree.
        EXPECT_EQ(WAVWriter::pcm16Sample(c.in), c.out) << c.in;
        samples.push_back(c.in);
    }
    auto bytes = WAVWriter::encodePCM16(samples);
    ASSERT_TRUE(bytes);
    // Sample i lands at byte 44 + 2i. The cast reads the unsigned field as signed so that negative
    // outputs compare.
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(static_cast<std::int16_t>(u16(*bytes, 44 + 2 * i)), cases[i].out) << i;
}

TEST(WAVWriter, FloatRoundTripIsBitExactIncludingNaNAndInfinities) {
    // The set covers values a conversion would disturb: signed zeros, both infinities, a NaN
    // carrying a payload and the smallest denormal.
    std::vector<float> samples = {0.0f, -0.0f, 1.5f, -3.25f, std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), std::nanf("0x123"),
                                  std::numeric_limits<float>::denorm_min()};
    TempDir dir;
    auto bytes = WAVWriter::encode(samples);
    ASSERT_TRUE(bytes);
    // read takes a path, so the bytes go through a real file in the temporary directory.
    writeAll(dir.path() / "a.wav", *bytes);
    auto back = WAVWriter::read(dir.path() / "a.wav");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), samples.size());
    // Bit patterns are compared rather than float values. As floats, -0.0 equals 0.0 and a NaN
    // equals nothing, so only the bits show that the sign of zero and the NaN payload survive.
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)[i]), std::bit_cast<std::uint32_t>(samples[i])) << i;
}

TEST(WAVWriter, ReadTakesBytesAfterTheHeaderWhateverItSays) {
    TempDir dir;
    float one = 0.75f;
    std::string sample(4, '\0');
    std::memcpy(sample.data(), &one, 4);
    // A header that claims stereo 16-bit PCM at 44.1 kHz: not looked at.
    std::string header = *WAVWriter::encodePCM16(std::vector<float>{});
    // Offset 22 is the channel field, as HeaderOfBothForms shows. Setting it to 2 makes the header
    // disagree with the data, and the cases show that read does not consult it.
    header[22] = 2;
    // read needs more than the 44 header bytes, then takes (size − 44) / 4 whole float samples. So
    // 45 bytes give 0 samples, 48 give 1 and 50 still give 1; exactly 44 bytes fail with
    // invalidFile.
    struct Case {
        std::string bytes;
        bool ok;
        std::size_t count;
    } cases[] = {
        {header, false, 0},                       // 44 bytes: no data
        {header + "x", true, 0},                  // a stray byte is no sample
        {header + sample, true, 1},               // 48 bytes: one sample
        {header + sample + "ab", true, 1},        // trailing partial sample ignored
    };
    for (const auto& c : cases) {
        writeAll(dir.path() / "f.wav", c.bytes);
        auto r = WAVWriter::read(dir.path() / "f.wav");
        // The message carries the file size, which identifies the failing case.
        ASSERT_EQ(r.hasValue(), c.ok) << c.bytes.size();
        if (!c.ok) {
            EXPECT_EQ(r.error().kind, WAVWriter::WAVError::Kind::invalidFile);
            continue;
        }
        ASSERT_EQ(r->size(), c.count);
        if (c.count) {
            EXPECT_EQ((*r)[0], 0.75f);
        }
    }
    // A path that does not exist fails with fileSystem, distinct from invalidFile for a file that
    // opens but is too short.
    auto missing = WAVWriter::read(dir.path() / "missing.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, WAVWriter::WAVError::Kind::fileSystem);
}

// Both forms must open in common audio tools; libsndfile is what most of them use.
TEST(WAVWriter, LibsndfileReadsBothForms) {
    TempDir dir;
    std::vector<float> samples;
    // 1600 samples are 0.1 s of a 440 Hz sine at 16000 Hz with peak 0.5, so the PCM16 values stay
    // well inside the clamp range.
    for (int i = 0; i < 1600; ++i) samples.push_back(0.5f * std::sin(2 * 3.14159265f * 440.0f * i / 16000.0f));
    for (bool pcm : {false, true}) {
        SCOPED_TRACE(pcm ? "pcm16" : "float");
        fs::path p = dir.path() / (pcm ? "pcm.wav" : "float.wav");
        auto bytes = pcm ? WAVWriter::encodePCM16(samples) : WAVWriter::encode(samples);
        ASSERT_TRUE(bytes);
        writeAll(p, *bytes);
        // libsndfile fills the zeroed SF_INFO from the file's header on a read open.
        SF_INFO info{};
        SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
        // With a null handle, sf_strerror reports why the open failed.
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 16000);
        EXPECT_EQ(info.channels, 1);
        // For mono data, frames equal samples.
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(samples.size()));
        // libsndfile must recognise both the container and the sample encoding: WAV with 16-bit
        // PCM or with 32-bit float.
        EXPECT_EQ(info.format, SF_FORMAT_WAV | (pcm ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT));
        if (pcm) {
            std::vector<short> got(samples.size());
            EXPECT_EQ(sf_readf_short(f, got.data(), static_cast<sf_count_t>(got.size())),
                      static_cast<sf_count_t>(got.size()));
            // libsndfile's own decoding must give back exactly the values pcm16Sample produced.
            for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(got[i], WAVWriter::pcm16Sample(samples[i])) << i;
        } else {
            std::vector<float> got(samples.size());
            EXPECT_EQ(sf_readf_float(f, got.data(), static_cast<sf_count_t>(got.size())),
                      static_cast<sf_count_t>(got.size()));
            // Float data must come back exactly, since neither side converts it.
            EXPECT_EQ(got, samples);
        }
        // The file is closed inside the loop, before the next form is written.
        sf_close(f);
    }
}
