/*
 * Implements the catalogue operations over a model-hub client built per call from the download
 * base, token, endpoint and session choice. The presented repository's support table is derived
 * once from the built-in fallback table, trimmed to the folders its variant list offers. Remote
 * tables are fetched by listing files that match a config name, snapshotting the first one and
 * parsing its JSON, with a built-in table returned on any failure. Device support comes from
 * matching this machine's identifier against a table; fetchAvailableModels filters that support
 * through globs, and download resolves a variant to exactly one repository folder before
 * snapshotting it.
 */
#include "Murova/ModelCatalogue.h"

#include "OstrelCore/Logging.h"
#include "OstrelCore/ProcessInfo.h"
#include "platform/core/Logging.h"
#include "platform/hub/HubApi.h"
#include "platform/hub/RepoPath.h"
#include "platform/hub/WhisperModelRepository.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace murova {

namespace fs = std::filesystem;
using ostrelcore::Logging;
using platform::core::unexpected;
using platform::hub::HubApi;

// Gives the message of whichever alternative the error holds.
std::string describe(const ModelDownloadError& error) {
    if (const auto* w = std::get_if<WhisperError>(&error)) return w->message();
    return std::get<platform::hub::HubError>(error).message;
}

// Only a hub error of kind cancelled counts; a recognizer error never does.
bool isCancellation(const ModelDownloadError& error) {
    const auto* hub = std::get_if<platform::hub::HubError>(&error);
    return hub && hub->kind == platform::hub::HubError::Kind::cancelled;
}

