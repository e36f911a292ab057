#include "platform/hub/HubApi.h"

#include "platform/core/Defaults.h"
#include "platform/core/Json.h"
#include "platform/core/Paths.h"
#include "platform/core/Uuid.h"
#include "platform/hub/RepoPath.h"
#include "platform/hub/WhisperModelRepository.h"

#include <algorithm>
#include <map>
#include <set>

namespace platform::hub {

namespace fs = std::filesystem;
using platform::core::CancellationToken;
using platform::core::Expected;
using platform::core::HttpError;
using platform::core::HttpHeaders;
using platform::core::HttpRequest;
using platform::core::Json;
using platform::core::unexpected;

namespace {

HubError error(HubError::Kind kind, std::string message) { return HubError{kind, std::move(message)}; }

HubError fromHttp(const HttpError& e, const std::string& what) {
    if (e.kind == HttpError::Kind::cancelled) return error(HubError::Kind::cancelled, "The download of " + what + " was cancelled");
    HubError out = error(HubError::Kind::network, "Could not fetch " + what + " from the hub: " + e.message);
    out.httpKind = e.kind;
    return out;
}

HubError fromStatus(int status, const std::string& what) {
    HubError out;
    out.status = status;
    if (status == 401 || status == 403) {
        out.kind = HubError::Kind::unauthorized;
        out.message = "The hub refused access to " + what + " (HTTP " + std::to_string(status) + ")";
    } else if (status == 404) {
        out.kind = HubError::Kind::notFound;
        out.message = "The hub has no " + what + " (HTTP 404)";
    } else {
        out.kind = HubError::Kind::httpStatus;
        out.message = "The hub answered HTTP " + std::to_string(status) + " for " + what;
    }
    return out;
}

bool isPresented(const std::string& repo) { return repo == WhisperModelRepository::name; }

bool matchesAny(const std::string& path, const std::vector<std::string>& globs) {
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& g) { return RepoPath::matchesGlob(path, g); });
}

Expected<void, HubError> ensureFolder(const fs::path& folder) {
    auto made = platform::core::Paths::ensureDirectory(folder);
    if (!made) return unexpected(error(HubError::Kind::file, "Cannot create " + folder.string() + ": " + made.error().message));
    return {};
}

// Removes a folder tree, ignoring errors (used on the way out of a failure).
void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

std::string HubApi::defaultEndpoint() {
    auto configured = platform::core::Defaults::standard().string(endpointDefaultsKey);
    if (configured && !configured->empty()) return *configured;
    return publicEndpoint;
}

fs::path HubApi::defaultDownloadBase() { return platform::core::Paths::documents() / "huggingface"; }

HubApi::HubApi() : HubApi(Options{}) {}

HubApi::HubApi(Options options)
    : options_(std::move(options)),
      downloadBase_(options_.downloadBase.value_or(defaultDownloadBase())),
      session_(std::make_shared<platform::core::HttpSession>(platform::core::HttpSession::Options{
          std::chrono::milliseconds(30000), std::chrono::milliseconds(6 * 3600 * 1000),
          std::string("Zeduv/") + ZEDUV_VERSION})) {
    while (options_.endpoint.size() > 1 && options_.endpoint.back() == '/') options_.endpoint.pop_back();
}

fs::path HubApi::localRepoLocation(const std::string& repo) const { return downloadBase_ / "models" / repo; }

std::uint64_t HubApi::requestCount() const { return session_->requestCount(); }

HttpHeaders HubApi::headers() const {
    HttpHeaders h;
    if (options_.token && !options_.token->empty()) h.set("Authorization", "Bearer " + *options_.token);
    return h;
}

Expected<std::vector<HubFile>, HubError> HubApi::listRepository(const std::string& repo, const std::string& revision,
                                                                const CancellationToken& cancel) const {
    if (!RepoPath::isValidRepositoryId(repo)) {
        return unexpected(error(HubError::Kind::invalidRepository, "Not a repository identifier: " + repo));
    }
    if (!RepoPath::isValidRevision(revision)) {
        return unexpected(error(HubError::Kind::invalidRepository, "Not a revision: " + revision));
    }
    auto url = options_.endpoint + "/api/models/" + repo + "/revision/" + RepoPath::percentEncode(revision, false) +
               "?blobs=true";
    auto response = session_->get(url, headers(), cancel);
    const std::string what = "the file list of " + repo;
    if (!response) return unexpected(fromHttp(response.error(), what));
    if (response->status < 200 || response->status >= 300) return unexpected(fromStatus(response->status, what));
    auto json = platform::core::JsonText::parse(response->body);
    if (!json || !json->is_object() || !json->contains("siblings") || !(*json)["siblings"].is_array()) {
        return unexpected(error(HubError::Kind::invalidResponse, "The hub sent an unreadable file list for " + repo));
    }
    std::vector<HubFile> files;
    for (const auto& sibling : (*json)["siblings"]) {
        if (!sibling.is_object() || !sibling.contains("rfilename") || !sibling["rfilename"].is_string()) {
            return unexpected(error(HubError::Kind::invalidResponse, "The hub sent an unreadable file list for " + repo));
        }
        HubFile file{sibling["rfilename"].get<std::string>(), std::nullopt};
        // A path that could leave the repository's folder fails the listing as a whole.
        if (!RepoPath::isSafeRelativePath(file.path)) {
            return unexpected(error(HubError::Kind::unsafePath, "The hub listed an unsafe path in " + repo + ": \"" +
                                                                    file.path + "\""));
        }
        const Json* size = nullptr;
        if (sibling.contains("lfs") && sibling["lfs"].is_object() && sibling["lfs"].contains("size")) {
            size = &sibling["lfs"]["size"];
        } else if (sibling.contains("size")) {
            size = &sibling["size"];
        }
        if (size && size->is_number_unsigned()) file.size = size->get<std::uint64_t>();
        files.push_back(std::move(file));
    }
    return files;
}

