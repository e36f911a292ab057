#include "platform/hub/HubApi.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Json.h"
#include "platform/core/Paths.h"
#include "platform/hub/FileDigest.h"
#include "platform/hub/ListingRecord.h"
#include "platform/hub/RepoPath.h"
#include "platform/hub/WhisperModelRepository.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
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

// A repository's file list: large repositories list thousands of files, never megabytes.
constexpr std::uint64_t maxListingBytes = 16u << 20;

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

// A listed path that would land on a name of the client's own (the listing record, a partial
// file, a lock, the mark) fails the listing, as any other unsafe path does. Hidden paths the
// globs leave out (".gitattributes" beside the weights) are never fetched and do no harm.
Expected<void, HubError> refuseHidden(const std::string& repo, const std::vector<HubFile>& files,
                                      const std::vector<std::string>& globs) {
    for (const auto& f : files) {
        if (RepoPath::isHiddenPath(f.path) && matchesAny(f.path, globs)) {
            return unexpected(error(HubError::Kind::unsafePath,
                                    "The hub listed a hidden path in " + repo + ": \"" + f.path + "\""));
        }
    }
    return {};
}

// The hidden file a download of `destination` is written to until it is whole.
fs::path partialPathOf(const fs::path& destination) {
    return destination.parent_path() / ("." + destination.filename().string() + ".incomplete");
}

// A link (or anything but a plain file) planted at a name the client writes is removed, so
// the write lands in the folder and never where the link points.
void removeUnlessPlainFile(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (!ec && fs::exists(status) && !fs::is_regular_file(status)) fs::remove(path, ec);
}

std::optional<HubApi::DiskSpace> statvfsDiskSpace(const fs::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    return HubApi::DiskSpace{std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize),
                             std::uint64_t(info.f_blocks) * std::uint64_t(info.f_frsize)};
}

// "3.2 GB": sizes in a message, in decimal units.
std::string sizeText(std::uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000000ull) {
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    }
    return text;
}

// A transfer stopped at the margin of free space (see MarginWatch).
HubError diskNearlyFull(const std::string& what, const fs::path& folder, std::uint64_t available, std::uint64_t margin) {
    HubError out = error(HubError::Kind::insufficientSpace,
                         "Not enough free space to download " + what + ": the disk of " + folder.string() +
                             " is nearly full (" + sizeText(available) + " free, " + sizeText(margin) +
                             " must stay free)");
    out.neededBytes = margin;
    out.availableBytes = available;
    return out;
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

// The size of a plain file at that name; 0 for none (a link counts as none).
std::uint64_t sizeOrZero(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return 0;
    auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// An exclusive hold on a partial file, so two downloads of one file never write into it
// at once (another process, or another snapshot of this one). The lock file is removed when
// the hold ends; a waiter that then finds its file gone from the folder tries again.
class PartialLock {
public:
    explicit PartialLock(fs::path lockFile) : path_(std::move(lockFile)) {}
    ~PartialLock() {
        if (fd_ < 0) return;
        std::error_code ignored;
        fs::remove(path_, ignored);
        ::close(fd_);
    }
    PartialLock(const PartialLock&) = delete;
    PartialLock& operator=(const PartialLock&) = delete;
    // Waits for the hold; false when the file cannot be opened or the wait was cancelled.
    bool acquire(const CancellationToken& cancel) {
        while (true) {
            const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0 && errno == ELOOP && ::unlink(path_.c_str()) == 0) continue;  // a planted link
            if (fd < 0) return false;
            while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if ((errno != EWOULDBLOCK && errno != EINTR) ||
                    !platform::core::Dispatch::sleepFor(std::chrono::milliseconds(50), cancel)) {
                    ::close(fd);
                    return false;
                }
            }
            struct stat held {};
            struct stat named {};
            if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev) {
                fd_ = fd;
                return true;
            }
            ::close(fd);
        }
    }

private:
    fs::path path_;
    int fd_ = -1;
};

// Keeps one transfer from taking its file system's last free bytes. The free space is asked
// before the first byte and again each time another sixteenth of the margin has arrived, so
// a disk that other programs fill meanwhile is seen too; a transfer that finds less than the
// margin free is stopped through a token of its own (cancelling the caller's stops it too).
// It may write a sixteenth of the margin (and what one turn of the transfer holds) past the
// point where it was last asked: the margin shrinks by that, never the disk to nothing.
class MarginWatch {
public:
    using Ask = std::function<std::optional<HubApi::DiskSpace>()>;
    MarginWatch(Ask ask, const CancellationToken& caller) : ask_(std::move(ask)) {
        caller.onCancel([stop = stop_] { stop.cancel(); });
    }
    const CancellationToken& token() const { return stop_; }
    bool reachedMargin() const { return reached_; }
    std::uint64_t margin() const { return margin_; }
    std::uint64_t freeWhenStopped() const { return free_; }

