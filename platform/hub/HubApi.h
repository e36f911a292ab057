#pragma once
// The model-hub client: lists a repository's files by glob, downloads a snapshot of the
// matching files under a base folder with progress and cancellation, and says where a
// repository lives locally. Repositories are kept at <download base>/models/<owner>/<name>;
// the default base is <Documents>/huggingface.
//
// A file is written to a hidden temporary name beside its target, resumed there with an HTTP
// Range request after an interruption, checked against the listing's size (and SHA-256 when
// the listing gives one) and renamed into place only then. While a snapshot of a repository
// runs, its folder carries the mark ".incomplete" until every matching file is whole; the
// folders of the presented Whisper model repository are assembled in that hidden folder and
// renamed into place only when complete. An interrupted download never leaves something
// that looks present, and a file that no longer matches the listing is fetched again.
//
// A transfer that moves less than the low-speed limit's rate over its window (1 KiB/s over
// 30 s) fails as stalled, and what arrived is kept for the next attempt. A file the listing
// gives no size for may hold at most maxUnlistedFileBytes.
//
// No download leaves its file system with less than freeSpaceMargin free. Before anything
// is written, the bytes still to come (what the listing gives, less what partial files
// already hold) and the margin must fit in the free space of the download base, else the
// snapshot fails with insufficientSpace. While a file arrives the free space is asked again
// as its bytes come (other programs write to the disk too): a transfer that reaches the
// margin is stopped, its partial file removed, and the snapshot fails with
// insufficientSpace.
//
// Listed paths of the client's own kind (a component beginning with ".") that the globs
// select are refused as unsafe; partial files and locks are never opened through a link.
//
// In offline mode nothing is requested: listings come from the files on disk and a
// snapshot only gives the repository's folder. The access token travels only in the Authorization header (libcurl keeps
// it from other hosts on redirects) and never appears in a log line or an error text.
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"
#include "platform/core/Http.h"
#include "platform/hub/HubError.h"
#include "platform/hub/HubProgress.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::hub {

struct HubFile {
    std::string path;                  // relative to the repository
    std::optional<std::uint64_t> size;  // when the hub said it
    std::optional<std::string> sha256;  // the LFS digest, when the hub listed one
};

class HubApi {
public:
    // A file system's free bytes (for an unprivileged writer) and its whole size.
    struct DiskSpace {
        std::uint64_t free = 0;
        std::uint64_t size = 0;
    };
    // What a download leaves free on a file system of that size: 1 GiB, or 5 % of a file
    // system smaller than 20 GiB.
    static std::uint64_t freeSpaceMargin(std::uint64_t fileSystemSize);

    struct Options {
        std::optional<std::filesystem::path> downloadBase;  // absent: defaultDownloadBase()
        std::optional<std::string> token;                   // a hub access token
        std::string endpoint = defaultEndpoint();
        // Transfers keep running only while the process does; the flag is accepted and ignored.
        bool useBackgroundSession = false;
        // Listings and snapshots from what is on disk, with no request.
        bool offline = false;
        platform::core::HttpSession::LowSpeedLimit lowSpeedLimit{1024, std::chrono::seconds(30)};
        // The largest file the presented repository fetches, large-v2's weights (float32), is
        // about 6.2 GB; the application's own catalogue tops out at medium's, about 3.1 GB.
        std::uint64_t maxUnlistedFileBytes = 8ull << 30;
        // The file system that holds a folder; none when unknown. Unset: what statvfs says.
        std::function<std::optional<DiskSpace>(const std::filesystem::path&)> diskSpace;
    };

    // The mark of a repository folder while a snapshot into it has not finished.
    static constexpr const char* incompleteMarkName = ".incomplete";

    // The hub's address: the user default "modelHubEndpoint" when set, else the public hub.
    static std::string defaultEndpoint();
    static constexpr const char* publicEndpoint = "https://huggingface.co";
    static constexpr const char* endpointDefaultsKey = "modelHubEndpoint";
    static std::filesystem::path defaultDownloadBase();

    HubApi();
    explicit HubApi(Options options);

    const std::filesystem::path& downloadBase() const { return downloadBase_; }
    const std::string& endpoint() const { return options_.endpoint; }
    bool isOffline() const { return options_.offline; }

    // Where the repository is (or would be) kept under the download base. No network.
    std::filesystem::path localRepoLocation(const std::string& repo) const;

    // The paths of the repository's files that match any of the globs (fnmatch, "*" also
    // matching "/"). Fails on a network or hub error, and when any listed path is unsafe.
    platform::core::Expected<std::vector<std::string>, HubError> getFilenames(
        const std::string& repo, const std::vector<std::string>& globs, const std::string& revision = "main",
        const platform::core::CancellationToken& cancel = platform::core::CancellationToken::none()) const;

    // Downloads the matching files that are not already present and whole, and returns the
    // repository's local folder. The handler is called as bytes arrive.
    platform::core::Expected<std::filesystem::path, HubError> snapshot(
        const std::string& repo, const std::vector<std::string>& globs, const std::string& revision = "main",
        const HubProgressHandler& progress = {},
        const platform::core::CancellationToken& cancel = platform::core::CancellationToken::none()) const;

    // Requests sent so far (tests use it to see whether the network was asked).
    std::uint64_t requestCount() const;

private:
    platform::core::Expected<std::vector<HubFile>, HubError> listRepository(
        const std::string& repo, const std::string& revision, const platform::core::CancellationToken& cancel) const;
    static std::vector<HubFile> listPresented(const std::vector<std::string>& globs);
    std::vector<std::string> listOnDisk(const std::string& repo, const std::vector<std::string>& globs) const;
    struct SnapshotJob;
    platform::core::Expected<std::vector<SnapshotJob>, HubError> planPresented(
        const std::vector<HubFile>& listed, const std::vector<std::string>& globs, const std::string& revision,
        HubProgress& state, const platform::core::CancellationToken& cancel) const;
    std::vector<SnapshotJob> planRepository(const std::string& repo, const std::vector<HubFile>& listed,
                                            const std::vector<std::string>& globs, HubProgress& state) const;
    platform::core::Expected<void, HubError> runJob(const SnapshotJob& job, const std::string& revision,
                                                    HubProgress& state, const HubProgressHandler& progress,
                                                    const platform::core::CancellationToken& cancel) const;
    platform::core::Expected<void, HubError> downloadFile(const std::string& repo, const std::string& revision,
                                                          const HubFile& file,
                                                          const std::filesystem::path& destination,
                                                          const std::function<void(std::uint64_t)>& onBytes,
                                                          const platform::core::CancellationToken& cancel) const;
    // Fetches the request's answer into the partial file, held to the free-space margin. A
    // transfer stopped at the margin or past its cap leaves no partial file; any other that
    // fails keeps what arrived, for the next attempt to go on from. `onBytes` gets the
    // transfer's own bytes.
    platform::core::Expected<platform::core::HttpResponse, HubError> transfer(
        const platform::core::HttpRequest& request, const std::filesystem::path& partial, const std::string& what,
        const std::function<void(std::uint64_t)>& onBytes, const platform::core::CancellationToken& cancel) const;
    platform::core::HttpHeaders headers() const;
    std::optional<DiskSpace> diskSpaceOf(const std::filesystem::path& folder) const;
    platform::core::Expected<void, HubError> checkFreeSpace(const std::string& repo,
                                                            const std::vector<SnapshotJob>& jobs) const;

    Options options_;
    std::filesystem::path downloadBase_;
    std::shared_ptr<platform::core::HttpSession> session_;
};

}  // namespace platform::hub
