/*
 * Helpers for the runtime tests that touch the file system or the numpy reference. makeTempDir
 * creates a uniquely named folder under the system temporary directory. makeTinyModelFolder fills
 * one with the two config files, a symbolic link to the shared random checkpoint and the stage
 * folders from writeStageFolders. readWav16 walks RIFF chunks to the first data chunk. writeFile
 * and readFloats pass raw arrays, in the machine's byte order, to and from the reference script,
 * and referenceAvailable checks that python3 can import numpy.
 */
#include "TestSupport.h"

#include "platform/ml/StageManifest.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace mltest {

std::filesystem::path makeTempDir(const std::string& prefix) {
    // mkdtemp replaces the six X characters in place with a unique suffix and creates the folder,
    // so the returned string is that folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::filesystem::path makeTinyModelFolder() {
    const auto folder = makeTempDir("zeduv-ml-model");
    std::ofstream(folder / "config.json") << R"({
  "activation_function": "gelu", "d_model": 4, "decoder_attention_heads": 2, "decoder_ffn_dim": 4,
  "decoder_layers": 1, "encoder_attention_heads": 2, "encoder_ffn_dim": 4, "encoder_layers": 1,
  "max_source_positions": 1500, "max_target_positions": 448, "num_mel_bins": 80, "vocab_size": 51865
})";
    std::ofstream(folder / "generation_config.json") << R"({"alignment_heads": [[0, 1], [3, 0]]})";
    // The checkpoint is linked, not copied; remove_all on the folder deletes the link and leaves
    // the shared file in place.
    std::filesystem::create_symlink(
        std::filesystem::path(ZEDUV_SHARED_DATA) / "whisper-weights-tiny-random" / "whisper-tiny-random.safetensors",
        folder / "model.safetensors");
    if (!platform::ml::writeStageFolders(folder)) throw std::runtime_error("cannot write stage folders");
    return folder;
}

std::vector<float> readWav16(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Chunks start after the 12-byte RIFF header; each has a 4-byte id and a 4-byte size, read
    // here in the machine's byte order.
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            // Samples are taken as 16-bit values whatever the fmt chunk says; dividing by 32768
            // maps -32768 to -1.0 and 32767 to just under 1.
            std::vector<float> samples(size / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                std::int16_t s;
                std::memcpy(&s, bytes.data() + pos + 8 + 2 * i, 2);
                samples[i] = static_cast<float>(s) / 32768.0f;
            }
            return samples;
        }
        // A chunk body of odd size carries one pad byte, so a 7-byte chunk moves pos on by 8 + 7 +
        // 1 = 16.
        pos += 8 + size + (size & 1);
    }
    throw std::runtime_error("no data chunk in " + file.string());
}

// Returns zero only when python3 runs and numpy imports; all output is discarded.
bool referenceAvailable() { return std::system("/usr/bin/python3 -c 'import numpy' > /dev/null 2>&1") == 0; }

std::string referenceScript() { return std::string(ZEDUV_SOURCE_DIR) + "/tests/platform/ml/whisper_reference.py"; }

void writeFile(const std::filesystem::path& file, const void* data, std::size_t bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

std::vector<float> readFloats(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / 4);
    // A trailing part shorter than four bytes is dropped.
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

}  // namespace mltest