    // Called as bytes arrive (`received` counts this transfer's); false once the margin is reached.
    bool onBytes(std::uint64_t received) {
        if (!reached_ && received >= nextCheck_) {
            check();
            nextCheck_ = received + std::max<std::uint64_t>(1, margin_ / 16);
        }
        return !reached_;
    }
    // Asks now (before the transfer, or after a failed write); false once the margin is reached.
    bool check() {
        if (reached_) return false;
        const auto space = ask_();
        if (!space) return true;  // unknown: no check
        margin_ = HubApi::freeSpaceMargin(space->size);
        if (space->free >= margin_) return true;
        reached_ = true;
        free_ = space->free;
        stop_.cancel();
        return false;
    }

private:
    Ask ask_;
    CancellationToken stop_;
    std::uint64_t nextCheck_ = 0;
    std::uint64_t margin_ = 0;
    std::uint64_t free_ = 0;
    bool reached_ = false;
};

// "bytes <first>-<last>/<total>": whether the answer starts where the partial file ends.
bool rangeStartsAt(const std::optional<std::string>& contentRange, std::uint64_t offset) {
    if (!contentRange) return false;
    const std::string expected = "bytes " + std::to_string(offset) + "-";
    return contentRange->rfind(expected, 0) == 0;
}

}  // namespace

std::string HubApi::defaultEndpoint() {
    auto configured = platform::core::Defaults::standard().string(endpointDefaultsKey);
    if (configured && !configured->empty()) return *configured;
    return publicEndpoint;
}

fs::path HubApi::defaultDownloadBase() { return platform::core::Paths::documents() / "huggingface"; }

std::uint64_t HubApi::freeSpaceMargin(std::uint64_t fileSystemSize) {
    return std::min<std::uint64_t>(1ull << 30, fileSystemSize / 20);
}

HubApi::HubApi() : HubApi(Options{}) {}

namespace {

platform::core::HttpSession::Options sessionOptions(const HubApi::Options& options) {
    platform::core::HttpSession::Options out;
    out.stallTimeout = std::chrono::milliseconds(30000);
    out.totalTimeout = std::chrono::milliseconds(6 * 3600 * 1000);
    out.userAgent = std::string("Zeduv/") + ZEDUV_VERSION;
    out.lowSpeedLimit = options.lowSpeedLimit;
    return out;
}

}  // namespace

HubApi::HubApi(Options options)
    : options_(std::move(options)),
      downloadBase_(options_.downloadBase.value_or(defaultDownloadBase())),
      session_(std::make_shared<platform::core::HttpSession>(sessionOptions(options_))) {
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
    HttpRequest request;
    request.url = std::move(url);
    request.headers = headers();
    request.maxBodyBytes = maxListingBytes;
    auto response = session_->send(request, cancel);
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
        if (sibling.contains("lfs") && sibling["lfs"].is_object() && sibling["lfs"].contains("sha256") &&
            sibling["lfs"]["sha256"].is_string()) {
            auto digest = sibling["lfs"]["sha256"].get<std::string>();
            const bool hex = digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
                                 return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                             });
            if (hex) file.sha256 = std::move(digest);
        }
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

