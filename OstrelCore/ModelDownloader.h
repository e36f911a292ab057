#pragma once
// Finds a model's files in a folder the caller names, in the local copy of a hub repository,
// or downloads them, and says where they are. Every operation builds its own hub client from
// the configuration, so the downloader is immutable and may be used from any thread. All
// operations but the constructors, localRepoLocation and modelURLIfExists block while they
// list or transfer.
//
// A local folder counts as present only when it has entries and carries no ".incomplete"
// mark (the hub client's sign that a download into it has not finished), and model names
// must be plain folder names, so a lookup never leaves the repository.
#include "OstrelCore/HubClient.h"
#include "OstrelCore/ModelDownloadConfig.h"
#include "OstrelCore/ModelDownloaderError.h"
#include "OstrelCore/ModelInfo.h"
#include "OstrelCore/ModelState.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrelcore {

template <typename T>
using ModelResult = platform::core::Expected<T, ModelError>;

class ModelDownloader {
public:
    // The name of the mark a hub client leaves in a folder while a download into it runs.
    static constexpr const char* incompleteMarkName = ".incomplete";

    ModelDownloader(ModelDownloadConfig config, HubClientFactory hubClientFactory);
    ModelDownloader(std::string endpoint, std::string repoName, std::optional<std::string> modelToken,
                    std::string revision, bool useBackgroundSession, HubClientFactory hubClientFactory);
    virtual ~ModelDownloader() = default;

    const ModelDownloadConfig& config() const { return config_; }

    // Downloads the model's files (or, offline, checks that the listing has them) and gives
    // the local repository folder.
    virtual ModelResult<std::filesystem::path> downloadModel(const ModelInfo& modelInfo,
                                                             const std::optional<std::filesystem::path>& downloadBase = {},
                                                             std::optional<bool> useOfflineMode = {}) const;
    virtual std::filesystem::path localRepoLocation(const std::optional<std::filesystem::path>& downloadBase = {}) const;
    // The location of the model file `modelName` of the model: from the model folder, the
    // local copy, or (when `download` is set) a download.
    virtual ModelResult<std::filesystem::path> resolveModel(
        const std::string& modelName, const ModelInfo& modelInfo,
        const std::optional<std::filesystem::path>& modelFolder = {},
        const std::optional<std::filesystem::path>& downloadBase = {}, bool download = true,
        const std::function<void(ModelState)>& modelStateCallback = {}) const;
    virtual ModelResult<std::string> resolveModelPath(const std::string& modelName, const ModelInfo& modelInfo,
                                                      const std::optional<std::filesystem::path>& modelFolder = {},
                                                      const std::optional<std::filesystem::path>& downloadBase = {},
                                                      bool download = true,
                                                      const std::function<void(ModelState)>& modelStateCallback = {}) const;
    // The local repository folder once every pattern is present there, downloading the
    // missing ones when allowed.
    virtual ModelResult<std::filesystem::path> resolveRepo(const std::vector<std::string>& patterns,
                                                           const std::optional<std::filesystem::path>& downloadBase = {},
                                                           bool download = true,
                                                           const TransferProgressHandler& progressCallback = {}) const;
    virtual ModelResult<std::vector<std::string>> fetchFilenames(
        const std::vector<std::string>& matching, const std::optional<std::filesystem::path>& downloadBase = {}) const;
    virtual std::optional<std::filesystem::path> modelURLIfExists(const std::filesystem::path& inFolder,
                                                                  const std::string& named) const;

    // Whether a local folder holds a download: it exists, lists at least one entry, and
    // neither it nor a folder above it up to the repository folder carries the mark.
    static bool isPresentLocally(const std::filesystem::path& repoFolder, const std::filesystem::path& folder);

private:
    virtual bool patternsExistLocally(const std::vector<std::string>& patterns,
                                      const std::filesystem::path& repoFolder) const;
    std::optional<std::filesystem::path> resolvedBase(const std::optional<std::filesystem::path>& downloadBase) const;
    ModelResult<std::shared_ptr<HubClient>> makeClient(const std::optional<std::filesystem::path>& downloadBase,
                                                       std::optional<bool> useOfflineMode) const;

    const ModelDownloadConfig config_;
    const HubClientFactory hubClientFactory_;
};

}  // namespace ostrelcore
