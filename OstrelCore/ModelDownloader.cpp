/*
 * Finds model files on disk or fetches them through a hub client that the injected factory builds
 * afresh on each call from the config plus per-call options. resolveModel tries an explicit model
 * folder, then an offline look at the cache, and downloads only when allowed. resolveRepo checks
 * that each pattern's literal folder prefix is present before asking for one snapshot. A folder
 * counts as present only when it has entries and no incomplete-download mark sits on it or on any
 * folder between it and the repository root. Failures are returned as ModelError values.
 */
#include "OstrelCore/ModelDownloader.h"

#include "OstrelCore/Logging.h"
#include "OstrelCore/ModelUtilities.h"

namespace ostrelcore {

namespace fs = std::filesystem;
using platform::core::unexpected;

namespace {

// Every line from this file carries this prefix and goes through the shared level filter.
constexpr std::string_view prefix = "[ModelDownloader] ";

void debug(const std::string& text) { Logging::debug(std::string(prefix) + text); }
void info(const std::string& text) { Logging::info(std::string(prefix) + text); }

ModelError unavailable(std::string message) { return toModelError(ModelDownloaderError::modelUnavailable(std::move(message))); }

ModelError notPlain(const std::string& what) {
    return toModelError(OstrelCoreError::invalidConfiguration("Not a plain model name: \"" + what + "\""));
}

// A missing or unreadable folder counts as empty and so is never present.
bool hasEntries(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec && it != fs::directory_iterator();
}

// symlink_status lets a mark that is a dangling link still count; an error reading it counts as
// unmarked.
bool isMarked(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder / ModelDownloader::incompleteMarkName, ec));
}

}  // namespace

ModelDownloader::ModelDownloader(ModelDownloadConfig config, HubClientFactory hubClientFactory)
    : config_(std::move(config)), hubClientFactory_(std::move(hubClientFactory)) {}

ModelDownloader::ModelDownloader(std::string endpoint, std::string repoName, std::optional<std::string> modelToken,
                                 std::string revision, bool useBackgroundSession, HubClientFactory hubClientFactory)
    : ModelDownloader(ModelDownloadConfig{std::nullopt, std::move(repoName), std::move(modelToken), std::nullopt,
                                          useBackgroundSession, std::move(endpoint), std::move(revision)},
                      std::move(hubClientFactory)) {}

std::optional<fs::path> ModelDownloader::resolvedBase(const std::optional<fs::path>& downloadBase) const {
    // A per-call base wins over the configured one; with neither, the client chooses its own.
    if (downloadBase) return downloadBase;
    if (config_.downloadBase) return fs::path(*config_.downloadBase);
    return std::nullopt;
}

ModelResult<std::shared_ptr<HubClient>> ModelDownloader::makeClient(const std::optional<fs::path>& downloadBase,
                                                                    std::optional<bool> useOfflineMode) const {
    HubClient::Options options{resolvedBase(downloadBase), config_.modelToken, config_.endpoint,
                               config_.useBackgroundSession, useOfflineMode};
    // A missing factory and a factory that returns null both end in invalidConfiguration.
    std::shared_ptr<HubClient> client = hubClientFactory_ ? hubClientFactory_(options) : nullptr;
    if (!client) return unexpected(toModelError(OstrelCoreError::invalidConfiguration("No model hub client available")));
    return client;
}

ModelResult<fs::path> ModelDownloader::downloadModel(const ModelInfo& modelInfo, const std::optional<fs::path>& downloadBase,
                                                     std::optional<bool> useOfflineMode) const {
    // A model whose names fail the plain check is refused before any client is built.
    if (!modelInfo.hasPlainNames()) return unexpected(notPlain(modelInfo.description()));
    const std::string pattern = modelInfo.downloadPattern();
    auto client = makeClient(downloadBase, useOfflineMode);
    if (!client) return unexpected(client.error());
    const bool offline = useOfflineMode.value_or(false);
    // In offline mode the names on disk are listed first, so an empty listing fails with
    // modelUnavailable before any snapshot is taken.
    if (offline) {
        debug("Searching for models matching \"" + pattern + "\" in " + config_.modelRepo);
        auto names = (*client)->getFilenames(config_.modelRepo, {pattern}, config_.revision);
        if (!names) return unexpected(names.error());
        if (names->empty()) {
            return unexpected(unavailable("No models found matching \"" + pattern + "\" in " + config_.modelRepo));
        }
    }
    debug("Downloading model " + pattern + " with offline mode: " + (offline ? "true" : "false"));
    // Progress is dropped here; only resolveRepo forwards a handler.
    return (*client)->snapshot(config_.modelRepo, {pattern}, config_.revision, [](const TransferProgress&) {});
}