std::vector<HubFile> HubApi::listPresented(const std::vector<std::string>& globs) {
    std::vector<HubFile> files;
    for (const auto& path : WhisperModelRepository::listing()) {
        if (matchesAny(path, globs)) files.push_back(HubFile{path, std::nullopt});
    }
    return files;
}

Expected<std::vector<std::string>, HubError> HubApi::getFilenames(const std::string& repo,
                                                                  const std::vector<std::string>& globs,
                                                                  const std::string& revision,
                                                                  const CancellationToken& cancel) const {
    auto files = isPresented(repo) ? Expected<std::vector<HubFile>, HubError>(listPresented(globs))
                                   : listRepository(repo, revision, cancel);
    if (!files) return unexpected(files.error());
    std::vector<std::string> paths;
    for (const auto& f : *files) {
        if (matchesAny(f.path, globs)) paths.push_back(f.path);
    }
    return paths;
}

Expected<void, HubError> HubApi::downloadFile(const std::string& repo, const std::string& revision,
                                              const std::string& path, const fs::path& destination,
                                              const std::function<void(std::uint64_t)>& onBytes,
                                              const CancellationToken& cancel) const {
    if (cancel.isCancelled()) return unexpected(error(HubError::Kind::cancelled, "The download of " + repo + " was cancelled"));
    auto folder = ensureFolder(destination.parent_path());
    if (!folder) return folder;
    HttpRequest request;
    request.url = options_.endpoint + "/" + repo + "/resolve/" + RepoPath::percentEncode(revision, false) + "/" +
                  RepoPath::percentEncode(path, true);
    request.headers = headers();
    const fs::path partial = destination.parent_path() /
                             ("." + destination.filename().string() + "." + platform::core::Uuid::make() + ".incomplete");
    auto response = session_->download(
        request, partial, [&](std::uint64_t received, std::optional<std::uint64_t>) { if (onBytes) onBytes(received); },
        cancel);
    const std::string what = repo + "/" + path;
    if (!response) {
        removeQuietly(partial);
        return unexpected(fromHttp(response.error(), what));
    }
    if (response->status < 200 || response->status >= 300) {
        removeQuietly(partial);
        return unexpected(fromStatus(response->status, what));
    }
    std::error_code ec;
    fs::rename(partial, destination, ec);
    if (ec) {
        removeQuietly(partial);
        return unexpected(error(HubError::Kind::file, "Cannot write " + destination.string() + ": " + ec.message()));
    }
    return {};
}

// One unit of a snapshot: files of one source repository, either written straight to their
// targets or, for a whole presented folder, assembled aside and moved into `folder`.
struct HubApi::SnapshotJob {
    std::string sourceRepo;
    std::vector<std::string> sourcePaths;  // paths in the source repository
    std::vector<fs::path> targets;         // where each lands when there is no folder
    std::optional<fs::path> folder;
};

