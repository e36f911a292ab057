/*
 * Checks how the model downloader finds a model folder: in a folder the caller gives, in the local
 * copy of the repository, or by fetching from a hub, and which requests it refuses. A fake hub
 * client stands in for the network. All clients share one `FakeHubState` that holds the listed
 * files, counts calls and snapshots, and records the options of every client the factory builds.
 * Tests read that state to prove whether the hub was reached and in which mode. `Fixture` joins a
 * temp folder, that shared state and a downloader whose client factory makes fakes. The repository
 * copy lives at `<temp>/models/o/r`.
 */
#include "OstrelCore/ModelDownloader.h"

#include "LogLines.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ostrelcore;
using ostrelcoretest::LogLines;
using platform::core::unexpected;
namespace fs = std::filesystem;

namespace {

// A hub client over a folder: the listing is what the test says the hub holds; a snapshot
// writes those files of it that match into the repository folder.
struct FakeHubState {
    // Root folder for clients whose options carry no `downloadBase`. `Fixture` sets it in its
    // constructor body. That is early enough because clients read it through the shared pointer
    // only when they are called.
    fs::path base;
    // Paths the fake hub claims to hold, relative to the repository folder. Both the listing and
    // the snapshot return only the ones that match a glob.
    std::vector<std::string> listed;
    // Counts every `getFilenames` and `snapshot` call, offline ones included. Tests check for 0 to
    // show the hub was never reached.
    int calls = 0;
    // Counts only the snapshots that write files, that is, those made without offline mode.
    int snapshots = 0;
    // Options of each client the factory built, in order. Tests read `back()` to see how the
    // latest request was made.
    std::vector<HubClient::Options> made;
};

bool matches(const std::string& path, const std::string& glob) {
    // Enough of fnmatch for these tests: "*" matches anything, "/" included.
    if (glob.empty()) return path.empty();
    if (glob[0] == '*') {
        // `i` runs up to `path.size()` inclusive, so a `*` can match nothing at all or the whole
        // rest of the path.
        for (std::size_t i = 0; i <= path.size(); ++i)
            if (matches(path.substr(i), glob.substr(1))) return true;
        return false;
    }
    // A literal character needs a path character to compare with, so an exhausted path fails here.
    return !path.empty() && path[0] == glob[0] && matches(path.substr(1), glob.substr(1));
}

class FakeClient : public HubClient {
public:
    FakeClient(std::shared_ptr<FakeHubState> state, Options options) : state_(std::move(state)), options_(std::move(options)) {}

    // The repository and revision arguments are ignored. The result depends only on the listing
    // and the globs.
    platform::core::Expected<std::vector<std::string>, ModelError> getFilenames(
        const std::string&, const std::vector<std::string>& globs, const std::string&) override {
        ++state_->calls;
        return matching(globs);
    }
    platform::core::Expected<fs::path, ModelError> snapshot(const std::string& repo, const std::vector<std::string>& globs,
                                                            const std::string&, const TransferProgressHandler& progress) override {
        ++state_->calls;
        // In offline mode the client returns the folder without writing anything or counting a
        // snapshot, whether or not the folder exists.
        if (options_.useOfflineMode.value_or(false)) return localRepoLocation(repo);
        ++state_->snapshots;
        for (const auto& path : matching(globs)) {
            fs::create_directories((localRepoLocation(repo) / path).parent_path());
            // Each file gets one byte, so the downloaded files are not empty.
            std::ofstream(localRepoLocation(repo) / path) << "x";
        }
        // Progress is reported once, as a single finished step. The `resolveRepo` test counts
        // exactly one callback.
        if (progress) progress(TransferProgress{1, 1, 1.0});
        return localRepoLocation(repo);
    }
    fs::path localRepoLocation(const std::string& repo) const override {
        // For repo "o/r" with no `downloadBase` this gives `<temp>/models/o/r`, the same folder as
        // `Fixture::repo()`.
        return options_.downloadBase.value_or(state_->base) / "models" / repo;
    }

private:
    // Keeps the listing order. The `break` adds a path only once even when several globs match it.
    std::vector<std::string> matching(const std::vector<std::string>& globs) const {
        std::vector<std::string> out;
        for (const auto& p : state_->listed)
            for (const auto& g : globs)
                if (matches(p, g)) {
                    out.push_back(p);
                    break;
                }
        return out;
    }
    std::shared_ptr<FakeHubState> state_;
    Options options_;
};

struct Fixture {
    testsupport::TempDir dir;
    std::shared_ptr<FakeHubState> hub = std::make_shared<FakeHubState>();
    ModelDownloader downloader;
    std::vector<ModelState> states;

