#pragma once
// The model repository that the recognizer downloads from, presented over the Hugging Face
// checkpoints of the Whisper models. The recognizer expects one repository holding a folder
// per variant ("openai_whisper-base/", ...) with its stage models; here each folder is the
// Transformers checkpoint of the variant's own hub repository (config.json,
// model.safetensors, generation_config.json, tokenizer.json, tokenizer_config.json) with
// the stage folders of our runtime written beside it.
#include "platform/hub/HubError.h"

#include "platform/core/Expected.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hub::WhisperModelRepository {

// The repository identifier under which the folders are presented.
inline constexpr std::string_view name = "ostrelinc/murova-coreml";

struct Variant {
    std::string folder;            // "openai_whisper-base"
    std::string sourceRepository;  // "openai/whisper-base"
};

// The presented folders and the hub repositories they come from.
const std::vector<Variant>& variants();
std::optional<std::string> sourceRepository(std::string_view folder);

// The checkpoint files fetched from the source repository, in download order.
const std::vector<std::string>& checkpointFiles();
// The stage manifests written beside them, as paths inside the variant folder.
const std::vector<std::string>& stageManifestFiles();
// Every path of the presented repository ("<folder>/<file>").
std::vector<std::string> listing();

// Writes the stage manifests into a variant folder.
platform::core::Expected<void, HubError> writeStageManifests(const std::filesystem::path& folder);
// True when the folder holds every checkpoint file and every stage manifest, each file of
// the size the hub listed when the folder was downloaded (see ListingRecord).
bool isComplete(const std::filesystem::path& folder);

}  // namespace platform::hub::WhisperModelRepository
