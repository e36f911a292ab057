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

Expected<std::vector<HubFile>, HubError> HubApi::listPresented(const std::vector<std::string>& globs,
                                                               const std::string& revision,
                                                               const CancellationToken& cancel) const {
    (void)revision;
    (void)cancel;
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
    auto files = isPresented(repo) ? listPresented(globs, revision, cancel) : listRepository(repo, revision, cancel);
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

Expected<fs::path, HubError> HubApi::snapshot(const std::string& repo, const std::vector<std::string>& globs,
                                              const std::string& revision, const HubProgressHandler& progress,
                                              const CancellationToken& cancel) const {
    if (!RepoPath::isValidRepositoryId(repo)) {
        return unexpected(error(HubError::Kind::invalidRepository, "Not a repository identifier: " + repo));
    }
    auto listed = isPresented(repo) ? listPresented(globs, revision, cancel) : listRepository(repo, revision, cancel);
    if (!listed) return unexpected(listed.error());
    const fs::path repoFolder = localRepoLocation(repo);

    // One unit of work: a plain file of a repository, or a whole presented variant folder.
    struct Job {
        std::string sourceRepo;                // where the bytes come from
        std::vector<std::string> sourcePaths;  // paths in the source repository
        std::vector<fs::path> targets;         // where each lands
        std::optional<fs::path> folder;        // a presented folder, assembled aside
    };
    std::vector<Job> jobs;
    HubProgress state;

    if (isPresented(repo)) {
        std::map<std::string, std::set<std::string>> byFolder;
        for (const auto& f : *listed) {
            if (matchesAny(f.path, globs)) byFolder[RepoPath::firstComponent(f.path)].insert(f.path.substr(f.path.find('/') + 1));
        }
        for (const auto& [folder, names] : byFolder) {
            auto source = WhisperModelRepository::sourceRepository(folder);
            if (!source) continue;
            const fs::path target = repoFolder / folder;
            if (WhisperModelRepository::isComplete(target)) continue;
            Job job{*source, {}, {}, std::nullopt};
            const bool whole = std::all_of(WhisperModelRepository::checkpointFiles().begin(),
                                           WhisperModelRepository::checkpointFiles().end(),
                                           [&](const std::string& n) { return names.count(n) > 0; });
            for (const auto& name : WhisperModelRepository::checkpointFiles()) {
                if (!names.count(name)) continue;
                std::error_code ec;
                if (!whole && fs::is_regular_file(target / name, ec)) continue;
                job.sourcePaths.push_back(name);
                job.targets.push_back(target / name);
            }
            if (whole) job.folder = target;
            jobs.push_back(std::move(job));
        }
        // Sizes for the progress total: one listing of each source repository.
        for (auto& job : jobs) {
            auto sourceFiles = listRepository(job.sourceRepo, revision, cancel);
            if (!sourceFiles) return unexpected(sourceFiles.error());
            for (const auto& p : job.sourcePaths) {
                auto it = std::find_if(sourceFiles->begin(), sourceFiles->end(), [&](const HubFile& f) { return f.path == p; });
                if (it == sourceFiles->end()) {
                    return unexpected(error(HubError::Kind::notFound, "The hub has no " + job.sourceRepo + "/" + p));
                }
                if (it->size) state.totalBytes += *it->size;
            }
            state.totalFiles += job.sourcePaths.size();
        }
    } else {
        Job job{repo, {}, {}, std::nullopt};
        for (const auto& f : *listed) {
            if (!matchesAny(f.path, globs)) continue;
            const fs::path target = repoFolder / f.path;
            std::error_code ec;
            if (fs::is_regular_file(target, ec)) continue;
            job.sourcePaths.push_back(f.path);
            job.targets.push_back(target);
            if (f.size) state.totalBytes += *f.size;
        }
        state.totalFiles = job.sourcePaths.size();
        jobs.push_back(std::move(job));
    }

    auto report = [&] {
        if (progress) progress(state);
    };
    report();
    for (auto& job : jobs) {
        // A presented folder is assembled in a hidden staging folder and renamed into place
        // only when whole; a failure or cancellation removes the staging folder.
        fs::path staging;
        auto discard = [&] {
            removeQuietly(staging);
            std::error_code ignored;
            fs::remove(repoFolder / ".incomplete", ignored);  // only when empty
        };
        if (job.folder) {
            staging = repoFolder / ".incomplete" / (job.folder->filename().string() + "-" + platform::core::Uuid::make());
            auto made = ensureFolder(staging);
            if (!made) return unexpected(made.error());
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
                if (job.folder) discard();
                return unexpected(fetched.error());
            }
            ++state.completedFiles;
            report();
        }
        if (job.folder) {
            auto written = WhisperModelRepository::writeStageManifests(staging);
            if (!written) {
                discard();
                return unexpected(written.error());
            }
            if (cancel.isCancelled()) {
                discard();
                return unexpected(error(HubError::Kind::cancelled, "The download of " + repo + " was cancelled"));
            }
            std::error_code ec;
            if (WhisperModelRepository::isComplete(*job.folder)) {
                removeQuietly(staging);  // another download finished first
            } else {
                removeQuietly(*job.folder);  // an incomplete folder from an older layout
                fs::rename(staging, *job.folder, ec);
                if (ec) {
                    discard();
                    return unexpected(error(HubError::Kind::file, "Cannot move the model into " + job.folder->string() +
                                                                      ": " + ec.message()));
                }
            }
            discard();  // the staging folder is gone by now; this removes its empty parent
        }
    }
    return repoFolder;
}

}  // namespace platform::hub