std::vector<std::string> HubApi::listOnDisk(const std::string& repo, const std::vector<std::string>& globs) const {
    // Hidden entries (the mark, staging folders, partial files) are not part of the listing.
    std::vector<std::string> paths;
    const fs::path root = localRepoLocation(repo);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (!name.empty() && name.front() == '.') {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        auto relative = it->path().lexically_relative(root).generic_string();
        if (matchesAny(relative, globs)) paths.push_back(std::move(relative));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

Expected<std::vector<std::string>, HubError> HubApi::getFilenames(const std::string& repo,
                                                                  const std::vector<std::string>& globs,
                                                                  const std::string& revision,
                                                                  const CancellationToken& cancel) const {
    if (options_.offline) {
        if (!RepoPath::isValidRepositoryId(repo)) {
            return unexpected(error(HubError::Kind::invalidRepository, "Not a repository identifier: " + repo));
        }
        return listOnDisk(repo, globs);
    }
    auto files = isPresented(repo) ? Expected<std::vector<HubFile>, HubError>(listPresented(globs))
                                   : listRepository(repo, revision, cancel);
    if (!files) return unexpected(files.error());
    if (auto refused = refuseHidden(repo, *files, globs); !refused) return unexpected(refused.error());
    std::vector<std::string> paths;
    for (const auto& f : *files) {
        if (matchesAny(f.path, globs)) paths.push_back(f.path);
    }
    return paths;
}

Expected<void, HubError> HubApi::downloadFile(const std::string& repo, const std::string& revision,
                                              const HubFile& file, const fs::path& destination,
                                              const std::function<void(std::uint64_t)>& onBytes,
                                              const CancellationToken& cancel) const {
    const std::string what = repo + "/" + file.path;
    auto cancelled = [&] { return error(HubError::Kind::cancelled, "The download of " + repo + " was cancelled"); };
    if (cancel.isCancelled()) return unexpected(cancelled());
    auto folder = ensureFolder(destination.parent_path());
    if (!folder) return folder;
    // One hidden partial file per target: an interrupted download goes on from its end.
    const fs::path partial = partialPathOf(destination);
    PartialLock lock(destination.parent_path() / ("." + destination.filename().string() + ".lock"));
    if (!lock.acquire(cancel)) {
        if (cancel.isCancelled()) return unexpected(cancelled());
        return unexpected(error(HubError::Kind::file, "Cannot lock the download of " + destination.string()));
    }
    if (FileDigest::matches(destination, file.size, file.sha256)) return {};  // another download finished it
    removeUnlessPlainFile(partial);
    HttpRequest request;
    request.url = options_.endpoint + "/" + repo + "/resolve/" + RepoPath::percentEncode(revision, false) + "/" +
                  RepoPath::percentEncode(file.path, true);
    // No answer may hold more than the listed file (a resumed one holds less), nor one listed
    // without a size more than the cap; the partial file of an answer past its cap is removed.
    request.maxBodyBytes = file.size.value_or(options_.maxUnlistedFileBytes);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::uint64_t offset = sizeOrZero(partial);
        if (file.size && offset > *file.size) {  // longer than the file can be: start again
            removeQuietly(partial);
            offset = 0;
        }
        const bool alreadyWhole = file.size && offset == *file.size && offset > 0;
        if (!alreadyWhole) {
            request.headers = headers();
            if (offset > 0) request.headers.set("Range", "bytes=" + std::to_string(offset) + "-");
            auto response = transfer(request, partial, what, [&](std::uint64_t received) {
                if (onBytes) onBytes(offset + received);
            }, cancel);
            if (!response) return unexpected(response.error());
            if (response->status == 416 && offset > 0) {  // the partial file is not a prefix
                removeQuietly(partial);
                continue;
            }
            if (response->status < 200 || response->status >= 300) return unexpected(fromStatus(response->status, what));
            if (response->status == 206 && !rangeStartsAt(response->headers.value("Content-Range"), offset)) {
                removeQuietly(partial);
                continue;
            }
        }
        if (!FileDigest::matches(partial, file.size, file.sha256)) {
            removeQuietly(partial);
            if (alreadyWhole) continue;
            return unexpected(error(HubError::Kind::invalidResponse,
                                    "The download of " + what + " does not match the hub's listing"));
        }
        std::error_code ec;
        fs::rename(partial, destination, ec);
        if (ec) return unexpected(error(HubError::Kind::file, "Cannot write " + destination.string() + ": " + ec.message()));
        return {};
    }
    return unexpected(error(HubError::Kind::invalidResponse, "The hub could not resume the download of " + what));
}

Expected<platform::core::HttpResponse, HubError> HubApi::transfer(const HttpRequest& request, const fs::path& partial,
                                                                  const std::string& what,
                                                                  const std::function<void(std::uint64_t)>& onBytes,
                                                                  const CancellationToken& cancel) const {
    MarginWatch watch([&] { return diskSpaceOf(partial.parent_path()); }, cancel);
    // Near a full disk what arrived goes, to give the space back.
    auto nearlyFull = [&] {
        removeQuietly(partial);
        return unexpected(diskNearlyFull(what, downloadBase_, watch.freeWhenStopped(), watch.margin()));
    };
    if (!watch.onBytes(0)) return nearlyFull();
    auto response = session_->download(
        request, partial,
        [&](std::uint64_t received, std::optional<std::uint64_t>) {
            if (watch.onBytes(received) && onBytes) onBytes(received);
        },
        watch.token());
    // A write that failed may have met a disk that others filled meanwhile.
    if (!response && response.error().kind == HttpError::Kind::file) watch.check();
    if (watch.reachedMargin()) return nearlyFull();
    if (!response) {
        if (response.error().kind == HttpError::Kind::tooLarge) removeQuietly(partial);  // no file of the listing's
        return unexpected(fromHttp(response.error(), what));
    }
    return std::move(response).value();
}

// One unit of a snapshot: files of one source repository, either written straight to their
// targets or, for a whole presented folder, assembled aside and moved into `folder`.
struct HubApi::SnapshotJob {
    std::string sourceRepo;
    std::vector<HubFile> sourceFiles;  // paths in the source repository, with what the listing says
    std::vector<fs::path> targets;     // where each lands when there is no folder
    std::optional<fs::path> folder;

    // Where a whole folder is assembled.
    fs::path staging() const { return folder->parent_path() / incompleteMarkName / folder->filename(); }
    // Where the download of source file i is written.
    fs::path destination(std::size_t i) const { return folder ? staging() / sourceFiles[i].path : targets[i]; }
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
        // Sizes and digests of the source files: the progress total and the checks.
        auto sourceFiles = listRepository(*source, revision, cancel);
        if (!sourceFiles) return unexpected(sourceFiles.error());
        SnapshotJob job{*source, {}, {}, whole ? std::optional<fs::path>(target) : std::nullopt};
        for (const auto& name : checkpoint) {
            if (!names.count(name)) continue;
            auto it = std::find_if(sourceFiles->begin(), sourceFiles->end(), [&](const HubFile& f) { return f.path == name; });
            if (it == sourceFiles->end()) return unexpected(error(HubError::Kind::notFound, "The hub has no " + *source + "/" + name));
            if (!whole && FileDigest::matches(target / name, it->size, it->sha256)) continue;
            job.sourceFiles.push_back(*it);
            job.targets.push_back(target / name);
            if (it->size) state.totalBytes += *it->size;
            else state.bytesKnown = false;
        }
        state.totalFiles += job.sourceFiles.size();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

std::vector<HubApi::SnapshotJob> HubApi::planRepository(const std::string& repo, const std::vector<HubFile>& listed,
                                                        const std::vector<std::string>& globs, HubProgress& state) const {
    const fs::path repoFolder = localRepoLocation(repo);
    SnapshotJob job{repo, {}, {}, std::nullopt};
    for (const auto& f : listed) {
        // A file that differs from the listing (cut short, say) is fetched again.
        if (!matchesAny(f.path, globs) || FileDigest::matches(repoFolder / f.path, f.size, f.sha256)) continue;
        job.sourceFiles.push_back(f);
        job.targets.push_back(repoFolder / f.path);
        if (f.size) state.totalBytes += *f.size;
        else state.bytesKnown = false;
    }
    state.totalFiles += job.sourceFiles.size();
    return {job};
}

Expected<void, HubError> HubApi::runJob(const SnapshotJob& job, const std::string& revision, HubProgress& state,
                                        const HubProgressHandler& progress, const CancellationToken& cancel) const {
    auto report = [&] {
        if (progress) progress(state);
    };
    // A whole folder is assembled in a hidden staging folder beside it and renamed into place
    // only when complete. The staging folder outlives a failure or cancellation, so the next
    // snapshot goes on from the files and partial files it holds.
    fs::path staging;
    if (job.folder) {
        staging = job.staging();
        auto made = ensureFolder(staging);
        if (!made) return made;
    }
    for (std::size_t i = 0; i < job.sourceFiles.size(); ++i) {
        const HubFile& file = job.sourceFiles[i];
        const fs::path destination = job.destination(i);
        if (job.folder && !FileDigest::matches(destination, file.size, file.sha256)) {
            // A file of the folder being replaced that still matches the listing is kept.
            const fs::path old = *job.folder / file.path;
            std::error_code ec;
            if (FileDigest::matches(old, file.size, file.sha256)) fs::rename(old, destination, ec);
        }
        const std::uint64_t before = state.completedBytes;
        auto fetched = downloadFile(job.sourceRepo, revision, file, destination,
                                    [&](std::uint64_t received) {
                                        state.completedBytes = before + received;
                                        report();
                                    },
                                    cancel);
        if (!fetched) return fetched;
        if (file.size) state.completedBytes = before + *file.size;
        ++state.completedFiles;
        report();
    }
    if (!job.folder) return {};
    auto written = WhisperModelRepository::writeStageManifests(staging);
    if (!written) return written;
    auto recorded = ListingRecord::write(staging, job.sourceFiles);
    if (!recorded) return recorded;
    if (cancel.isCancelled()) return unexpected(error(HubError::Kind::cancelled, "The download of " + job.sourceRepo + " was cancelled"));
    if (!WhisperModelRepository::isComplete(*job.folder)) {  // else another download finished first
        removeQuietly(*job.folder);                          // an incomplete or outdated folder
        std::error_code ec;
        fs::rename(staging, *job.folder, ec);
        if (ec) {
            return unexpected(error(HubError::Kind::file, "Cannot move the model into " + job.folder->string() + ": " + ec.message()));
        }
    }
    removeQuietly(staging);
    std::error_code ignored;
    fs::remove(staging.parent_path(), ignored);  // the mark goes with the last staging folder
    return {};
}

std::optional<HubApi::DiskSpace> HubApi::diskSpaceOf(const fs::path& folder) const {
    return options_.diskSpace ? options_.diskSpace(folder) : statvfsDiskSpace(folder);
}

Expected<void, HubError> HubApi::checkFreeSpace(const std::string& repo, const std::vector<SnapshotJob>& jobs) const {
    std::uint64_t needed = 0;
    bool transfers = false;
    for (const auto& job : jobs) {
        for (std::size_t i = 0; i < job.sourceFiles.size(); ++i) {
            const auto& size = job.sourceFiles[i].size;
            const fs::path destination = job.destination(i);
            if (size && sizeOrZero(destination) == *size) continue;  // there already
            transfers = true;
            if (size) needed += *size - std::min(*size, sizeOrZero(partialPathOf(destination)));
        }
    }
    if (!transfers) return {};
    // The download base, or the nearest folder above it that exists yet.
    fs::path folder = localRepoLocation(repo);
    std::error_code ec;
    while (!fs::exists(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
    const auto space = diskSpaceOf(folder);
    if (!space) return {};
    const std::uint64_t margin = freeSpaceMargin(space->size);
    if (needed + margin <= space->free) return {};
    HubError out = error(HubError::Kind::insufficientSpace,
                         "Not enough free space to download " + repo + ": " + sizeText(needed) + " needed, " +
                             sizeText(space->free) + " free in " + folder.string() + ", of which " +
                             sizeText(margin) + " must stay free");
    out.neededBytes = needed + margin;
    out.availableBytes = space->free;
    return unexpected(std::move(out));
}

Expected<fs::path, HubError> HubApi::snapshot(const std::string& repo, const std::vector<std::string>& globs,
                                              const std::string& revision, const HubProgressHandler& progress,
                                              const CancellationToken& cancel) const {
    if (!RepoPath::isValidRepositoryId(repo)) {
        return unexpected(error(HubError::Kind::invalidRepository, "Not a repository identifier: " + repo));
    }
    if (options_.offline) return localRepoLocation(repo);
    HubProgress state;
    Expected<std::vector<SnapshotJob>, HubError> jobs = std::vector<SnapshotJob>{};
    const bool presented = isPresented(repo);
    if (presented) {
        jobs = planPresented(listPresented(globs), globs, revision, state, cancel);
    } else {
        auto listed = listRepository(repo, revision, cancel);
        if (!listed) return unexpected(listed.error());
        if (auto refused = refuseHidden(repo, *listed, globs); !refused) return unexpected(refused.error());
        jobs = planRepository(repo, *listed, globs, state);
    }
    if (!jobs) return unexpected(jobs.error());
    if (auto fits = checkFreeSpace(repo, *jobs); !fits) return unexpected(fits.error());
    // Files of a plain repository land in place one by one: the folder carries the mark
    // until all of them are whole. (The presented one stages whole folders under it.)
    const bool transfers = std::any_of(jobs->begin(), jobs->end(), [](const SnapshotJob& j) { return !j.sourceFiles.empty(); });
    const fs::path mark = localRepoLocation(repo) / incompleteMarkName;
    if (!presented && transfers) {
        auto made = ensureFolder(mark.parent_path());
        if (!made) return unexpected(made.error());
        auto marked = platform::core::writeFileAtomically(mark, "", 0600);
        if (!marked) return unexpected(error(HubError::Kind::file, "Cannot write " + mark.string() + ": " + marked.error().message));
    }
    if (progress) progress(state);
    for (const auto& job : *jobs) {
        auto done = runJob(job, revision, state, progress, cancel);
        if (!done) return unexpected(done.error());
    }
    if (!presented && transfers) {
        std::error_code ignored;
        fs::remove(mark, ignored);
    }
    return localRepoLocation(repo);
}

}  // namespace platform::hub
