/*
 * Adapts the platform HubApi to the foundation module's HubClient interface. The options are
 * translated once, at construction. Each call forwards to the HubApi, and failures are wrapped in
 * ModelError, with the hub's message as the error text. Snapshot progress is converted into
 * TransferProgress, counted in bytes when the byte total is known and in files otherwise.
 */
#include "Murova/HubApiClient.h"

namespace murova {

namespace fs = std::filesystem;
using ostrelcore::ModelError;
using platform::core::unexpected;
using platform::hub::HubApi;

namespace {

// An empty endpoint leaves HubApi::Options' own default in place. An unset offline flag means
// online.
HubApi::Options hubOptions(const ostrelcore::HubClient::Options& options) {
    HubApi::Options out;
    out.downloadBase = options.downloadBase;
    out.token = options.token;
    if (!options.endpoint.empty()) out.endpoint = options.endpoint;
    out.useBackgroundSession = options.useBackgroundSession;
    out.offline = options.useOfflineMode.value_or(false);
    return out;
}

// The message is copied out before the error is moved into the ModelError, because reading it
// after the move would use a moved-from object.
ModelError toModelError(platform::hub::HubError error) {
    auto text = error.message;
    return ModelError(std::move(error), std::move(text));
}

}  // namespace

HubApiClient::HubApiClient(const Options& options) : hub_(hubOptions(options)) {}

platform::core::Expected<std::vector<std::string>, ModelError> HubApiClient::getFilenames(
    const std::string& repo, const std::vector<std::string>& globs, const std::string& revision) {
    auto names = hub_.getFilenames(repo, globs, revision);
    if (!names) return unexpected(toModelError(names.error()));
    // The filename list is moved out of the result rather than copied.
    return std::move(names).value();
}

platform::core::Expected<fs::path, ModelError> HubApiClient::snapshot(const std::string& repo,
                                                                      const std::vector<std::string>& globs,
                                                                      const std::string& revision,
                                                                      const ostrelcore::TransferProgressHandler& progress) {
    // Each hub progress report is translated into one call of the caller's handler.
    auto folder = hub_.snapshot(repo, globs, revision, [&](const platform::hub::HubProgress& p) {
        // With no handler, the reports are dropped.
        if (!progress) return;
        // Bytes are used only when they are known and their total is positive. For example, a
        // report with totalBytes 0, 2 files done and 5 in total is passed on as 2 of 5.
        const bool bytes = p.bytesKnown && p.totalBytes > 0;
        progress(ostrelcore::TransferProgress{bytes ? p.completedBytes : p.completedFiles,
                                              bytes ? p.totalBytes : p.totalFiles, p.fractionCompleted()});
    });
    if (!folder) return unexpected(toModelError(folder.error()));
    return std::move(folder).value();
}

fs::path HubApiClient::localRepoLocation(const std::string& repo) const { return hub_.localRepoLocation(repo); }

// Each call of the returned factory creates a new client from the options it is given.
ostrelcore::HubClientFactory defaultHubClientFactory() {
    return [](const ostrelcore::HubClient::Options& options) { return std::make_shared<HubApiClient>(options); };
}

}  // namespace murova