    // Members are built in declaration order, so `dir` and `hub` exist before `downloader` uses
    // the path and copies the pointer. The lambda holds its own copy of `hub`, so clients made
    // later still share the state. `modelFolder` lets a test give a fixed folder.
    explicit Fixture(std::optional<std::string> modelFolder = std::nullopt)
        : downloader(ModelDownloadConfig{dir.path().string(), "o/r", "token", modelFolder, false, "http://hub", "main"},
                     [h = hub](const HubClient::Options& options) {
                         h->made.push_back(options);
                         return std::make_shared<FakeClient>(h, options);
                     }) {
        hub->base = dir.path();
    }
    // Each reported state is appended to `states`. The callback captures `this`, so it must not
    // outlive the fixture.
    std::function<void(ModelState)> record() {
        return [this](ModelState s) { states.push_back(s); };
    }
    fs::path repo() const { return dir / "models/o/r"; }
};

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// From the debug description below: version unset, variant "v", name "m". The constructor order is
// version, variant, name.
const ModelInfo mv{std::nullopt, "v", "m"};

}  // namespace

// With no version, the download pattern puts `*` in the version slot. `findBaseFolder` returns the
// folder in front of "m/<version>/v/<model>" and gives nothing when the name segment differs.
TEST(ModelInfo, PatternsDescriptionsAndFolders) {
    EXPECT_EQ(mv.downloadPattern(), "m/*/v/*");
    EXPECT_EQ(mv.modelURL("repo"), fs::path("repo/m/v"));
    EXPECT_EQ(mv.description(), "m/v");
    EXPECT_EQ((ModelInfo{"1", "v", "m"}).description(), "m/1/v");
    EXPECT_EQ((ModelInfo{std::nullopt, std::nullopt, "m"}).description(), "m");
    EXPECT_EQ(mv.debugDescription(), "ModelInfo(name: m, version: nil, variant: v, computeUnit: cpuAndNeuralEngine)");
    EXPECT_EQ((ModelInfo{"1", std::nullopt, "m", ComputeUnits::cpuOnly}).debugDescription(),
              "ModelInfo(name: m, version: 1, variant: nil, computeUnit: cpuOnly)");
    EXPECT_EQ(mv.findBaseFolder("repo/m/1/v/Model.mlmodelc"), fs::path("repo"));
    EXPECT_EQ(mv.findBaseFolder("repo/x/1/v/Model.mlmodelc"), std::nullopt);
}

// The given folder already holds "m/v/Encoder.mlmodelc". The test expects it to be returned with
// no client built, no hub call and no state reported.
TEST(ModelDownloader, ModelFolderHitNeedsNoHub) {
    Fixture f;
    testsupport::TempDir given;
    fs::create_directories(given / "m/v/Encoder.mlmodelc");
    auto found = f.downloader.resolveModel("Encoder", mv, given.path(), std::nullopt, true, f.record());
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_EQ(*found, given / "m/v/Encoder.mlmodelc");
    EXPECT_EQ(f.hub->calls, 0);
    EXPECT_TRUE(f.hub->made.empty());
    EXPECT_TRUE(f.states.empty());
}

TEST(ModelDownloader, LocalCopyDownloadAndRefusals) {
    LogLines log;
    {
        Fixture f;  // nothing local, download off
        f.hub->listed = {"m/1/v/Encoder.mlmodelc/coremldata.bin"};
        // The fifth argument `false` turns downloading off. With nothing local, the call fails
        // before any snapshot and without reporting a state.
        auto refused = f.downloader.resolveModel("Encoder", mv, std::nullopt, std::nullopt, false, f.record());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().description(), "No model found for Encoder (download disabled)");
        EXPECT_TRUE(f.states.empty());
        EXPECT_EQ(f.hub->snapshots, 0);
    }
    {
        Fixture f;  // download on: states downloading, downloaded
        f.hub->listed = {"m/1/v/Encoder.mlmodelc/coremldata.bin"};
        const ModelInfo plain{"1", "v", "m"};
        auto found = f.downloader.resolveModel("Encoder", plain, std::nullopt, std::nullopt, true, f.record());
        ASSERT_TRUE(found) << found.error().description();
        EXPECT_EQ(*found, f.repo() / "m/1/v/Encoder.mlmodelc");
        EXPECT_EQ(f.states, (std::vector<ModelState>{ModelState::downloading, ModelState::downloaded}));
        EXPECT_EQ(f.hub->made.back().token, std::optional<std::string>("token"));
        // A download that is not offline leaves `useOfflineMode` unset instead of false.
        EXPECT_EQ(f.hub->made.back().useOfflineMode, std::nullopt);
        EXPECT_TRUE(log.contains("[ModelDownloader] Downloaded Encoder"));
        f.states.clear();
        // The first call wrote the files, so with downloading off the local copy is found and only
        // `downloaded` is reported.
        ASSERT_TRUE(f.downloader.resolveModel("Encoder", plain, std::nullopt, std::nullopt, false, f.record()));
        EXPECT_EQ(f.states, std::vector<ModelState>{ModelState::downloaded}) << "found in the local copy";
        EXPECT_TRUE(log.contains("[ModelDownloader] Found existing Encoder in cache"));
    }
    {
        Fixture f;  // a half download: the folder is marked, so the model is not taken from it
        f.hub->listed = {"m/v/Encoder.mlmodelc/coremldata.bin"};
        touch(f.repo() / "m/v/Encoder.mlmodelc/coremldata.bin");
        // A `.incomplete` marker in the variant folder makes the local copy unusable, even though
        // the model file is there.
        touch(f.repo() / "m/v/.incomplete");
        auto refused = f.downloader.resolveModel("Encoder", mv, std::nullopt, std::nullopt, false, f.record());
        EXPECT_FALSE(refused);
    }
    {
        Fixture f;  // offline with nothing listed
        // The third argument `true` builds an offline client. Its snapshot writes nothing, so the
        // error names the pattern and the repository and is a `ModelDownloaderError`.
        auto refused = f.downloader.downloadModel(mv, std::nullopt, true);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().description(), "No models found matching \"m/*/v/*\" in o/r");
        ASSERT_NE(refused.error().as<ModelDownloaderError>(), nullptr);
        EXPECT_EQ(f.hub->made.back().useOfflineMode, std::optional<bool>(true));
    }
}