namespace ModelCatalogue {

namespace {

// A fresh client per call; options not set here keep the HubApi::Options defaults.
HubApi makeClient(const std::optional<fs::path>& downloadBase, const std::optional<std::string>& token,
                  const std::string& endpoint, bool background) {
    HubApi::Options options;
    options.downloadBase = downloadBase;
    options.token = token;
    options.endpoint = endpoint;
    options.useBackgroundSession = background;
    return HubApi(options);
}

// Renders names as ["a", "b"] for log lines; no items give [].
std::string listText(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
    return out + "]";
}

// Takes RepoPath::firstComponent of each path; the set drops repeats, so download can count
// distinct folders.
std::set<std::string> folderNames(const std::vector<std::string>& paths) {
    std::set<std::string> out;
    for (const auto& p : paths) out.insert(platform::hub::RepoPath::firstComponent(p));
    return out;
}

// Only an exact match with WhisperModelRepository::name counts as the presented repository.
bool isPresentedRepository(const std::string& repository) {
    return repository == platform::hub::WhisperModelRepository::name;
}

}  // namespace

// Built once on the first call through static initialization, which is thread-safe, and returned
// by reference for the life of the process.
const ModelSupportConfig& presentedModelSupportConfig() {
    static const ModelSupportConfig table = [] {
        std::vector<std::string> folders;
        // The deliverable names are the folder of each variant WhisperModelRepository lists.
        for (const auto& variant : platform::hub::WhisperModelRepository::variants()) folders.push_back(variant.folder);
        const std::set<std::string> deliverable(folders.begin(), folders.end());
        // A default the repository lacks becomes the same model without its size or build
        // suffix ("..._626MB" -> "..."), else the general default.
        auto deliverableDefault = [&](std::string name) {
            // Strips one trailing _segment per pass until a deliverable name remains; e.g.
            // "a_whisper-x_turbo_632MB" tries "a_whisper-x_turbo", then "a_whisper-x", and if
            // neither is deliverable the next cut falls before "whisper", so the general default
            // is returned. A name without "whisper" goes straight to the default, since npos is
            // not below any cut.
            while (!deliverable.count(name)) {
                const auto cut = name.rfind('_');
                if (cut == std::string::npos || cut <= name.find("whisper")) return std::string("openai_whisper-base");
                name.resize(cut);
            }
            return name;
        };
        std::vector<DeviceSupport> entries;
        for (auto entry : Constants::fallbackModelSupportConfig().deviceSupports) {
            // Each family keeps only the supported names the repository delivers, in the table's
            // order; a family whose list empties stays in the table.
            std::erase_if(entry.models.supported, [&](const std::string& name) { return !deliverable.count(name); });
            entry.models.defaultModel = deliverableDefault(entry.models.defaultModel);
            entries.push_back(std::move(entry));
        }
        const auto& fallback = Constants::fallbackModelSupportConfig();
        // includeFallback is false, so the full fallback is not merged back in; the constructor
        // still derives knownModels and disabled lists, which the lines below overwrite.
        ModelSupportConfig config(fallback.repoName, fallback.repoVersion, std::move(entries), false);
        // A machine that no family names (every Linux machine) may run whatever is offered.
        config.knownModels = folders;
        // The default support offers every deliverable folder, while its default model stays the
        // one computeDerived set.
        config.defaultSupport.models.supported = folders;
        config.defaultSupport.models.disabled.clear();
        // Each family's disabled list is rebuilt against all deliverable folders rather than the
        // union of supported lists, so a folder that no family supports is disabled for each
        // family.
        for (auto& entry : config.deviceSupports) {
            entry.models.disabled.clear();
            for (const auto& name : folders) {
                if (std::find(entry.models.supported.begin(), entry.models.supported.end(), name) == entry.models.supported.end())
                    entry.models.disabled.push_back(name);
            }
        }
        return config;
    }();
    return table;
}

const std::string& deviceIdentifier() { return ostrelcore::ProcessInfo::hwModel(); }

// matched decides only whether to log; the support itself comes from config.modelSupport.
// rfind(id, 0) == 0 holds exactly when device starts with id, the same prefix test modelSupport
// applies.
ModelSupport modelSupportForThisDevice(const ModelSupportConfig& config) {
    const auto& device = deviceIdentifier();
    bool matched = false;
    for (const auto& d : config.deviceSupports) {
        for (const auto& id : d.identifiers) matched = matched || device.rfind(id, 0) == 0;
    }
    auto support = config.modelSupport(device);
    if (!matched) {
        // The once_flag is static, so the line is written at most once per process, whatever
        // config or thread is involved.
        static std::once_flag once;
        std::call_once(once, [&] {
            platform::core::Log::event(platform::core::Emoji::info,
                                       "Model support: " + device + " matches no device family, so the default support "
                                       "applies (default " + support.defaultModel + ", " +
                                           std::to_string(support.supported.size()) + " models supported)");
        });
    }
    return support;
}

// The presented table is built on first use here, so the first call pays for deriving it.
ModelSupport recommendedModels() {
    Logging::debug("Running on " + deviceIdentifier());
    return modelSupportForThisDevice(presentedModelSupportConfig());
}

ModelSupportConfig fetchModelSupportConfig(const std::string& repository, const std::optional<fs::path>& downloadBase,
                                           const std::optional<std::string>& token, const std::string& remoteConfigName,
                                           const std::string& endpoint) {
    // A foreground session; only download lets the caller choose a background one.
    const auto hub = makeClient(downloadBase, token, endpoint, false);
    Logging::debug("Searching for config file matching \"" + remoteConfigName + "\" in " + repository);
    // The presented repository delivers fewer folders than the built-in table names.
    const auto& fallbackConfig =
        isPresentedRepository(repository) ? presentedModelSupportConfig() : Constants::fallbackModelSupportConfig();
    // Every failure is logged as an error and answered with the fallback table, so callers receive
    // a config, never an error.
    auto fail = [&](const std::string& description) {
        Logging::error("Fetch model support config failed with error: " + description);
        return fallbackConfig;
    };
    // Lists the repository files matching remoteConfigName as a pattern.
    auto files = hub.getFilenames(repository, {remoteConfigName});
    if (!files) return fail(files.error().message);
    // No match is not an error: an info line is logged and the fallback returned, without the
    // error line.
    if (files->empty()) {
        Logging::info("No config files found matching \"" + remoteConfigName + "\" in " + repository + ", using fallback");
        return fallbackConfig;
    }
    // With several matches the first listed wins, in whatever order the hub returned them.
    const std::string path = files->front();
    if (files->size() > 1) {
        Logging::info("Multiple config files found (" + std::to_string(files->size()) + "): " + listText(*files) +
                      ". Using first matching file: " + path);
    }
    // Snapshots only that one path, then reads it from the local snapshot folder.
    auto folder = hub.snapshot(repository, {path});
    if (!folder) return fail(folder.error().message);
    std::ifstream in(*folder / path, std::ios::binary);
    if (!in) return fail("Cannot read " + (*folder / path).string());
    std::ostringstream text;
    text << in.rdbuf();
    // Parsing merges the built-in fallback families in when the fallback's name contains this
    // table's name.
    auto config = ModelSupportConfig::fromJsonText(text.str());
    if (!config) return fail(config.error());
    return std::move(config).value();
}

ModelSupport recommendedRemoteModels(const std::string& repository, const std::optional<fs::path>& downloadBase,
                                     const std::optional<std::string>& token, const std::string& remoteConfigName,
                                     const std::string& endpoint) {
    return modelSupportForThisDevice(fetchModelSupportConfig(repository, downloadBase, token, remoteConfigName, endpoint));
}

std::vector<std::string> fetchAvailableModels(const std::string& repository, const std::vector<std::string>& matching,
                                              const std::optional<fs::path>& downloadBase,
                                              const std::optional<std::string>& token, const std::string& remoteConfigName,
                                              const std::string& endpoint) {
    // Applies the globs to this device's supported names, not to the repository's files; the set
    // drops names matched by several globs and sorts them.
    auto config = fetchModelSupportConfig(repository, downloadBase, token, remoteConfigName, endpoint);
    auto supported = modelSupportForThisDevice(config).supported;
    std::set<std::string> names;
    for (const auto& glob : matching) {
        for (const auto& name : supported) {
            if (platform::hub::RepoPath::matchesGlob(name, glob)) names.insert(name);
        }
    }
    // formatModelFiles then keeps only names containing a variant description and orders them by
    // variant.
    return ModelUtilities::formatModelFiles(std::vector<std::string>(names.begin(), names.end()));
}

platform::core::Expected<fs::path, ModelDownloadError> download(const std::string& variant,
                                                                const std::optional<fs::path>& downloadBase,
                                                                bool useBackgroundSession, const std::string& repository,
                                                                const std::optional<std::string>& token,
                                                                const std::string& endpoint,
                                                                const ModelDownloadProgressCallback& progressCallback,
                                                                const platform::core::CancellationToken& cancel) {
    const auto hub = makeClient(downloadBase, token, endpoint, useBackgroundSession);
    auto search = [&](const std::string& glob) -> platform::core::Expected<std::set<std::string>, ModelDownloadError> {
        Logging::debug("Searching for models matching \"" + glob + "\" in " + repository);
        // Searches branch "main" and passes the caller's cancellation token through.
        auto files = hub.getFilenames(repository, {glob}, "main", cancel);
        if (!files) {
            Logging::debug(files.error().message);
            return unexpected(ModelDownloadError(files.error()));
        }
        return folderNames(*files);
    };

    std::string glob = "*" + variant + "/*";
    auto folders = search(glob);
    if (!folders) return unexpected(folders.error());
    // Exactly one folder must match; none or several trigger one retry with a narrower pattern,
    // e.g. variant "base" matching folders "x_base" and "y_base" gives two names and so a retry.
    if (folders->size() != 1) {
        Logging::debug(std::string(folders->empty() ? "No" : "Multiple") + " models found matching \"" + glob + "\"");
        glob = "*openai*" + variant + "/*";
        folders = search(glob);
        if (!folders) return unexpected(folders.error());
        // Still not exactly one folder: a recognizer error, not a hub error, naming the last
        // pattern tried.
        if (folders->size() != 1) {
            auto error = WhisperError::modelsUnavailable(std::string(folders->empty() ? "No" : "Multiple") +
                                                         " models found matching \"" + glob + "\" in " + repository);
            Logging::debug(error.message());
            return unexpected(ModelDownloadError(error));
        }
    }
    const std::string folder = *folders->begin();
    Logging::debug("Downloading model " + folder + "...");
    // The snapshot reuses the pattern that produced the single match, so only that folder's files
    // are fetched; each progress report is logged and forwarded when a callback is set.
    auto snapshot = hub.snapshot(repository, {glob}, "main",
                                 [&](const platform::hub::HubProgress& progress) {
                                     Logging::debug(progress.description());
                                     if (progressCallback) progressCallback(progress);
                                 },
                                 cancel);
    if (!snapshot) {
        Logging::debug(snapshot.error().message);
        return unexpected(ModelDownloadError(snapshot.error()));
    }
    // The local path is the snapshot root joined with the matched folder name.
    return *snapshot / folder;
}

}  // namespace ModelCatalogue

}  // namespace murova