fs::path ModelDownloader::localRepoLocation(const std::optional<fs::path>& downloadBase) const {
    auto client = makeClient(downloadBase, std::nullopt);
    // Without a client the path is joined by hand as base/models/repo, or the relative
    // "models/<repo>" when no base is known.
    if (!client) return resolvedBase(downloadBase).value_or(fs::path()) / "models" / config_.modelRepo;
    return (*client)->localRepoLocation(config_.modelRepo);
}

ModelResult<fs::path> ModelDownloader::resolveModel(const std::string& modelName, const ModelInfo& modelInfo,
                                                    const std::optional<fs::path>& modelFolder,
                                                    const std::optional<fs::path>& downloadBase, bool download,
                                                    const std::function<void(ModelState)>& modelStateCallback) const {
    // Bad names are rejected before any folder is searched.
    if (!ModelInfo::isPlainName(modelName)) return unexpected(notPlain(modelName));
    if (!modelInfo.hasPlainNames()) return unexpected(notPlain(modelInfo.description()));
    auto report = [&](ModelState state) {
        if (modelStateCallback) modelStateCallback(state);
    };
    std::optional<fs::path> folder = modelFolder;
    if (!folder && config_.modelFolder) folder = fs::path(*config_.modelFolder);
    // A miss in the explicit or configured folder falls through to the cache instead of failing.
    if (folder) {
        if (auto found = modelURLIfExists(modelInfo.modelURL(*folder), modelName)) {
            debug("Found " + modelName + " in model folder");
            return *found;
        }
    }
    // The cache is probed with offline mode forced on; any failure here falls through to the
    // download path.
    if (auto local = downloadModel(modelInfo, resolvedBase(downloadBase), true)) {
        const fs::path modelDir = modelInfo.modelURL(*local);
        // The snapshot folder can exist while a download is unfinished, so marks are checked
        // before the file is accepted.
        if (isPresentLocally(*local, modelDir)) {
            if (auto found = modelURLIfExists(modelDir, modelName)) {
                debug("Found existing " + modelName + " in cache");
                // A cache hit also reports downloaded, so callers see the same final state either
                // way.
                report(ModelState::downloaded);
                return *found;
            }
        }
    }
    // With download off nothing is reported and the caller gets modelUnavailable.
    if (!download) return unexpected(unavailable("No model found for " + modelName + " (download disabled)"));
    report(ModelState::downloading);
    // Offline mode is left unset here, unlike the cache probe above, and downloading is reported
    // before the request.
    auto downloaded = downloadModel(modelInfo, resolvedBase(downloadBase), std::nullopt);
    if (!downloaded) return unexpected(downloaded.error());
    if (auto found = modelURLIfExists(modelInfo.modelURL(*downloaded), modelName)) {
        debug("Downloaded " + modelName);
        report(ModelState::downloaded);
        return *found;
    }
    // Reached when the snapshot succeeded but the expected file is not in it, after downloading
    // was already reported.
    return unexpected(unavailable("No model found for " + modelName));
}

ModelResult<std::string> ModelDownloader::resolveModelPath(const std::string& modelName, const ModelInfo& modelInfo,
                                                           const std::optional<fs::path>& modelFolder,
                                                           const std::optional<fs::path>& downloadBase, bool download,
                                                           const std::function<void(ModelState)>& modelStateCallback) const {
    auto location = resolveModel(modelName, modelInfo, modelFolder, downloadBase, download, modelStateCallback);
    if (!location) return unexpected(location.error());
    return location->string();
}