Expected<std::vector<HubApi::SnapshotJob>, HubError> HubApi::planPresented(const std::vector<HubFile>& listed,
                                                                           const std::vector<std::string>& globs,
                                                                           const std::string& revision, HubProgress& state,
                                                                           const CancellationToken& cancel) const {
    const fs::path repoFolder = localRepoLocation(std::string(WhisperModelRepository::name));
    std::map<std::string, std::set<std::string>> byFolder;
    for (const auto& f : listed) {
        if (matchesAny(f.path, globs)) byFolder[RepoPath::firstComponent(f.path)].insert(f.path.substr(f.path.find('/') + 1));
    }
    std::vector<SnapshotJob> jobs;
    for (const auto& [folder, names] : byFolder) {
        auto source = WhisperModelRepository::sourceRepository(folder);
        const fs::path target = repoFolder / folder;
        if (!source || WhisperModelRepository::isComplete(target)) continue;
        const auto& checkpoint = WhisperModelRepository::checkpointFiles();
        const bool whole =
            std::all_of(checkpoint.begin(), checkpoint.end(), [&](const std::string& n) { return names.count(n) > 0; });
        SnapshotJob job{*source, {}, {}, whole ? std::optional<fs::path>(target) : std::nullopt};
        for (const auto& name : checkpoint) {
            std::error_code ec;
            if (!names.count(name) || (!whole && fs::is_regular_file(target / name, ec))) continue;
            job.sourcePaths.push_back(name);
            job.targets.push_back(target / name);
        }
        // Sizes for the progress total, and a check that the source has every file.
        auto sourceFiles = listRepository(job.sourceRepo, revision, cancel);
        if (!sourceFiles) return unexpected(sourceFiles.error());
        for (const auto& p : job.sourcePaths) {
            auto it = std::find_if(sourceFiles->begin(), sourceFiles->end(), [&](const HubFile& f) { return f.path == p; });
            if (it == sourceFiles->end()) return unexpected(error(HubError::Kind::notFound, "The hub has no " + job.sourceRepo + "/" + p));
            if (it->size) state.totalBytes += *it->size;
        }
        state.totalFiles += job.sourcePaths.size();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

std::vector<HubApi::SnapshotJob> HubApi::planRepository(const std::string& repo, const std::vector<HubFile>& listed,
                                                        const std::vector<std::string>& globs, HubProgress& state) const {
    const fs::path repoFolder = localRepoLocation(repo);
    SnapshotJob job{repo, {}, {}, std::nullopt};
    for (const auto& f : listed) {
        std::error_code ec;
        if (!matchesAny(f.path, globs) || fs::is_regular_file(repoFolder / f.path, ec)) continue;
        job.sourcePaths.push_back(f.path);
        job.targets.push_back(repoFolder / f.path);
        if (f.size) state.totalBytes += *f.size;
    }
    state.totalFiles += job.sourcePaths.size();
    return {job};
}

Expected<void, HubError> HubApi::runJob(const SnapshotJob& job, const std::string& revision, HubProgress& state,
                                        const HubProgressHandler& progress, const CancellationToken& cancel) const {
    auto report = [&] {
        if (progress) progress(state);
    };
    // A whole folder is assembled in a hidden staging folder beside it and renamed into place
    // only when complete; a failure or cancellation removes the staging folder.
    fs::path staging;
    auto discard = [&] {
        if (staging.empty()) return;
        removeQuietly(staging);
        std::error_code ignored;
        fs::remove(staging.parent_path(), ignored);  // only when empty
    };
    if (job.folder) {
        staging = job.folder->parent_path() / ".incomplete" /
                  (job.folder->filename().string() + "-" + platform::core::Uuid::make());
        auto made = ensureFolder(staging);
        if (!made) return made;
    }
    for (std::size_t i = 0; i < job.sourcePaths.size(); ++i) {
        const fs::path destination = job.folder ? staging / job.sourcePaths[i] : job.targets[i];
        const std::uint64_t before = state.completedBytes;
        auto fetched = downloadFile(job.sourceRepo, revision, job.sourcePaths[i], destination,
                                    [&](std::uint64_t received) {
                                        state.completedBytes = before + received;
                                        report();
                                    },
                                    cancel);
        if (!fetched) {
            discard();
            return fetched;
        }
        ++state.completedFiles;
        report();
    }
    if (!job.folder) return {};
    auto written = WhisperModelRepository::writeStageManifests(staging);
    if (!written || cancel.isCancelled()) {
        discard();
        if (!written) return written;
        return unexpected(error(HubError::Kind::cancelled, "The download of " + job.sourceRepo + " was cancelled"));
    }
    if (!WhisperModelRepository::isComplete(*job.folder)) {  // else another download finished first
        removeQuietly(*job.folder);                          // an incomplete folder of an older layout
        std::error_code ec;
        fs::rename(staging, *job.folder, ec);
        if (ec) {
            discard();
            return unexpected(error(HubError::Kind::file, "Cannot move the model into " + job.folder->string() + ": " + ec.message()));
        }
    }
    discard();
    return {};
}

Expected<fs::path, HubError> HubApi::snapshot(const std::string& repo, const std::vector<std::string>& globs,
                                              const std::string& revision, const HubProgressHandler& progress,
                                              const CancellationToken& cancel) const {
    if (!RepoPath::isValidRepositoryId(repo)) {
        return unexpected(error(HubError::Kind::invalidRepository, "Not a repository identifier: " + repo));
    }
    HubProgress state;
    Expected<std::vector<SnapshotJob>, HubError> jobs = std::vector<SnapshotJob>{};
    if (isPresented(repo)) {
        jobs = planPresented(listPresented(globs), globs, revision, state, cancel);
    } else {
        auto listed = listRepository(repo, revision, cancel);
        if (!listed) return unexpected(listed.error());
        jobs = planRepository(repo, *listed, globs, state);
    }
    if (!jobs) return unexpected(jobs.error());
    if (progress) progress(state);
    for (const auto& job : *jobs) {
        auto done = runJob(job, revision, state, progress, cancel);
        if (!done) return unexpected(done.error());
    }
    return localRepoLocation(repo);
}

}  // namespace platform::hub
