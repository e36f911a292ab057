#pragma once
// Where a model downloader looks and what it asks the hub for.
#include <optional>
#include <string>

namespace ostrelcore {

struct ModelDownloadConfig {
    std::optional<std::string> downloadBase;  // base folder of the hub client; absent: its default
    std::string modelRepo;                    // "owner/name"
    std::optional<std::string> modelToken;    // hub access token; absent: anonymous
    std::optional<std::string> modelFolder;   // a folder that already holds the model
    bool useBackgroundSession = false;
    std::string endpoint;
    std::string revision;

    bool operator==(const ModelDownloadConfig&) const = default;
};

}  // namespace ostrelcore
