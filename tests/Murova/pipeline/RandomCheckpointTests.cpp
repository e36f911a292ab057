// The whole pipeline on the real runtime: the random-weight checkpoint through a minute of
// speech. The text is meaningless; every window must be decoded and the run must end.
#include "Murova/AudioEncoder.h"
#include "Murova/FeatureExtractor.h"
#include "Murova/SegmentSeeker.h"
#include "Murova/TextDecoder.h"
#include "Murova/TranscribeTask.h"
#include "Murova/WhisperMLModel.h"
#include "platform/ml/StageManifest.h"
#include "platform/tokenizer/Tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace murova;

namespace {

// Root of the shared test data, set by the ZEDUV_SHARED_DATA compile definition.
const fs::path data = ZEDUV_SHARED_DATA;

fs::path modelFolder() {
    // mkdtemp replaces the XXXXXX in place, which is why it is given the string's writable buffer.
    std::string pattern = (fs::temp_directory_path() / "zeduv-pipeline-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    // A tiny config with width 4, one layer per side, 1500 source positions, 448 target positions
    // and 80 mel bins. It is sized to fit the random checkpoint linked below.
    std::ofstream(folder / "config.json") << R"({
  "activation_function": "gelu", "d_model": 4, "decoder_attention_heads": 2, "decoder_ffn_dim": 4,
  "decoder_layers": 1, "encoder_attention_heads": 2, "encoder_ffn_dim": 4, "encoder_layers": 1,
  "max_source_positions": 1500, "max_target_positions": 448, "num_mel_bins": 80, "vocab_size": 51865
})";
    // Names one alignment head, whose attention the word-timestamp path reads.
    std::ofstream(folder / "generation_config.json") << R"({"alignment_heads": [[0, 1]]})";
    fs::create_symlink(data / "whisper-weights-tiny-random/whisper-tiny-random.safetensors", folder / "model.safetensors");
    // The caller removes the whole folder once the models are loaded and run.
    EXPECT_TRUE(platform::ml::writeStageFolders(folder));
    return folder;
}

// 16-bit mono PCM samples of a WAV file as floats.
std::vector<float> readWav(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Chunks start after the 12-byte RIFF header. Each chunk has a 4-byte id and a 4-byte size,
    // and the size is copied in host byte order.
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            // The declared size is clamped to the bytes actually present, then halved into a
            // sample count.
            std::vector<float> samples(std::min<std::size_t>(size, bytes.size() - pos - 8) / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                std::int16_t s;
                std::memcpy(&s, bytes.data() + pos + 8 + 2 * i, 2);
                // Dividing by 32768 maps the int16 range onto [-1, 1).
                samples[i] = static_cast<float>(s) / 32768.0f;
            }
            return samples;
        }
        // Chunk bodies are padded to an even length. For example, a 17-byte chunk moves pos on by
        // 8 + 17 + 1 = 26.
        pos += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace

TEST(RandomCheckpoint, TranscribesAMinuteWindowByWindow) {
    const fs::path folder = modelFolder();
    const auto files = locateModelFiles(folder);
    ASSERT_TRUE(files.hasValue()) << files.error().message();

    auto mel = std::make_shared<FeatureExtractor>();
    auto encoder = std::make_shared<AudioEncoder>();
    auto decoder = std::make_shared<TextDecoder>();
    // All three stages run on the CPU only.
    ASSERT_TRUE(mel->loadModel(files.value().melSpectrogram, MLComputeUnits::cpuOnly, false).hasValue());
    ASSERT_TRUE(encoder->loadModel(files.value().audioEncoder, MLComputeUnits::cpuOnly, false).hasValue());
    ASSERT_TRUE(decoder->loadModel(files.value().textDecoder, MLComputeUnits::cpuOnly, false).hasValue());
    auto library = platform::tokenizer::TokenizerFiles::load(data / "whisper-tokenizer-hf/multilingual_openai-whisper-base");
    ASSERT_TRUE(library.hasValue());
    auto tokenizer = std::make_shared<WhisperTokenizerWrapper>(library.value(), std::nullopt);
    decoder->setTokenizer(tokenizer);
    decoder->setIsModelMultilingual(true);

    const std::vector<float> audio = readWav(data / "speech/silero_test.wav");
    // 960000 samples is 60 s at 16 kHz, so it needs at least two 30 s windows.
    ASSERT_EQ(audio.size(), 960000u);

    auto progress = std::make_shared<Progress>();
    TranscribeTask task(TranscriptionTimings{}, progress, nullptr, encoder, mel, std::make_shared<SegmentSeeker>(), decoder,
                        tokenizer);
    std::vector<std::int64_t> windowSeeks;
    // Records the seek of the first segment in each non-empty batch. The test expects one batch
    // per decoded window, so the count must match totalDecodingWindows.
    task.setSegmentDiscoveryCallback([&](const std::vector<TranscriptionSegment>& segments) {
        if (!segments.empty()) windowSeeks.push_back(segments.front().seek);
    });
    DecodingOptions options;
    options.language = "en";
    options.wordTimestamps = true;
    const auto result = task.run(audio, options);
    fs::remove_all(folder);
    ASSERT_TRUE(result.hasValue()) << describe(result.error());

    const TranscriptionTimings timings = result.value()->timings();
    // Every window ran through every stage, and the windows cover the minute in order.
    EXPECT_GE(timings.totalEncodingRuns, 2);
    EXPECT_EQ(timings.totalLogmelRuns, timings.totalEncodingRuns);
    EXPECT_EQ(timings.totalAudioProcessingRuns, timings.totalEncodingRuns);
    EXPECT_GE(timings.totalDecodingLoops, timings.totalEncodingRuns);
    EXPECT_EQ(timings.totalDecodingWindows, static_cast<double>(windowSeeks.size()));
    ASSERT_FALSE(windowSeeks.empty());
    EXPECT_EQ(windowSeeks.front(), 0);
    EXPECT_TRUE(std::is_sorted(windowSeeks.begin(), windowSeeks.end()));
    // Sorted with no equal neighbours means the seeks strictly increase, so no window was decoded
    // twice.
    EXPECT_EQ(std::adjacent_find(windowSeeks.begin(), windowSeeks.end()), windowSeeks.end());
    EXPECT_GT(timings.encoding, 0);
    EXPECT_GT(timings.fullPipeline, 0);
    EXPECT_DOUBLE_EQ(timings.inputAudioSeconds, 60.0);
    // Progress is counted in samples, so a finished run reports every one of the 960000.
    EXPECT_EQ(progress->completedUnitCount(), 960000);
    EXPECT_EQ(result.value()->language(), "en");
    for (const auto& segment : result.value()->segments()) {
        EXPECT_LE(segment.start, segment.end);
        // The random weights emit arbitrary timestamps, so an end may run past the audio by up to
        // one 30 s window.
        EXPECT_LE(segment.end, 60.0f + 30.0f);
        EXPECT_TRUE(segment.words.has_value());
    }
}
