/*
 * Maps each Whisper stage to its name and reads and writes the per-stage manifest.json.
 * readStageManifest maps the stored string back through stageName, so both directions share one
 * table. writeStageFolders writes one manifest per runtime stage plus the prefill, and stops at
 * the first failed write.
 */
#include "platform/ml/StageManifest.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Json.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace platform::ml {

using platform::core::unexpected;

std::string_view stageName(WhisperStage stage) {
    switch (stage) {
        case WhisperStage::melSpectrogram: return "MelSpectrogram";
        case WhisperStage::audioEncoder: return "AudioEncoder";
        case WhisperStage::textDecoder: return "TextDecoder";
        case WhisperStage::textDecoderContextPrefill: return "TextDecoderContextPrefill";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

std::vector<WhisperStage> runtimeStages() {
    return {WhisperStage::melSpectrogram, WhisperStage::audioEncoder, WhisperStage::textDecoder};
}

platform::core::Expected<WhisperStage, MLError> readStageManifest(const std::filesystem::path& stageFolder) {
    const auto file = stageFolder / stageManifestFileName;
    const auto text = platform::core::readFile(file);
    // Any failure to read the file, including a missing folder, is reported as modelNotFound
    // rather than modelInvalid.
    if (!text) return unexpected(MLError{MLError::Kind::modelNotFound, "No model at " + stageFolder.string()});
    auto parsed = platform::core::JsonText::parse(*text);
    if (!parsed) return unexpected(MLError{MLError::Kind::modelInvalid, "Malformed stage manifest " + file.string()});
    auto& j = *parsed;
    // A missing "format" falls back to "" and fails the comparison. "stage" must be present and a
    // string before the conversion below.
    if (!j.is_object() || j.value("format", "") != stageManifestFormat || !j.contains("stage") || !j["stage"].is_string())
        return unexpected(MLError{MLError::Kind::modelInvalid, "Not a stage manifest: " + file.string()});
    const std::string name = j["stage"];
    // Lists all four stages, including the prefill that runtimeStages leaves out, so a prefill
    // folder's manifest also reads.
    for (auto s : {WhisperStage::melSpectrogram, WhisperStage::audioEncoder, WhisperStage::textDecoder,
                   WhisperStage::textDecoderContextPrefill})
        if (stageName(s) == name) return s;
    return unexpected(MLError{MLError::Kind::modelInvalid, "Unknown stage \"" + name + "\" in " + file.string()});
}

platform::core::Expected<void, MLError> writeStageManifest(const std::filesystem::path& stageFolder, WhisperStage stage) {
    std::error_code ec;
    std::filesystem::create_directories(stageFolder, ec);
    // An existing folder is not an error; only a real failure sets ec.
    if (ec) return unexpected(MLError{MLError::Kind::invalidArgument, "Cannot create " + stageFolder.string()});
    const nlohmann::json j = {{"format", stageManifestFormat}, {"version", 1}, {"stage", stageName(stage)}};
    const auto target = stageFolder / stageManifestFileName;
    // Written aside and renamed into place: a link planted at its name is replaced, never followed.
    auto written = platform::core::writeFileAtomically(target, j.dump(2) + "\n", 0644);
    if (!written) return unexpected(MLError{MLError::Kind::invalidArgument, "Cannot write " + target.string()});
    return {};
}

platform::core::Expected<void, MLError> writeStageFolders(const std::filesystem::path& modelFolder) {
    auto stages = runtimeStages();
    // The prefill is appended here because runtimeStages omits it. Each folder is the stage name
    // plus ".mlmodelc", e.g. "TextDecoderContextPrefill.mlmodelc".
    stages.push_back(WhisperStage::textDecoderContextPrefill);
    for (auto stage : stages) {
        auto written = writeStageManifest(modelFolder / (std::string(stageName(stage)) + ".mlmodelc"), stage);
        // Returns that write's error; folders already written before it are left in place.
        if (!written) return written;
    }
    return {};
}

}  // namespace platform::ml
