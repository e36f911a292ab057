/*
 * Describes a presented repository whose folders each map to a source hub repository. variants is
 * the fixed folder-to-source table, and checkpointFiles and stageManifestFiles name what each
 * folder must hold. listing crosses these into every presented path. writeStageManifests fills in
 * the runtime's stage folders. isComplete requires every expected file to exist, then defers to
 * the listing record for files whose size has changed.
 */
#include "platform/hub/WhisperModelRepository.h"

#include "platform/hub/ListingRecord.h"
#include "platform/ml/StageManifest.h"

namespace platform::hub::WhisperModelRepository {

namespace fs = std::filesystem;
using platform::core::unexpected;

const std::vector<Variant>& variants() {
    // A function-local static, built on the first call and shared after that. Two folder names
    // point at the same turbo source, so one source can serve more than one folder.
    static const std::vector<Variant> table = {
        {"openai_whisper-tiny", "openai/whisper-tiny"},
        {"openai_whisper-tiny.en", "openai/whisper-tiny.en"},
        {"openai_whisper-base", "openai/whisper-base"},
        {"openai_whisper-base.en", "openai/whisper-base.en"},
        {"openai_whisper-small", "openai/whisper-small"},
        {"openai_whisper-small.en", "openai/whisper-small.en"},
        {"openai_whisper-medium", "openai/whisper-medium"},
        {"openai_whisper-medium.en", "openai/whisper-medium.en"},
        {"openai_whisper-large-v2", "openai/whisper-large-v2"},
        {"openai_whisper-large-v3", "openai/whisper-large-v3"},
        {"openai_whisper-large-v3-v20240930", "openai/whisper-large-v3-turbo"},
        // The name the application's model catalogue offers for the same turbo checkpoint.
        {"openai_whisper-large-v3_turbo", "openai/whisper-large-v3-turbo"},
        {"distil-whisper_distil-large-v3", "distil-whisper/distil-large-v3"},
    };
    return table;
}

std::optional<std::string> sourceRepository(std::string_view folder) {
    for (const auto& v : variants()) {
        // A linear search; the folder names in the table are distinct, so the first match is the
        // only one.
        if (v.folder == folder) return v.sourceRepository;
    }
    return std::nullopt;
}

const std::vector<std::string>& checkpointFiles() {
    static const std::vector<std::string> files = {
        "config.json", "generation_config.json", "tokenizer.json", "tokenizer_config.json", "model.safetensors",
    };
    return files;
}

const std::vector<std::string>& stageManifestFiles() {
    // Built once by an immediately invoked lambda from the runtime's stage list, giving one
    // "<stage>.mlmodelc/<manifest name>" path per stage in runtimeStages order.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        for (auto stage : platform::ml::runtimeStages()) {
            out.push_back(std::string(platform::ml::stageName(stage)) + ".mlmodelc/" +
                          std::string(platform::ml::stageManifestFileName));
        }
        return out;
    }();
    return files;
}

std::vector<std::string> listing() {
    std::vector<std::string> out;
    for (const auto& v : variants()) {
        // Within each variant, checkpoint paths come before manifest paths; for example,
        // "openai_whisper-base/config.json" precedes that folder's manifests.
        for (const auto& f : checkpointFiles()) out.push_back(v.folder + "/" + f);
        for (const auto& f : stageManifestFiles()) out.push_back(v.folder + "/" + f);
    }
    return out;
}

platform::core::Expected<void, HubError> writeStageManifests(const fs::path& folder) {
    auto written = platform::ml::writeStageFolders(folder);
    // Any failure is reported as a file error carrying the runtime's own message.
    if (!written) return unexpected(HubError{HubError::Kind::file, written.error().message});
    return {};
}

bool isComplete(const fs::path& folder) {
    // One error_code is shared across the checks; an error makes is_regular_file return false,
    // which already ends the check as incomplete.
    std::error_code ec;
    for (const auto& f : checkpointFiles()) {
        if (!fs::is_regular_file(folder / f, ec)) return false;
    }
    for (const auto& f : stageManifestFiles()) {
        if (!fs::is_regular_file(folder / f, ec)) return false;
    }
    // The checks above test presence only. A file cut short since download is caught only by the
    // record's size comparison, and a folder with no record passes on presence alone.
    return !ListingRecord::differsFromListing(folder);
}

}  // namespace platform::hub::WhisperModelRepository