TEST(ModelDownloader, NamesThatAreNotPlainNeverReachTheHub) {
    Fixture f;
    // The four cases are a ".." variant, a name with "/", a "*" version and an empty name.
    for (const auto& info : {ModelInfo{std::nullopt, "..", "m"}, ModelInfo{std::nullopt, std::nullopt, "a/b"},
                             ModelInfo{"*", std::nullopt, "m"}, ModelInfo{std::nullopt, std::nullopt, ""}}) {
        EXPECT_FALSE(f.downloader.downloadModel(info)) << info.debugDescription();
        EXPECT_FALSE(f.downloader.resolveModel("Encoder", info)) << info.debugDescription();
    }
    // A model name with ".." is refused too. None of these cases builds a client or calls the hub.
    EXPECT_FALSE(f.downloader.resolveModel("../Encoder", mv));
    EXPECT_EQ(f.hub->calls, 0);
    EXPECT_TRUE(f.hub->made.empty());
}

TEST(ModelDownloader, ResolveRepoCountsEmptyAndMarkedFoldersAsMissing) {
    LogLines log;
    Fixture f;
    f.hub->listed = {"m/v/a.bin"};
    // An empty glob list returns the repository folder at once, with no transfer.
    auto none = f.downloader.resolveRepo({});
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, f.repo());
    EXPECT_EQ(f.hub->snapshots, 0) << "an empty list needs no transfer";

    // A folder that exists but holds no matching file counts as missing.
    fs::create_directories(f.repo() / "m/v");  // exists but empty
    auto refused = f.downloader.resolveRepo({"m/v/*"}, std::nullopt, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), "No local models found for repo 'o/r' and download is disabled.");

    touch(f.repo() / "m/v/a.bin");
    // A marker at the repository root blocks every glob under it. Removing it makes the same
    // request succeed from the local copy.
    touch(f.repo() / ".incomplete");  // a download into the repository has not finished
    EXPECT_FALSE(f.downloader.resolveRepo({"m/v/*"}, std::nullopt, false));
    fs::remove(f.repo() / ".incomplete");
    ASSERT_TRUE(f.downloader.resolveRepo({"m/v/*"}, std::nullopt, false));
    EXPECT_TRUE(log.contains("[ModelDownloader] All models found in local cache at " + f.repo().string()));

    // A glob that starts with `*` cannot be checked against local folders, so with downloading off
    // it fails even though "m/v/a.bin" exists.
    EXPECT_FALSE(f.downloader.resolveRepo({"*/v/*"}, std::nullopt, false)) << "a leading glob is never local";
    // A glob that climbs out with ".." is refused rather than checked.
    EXPECT_FALSE(f.downloader.resolveRepo({"../r/m/*"}, std::nullopt, false)) << "no test outside the repository";
    int progressCalls = 0;
    // With downloading on, the same leading-glob request goes to the hub: one snapshot, one
    // progress callback and a log line that counts the globs.
    ASSERT_TRUE(f.downloader.resolveRepo({"*/v/*"}, std::nullopt, true, [&](const TransferProgress&) { ++progressCalls; }));
    EXPECT_EQ(f.hub->snapshots, 1);
    EXPECT_EQ(progressCalls, 1);
    EXPECT_TRUE(log.contains("[ModelDownloader] Downloading 1 model(s) from o/r..."));
}