ModelResult<fs::path> ModelDownloader::resolveRepo(const std::vector<std::string>& patterns,
                                                   const std::optional<fs::path>& downloadBase, bool download,
                                                   const TransferProgressHandler& progressCallback) const {
    // The client is asked only for the repository's location here; the repository counts as cached
    // only when every pattern's folder is present.
    const fs::path local = localRepoLocation(resolvedBase(downloadBase));
    if (patternsExistLocally(patterns, local)) {
        debug("All models found in local cache at " + local.string());
        return local;
    }
    if (!download) {
        return unexpected(
            unavailable("No local models found for repo '" + config_.modelRepo + "' and download is disabled."));
    }
    auto client = makeClient(downloadBase, std::nullopt);
    if (!client) return unexpected(client.error());
    info("Downloading " + std::to_string(patterns.size()) + " model(s) from " + config_.modelRepo + "...");
    // A null handler is replaced so the client always has one to call.
    const TransferProgressHandler handler = progressCallback ? progressCallback : [](const TransferProgress&) {};
    // All patterns go into one snapshot request.
    auto folder = (*client)->snapshot(config_.modelRepo, patterns, config_.revision, handler);
    if (!folder) return unexpected(folder.error());
    info("Download complete: " + folder->string());
    return *folder;
}

ModelResult<std::vector<std::string>> ModelDownloader::fetchFilenames(const std::vector<std::string>& matching,
                                                                      const std::optional<fs::path>& downloadBase) const {
    auto client = makeClient(downloadBase, std::nullopt);
    if (!client) return unexpected(client.error());
    return (*client)->getFilenames(config_.modelRepo, matching, config_.revision);
}

std::optional<fs::path> ModelDownloader::modelURLIfExists(const fs::path& inFolder, const std::string& named) const {
    const fs::path url = ModelUtilities::detectModelURL(inFolder, named);
    std::error_code ec;
    // An error while checking existence counts as absent.
    if (fs::exists(url, ec)) return url;
    return std::nullopt;
}

bool ModelDownloader::isPresentLocally(const fs::path& repoFolder, const fs::path& folder) {
    if (!hasEntries(folder)) return false;
    // The walk checks the root and every folder down to the target, so a mark on a parent hides
    // everything below it; e.g. folder R/a/b under R checks R, R/a and R/a/b.
    const fs::path relative = folder.lexically_relative(repoFolder);
    fs::path current = repoFolder;
    if (isMarked(current)) return false;
    for (const auto& part : relative) {
        // A folder equal to the root gives ".", and a trailing slash gives an empty last part;
        // neither adds to the path.
        if (part == "." || part.empty()) continue;
        current /= part;
        if (isMarked(current)) return false;
    }
    return true;
}

bool ModelDownloader::patternsExistLocally(const std::vector<std::string>& patterns, const fs::path& repoFolder) const {
    // An empty pattern list is never checked and counts as present, so nothing is downloaded.
    for (const auto& pattern : patterns) {
        fs::path folder = repoFolder;
        bool kept = false;
        std::size_t start = 0;
        // Allowing start to equal the size lets a last component without a slash be read; the
        // final step moves start one past the end and ends the loop.
        while (start <= pattern.size()) {
            const std::size_t slash = std::min(pattern.find('/', start), pattern.size());
            const std::string component = pattern.substr(start, slash - start);
            start = slash + 1;
            // Leading, doubled and trailing slashes give empty components, which are skipped.
            if (component.empty()) continue;
            if (component.find('*') != std::string::npos) break;
            // A ".." or absolute component would test a folder outside the repository.
            if (!ModelInfo::isPlainName(component)) return false;
            folder /= component;
            kept = true;
        }
        // A bare glob such as "*.bin" keeps no folder, so the repository is treated as not cached
        // and must be fetched.
        if (!kept || !isPresentLocally(repoFolder, folder)) return false;
    }
    return true;
}

}  // namespace ostrelcore
