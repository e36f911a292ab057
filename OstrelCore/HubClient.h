#pragma once
// What the model downloader asks of a model-hub client. The foundation module knows no hub:
// the recognizer supplies a client over its own (see the default factory there), tests a
// fake one. A client is made for one operation from the options below.
#include "OstrelCore/ModelError.h"

#include "platform/core/Expected.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrelcore {

// Progress of a transfer: units (bytes when the sizes are known) done out of the whole.
struct TransferProgress {
    std::uint64_t completedUnitCount = 0;
    std::uint64_t totalUnitCount = 0;
    double fractionCompleted = 0.0;
};
using TransferProgressHandler = std::function<void(const TransferProgress&)>;

class HubClient {
public:
    struct Options {
        std::optional<std::filesystem::path> downloadBase;  // absent: the client's default
        std::optional<std::string> token;
        std::string endpoint;
        bool useBackgroundSession = false;
        // On: listings and snapshots answer from what is on disk, with no request.
        std::optional<bool> useOfflineMode;
    };

    virtual ~HubClient() = default;
    // The repository's paths at the revision that match any of the globs.
    virtual platform::core::Expected<std::vector<std::string>, ModelError> getFilenames(
        const std::string& repo, const std::vector<std::string>& globs, const std::string& revision) = 0;
    // Downloads the matching files that are not whole on disk yet and gives the local
    // repository folder.
    virtual platform::core::Expected<std::filesystem::path, ModelError> snapshot(
        const std::string& repo, const std::vector<std::string>& globs, const std::string& revision,
        const TransferProgressHandler& progress) = 0;
    // Where the repository is kept under the base folder.
    virtual std::filesystem::path localRepoLocation(const std::string& repo) const = 0;
};

using HubClientFactory = std::function<std::shared_ptr<HubClient>(const HubClient::Options&)>;

}  // namespace ostrelcore
