#pragma once
// Stage folders. A Whisper model folder holds the Transformers checkpoint (config.json,
// model.safetensors, generation_config.json) and one small folder per stage, named as the
// recognizer looks them up ("MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc",
// "TextDecoder.mlmodelc"), each holding a manifest.json that names its stage:
//   {"format": "zeduv-whisper-stage", "version": 1, "stage": "AudioEncoder"}
// A stage folder's checkpoint is always the folder it sits in.
#include "platform/core/Expected.h"
#include "platform/ml/MLError.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace platform::ml {

enum class WhisperStage { melSpectrogram, audioEncoder, textDecoder, textDecoderContextPrefill };

inline constexpr std::string_view stageManifestFileName = "manifest.json";
inline constexpr std::string_view stageManifestFormat = "zeduv-whisper-stage";

// "MelSpectrogram", "AudioEncoder", "TextDecoder", "TextDecoderContextPrefill".
std::string_view stageName(WhisperStage stage);
// The stages a model folder must hold (every stage but the prefill).
std::vector<WhisperStage> runtimeStages();

platform::core::Expected<WhisperStage, MLError> readStageManifest(const std::filesystem::path& stageFolder);
// Writes <stageFolder>/manifest.json (creating the folder) atomically.
platform::core::Expected<void, MLError> writeStageManifest(const std::filesystem::path& stageFolder, WhisperStage stage);
// Writes the folders of every runtime stage and of the optional prompt prefill
// ("TextDecoderContextPrefill.mlmodelc") into a model folder beside its checkpoint.
platform::core::Expected<void, MLError> writeStageFolders(const std::filesystem::path& modelFolder);

}  // namespace platform::ml
