#pragma once
// Shared helpers of the runtime tests: temporary folders, the random-weight checkpoint as
// a model folder, WAV reading and the numpy reference.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mltest {

std::filesystem::path makeTempDir(const std::string& prefix);
// A model folder over the shared random checkpoint: config.json (d_model 4, one layer each
// side, two heads), generation_config.json with alignment head (0, 1), the stage folders.
std::filesystem::path makeTinyModelFolder();
std::vector<float> readWav16(const std::filesystem::path& file);
bool referenceAvailable();
std::string referenceScript();
void writeFile(const std::filesystem::path& file, const void* data, std::size_t bytes);
std::vector<float> readFloats(const std::filesystem::path& file);

}  // namespace mltest
