// Downloads that are interrupted, cut short on disk or do not match the listing, offline
// mode, and the foundation module's hub client over the real one.
#include "Murova/HubApiClient.h"
#include "OstrelCore/ModelDownloader.h"
#include "platform/hub/FileDigest.h"
#include "platform/hub/HubApi.h"
#include "platform/hub/ListingRecord.h"
#include "platform/hub/WhisperModelRepository.h"

#include "FakeHub.h"
#include "HubTestSupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace platform::hub;
using test_hub::FakeHub;
namespace fs = std::filesystem;

namespace {

using test_hub::presented;
using test_hub::tinyRepo;

std::string pattern(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return out;
}

void serveTiny(FakeHub& hub, const std::string& weights, std::optional<std::size_t> cutWeightsAfter = std::nullopt) {
    hub.addFile(tinyRepo, "config.json", {R"({"d_model": 384})"});
    hub.addFile(tinyRepo, "generation_config.json", {R"({"alignment_heads": []})"});
    hub.addFile(tinyRepo, "tokenizer.json", {R"({"model": {}})"});
    hub.addFile(tinyRepo, "tokenizer_config.json", {R"({"tokenizer_class": "WhisperTokenizer"})"});
    hub.addFile(tinyRepo, "model.safetensors", {weights, false, cutWeightsAfter});
}

HubApi downloadClient(const FakeHub& hub, const fs::path& base, bool offline = false) {
    HubApi::Options options;
    options.downloadBase = base;
    options.endpoint = hub.endpoint();
    options.offline = offline;
    return HubApi(options);
}

std::size_t countOf(const std::vector<std::string>& items, const std::string& suffix) {
    return std::count_if(items.begin(), items.end(), [&](const std::string& s) {
        return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

void truncate(const fs::path& file, std::uintmax_t size) { fs::resize_file(file, size); }

// An answer that never ends, of a file the listing gives no size for.
FakeHub::File endlessUnlisted(std::size_t piece) {
    FakeHub::File file{pattern(piece)};
    file.unlisted = true;
    file.endless = true;
    return file;
}

}  // namespace

class HubDownloadTest : public test_hub::TempFolderTest {};

TEST_F(HubDownloadTest, ADownloadCutMidFileResumesFromWhereItStopped) {
    const std::string weights = pattern(100000);
    for (bool presentedRepo : {false, true}) {
        SCOPED_TRACE(presentedRepo ? "presented" : "plain");
        FakeHub hub;
        serveTiny(hub, weights, 40000);
        auto api = downloadClient(hub, base / (presentedRepo ? "p" : "r"));
        const std::string repo = presentedRepo ? presented : tinyRepo;
        const std::vector<std::string> globs = presentedRepo ? std::vector<std::string>{"*tiny/*"}
                                                             : std::vector<std::string>{"*.json", "*.safetensors"};
        auto cut = api.snapshot(repo, globs);
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().kind, HubError::Kind::network);
        const fs::path repoFolder = api.localRepoLocation(repo);
        // Marked while unfinished; the weights are not in place, the part that came is kept.
        EXPECT_TRUE(fs::exists(repoFolder / HubApi::incompleteMarkName));
        const fs::path folder = presentedRepo ? repoFolder / ".incomplete/openai_whisper-tiny" : repoFolder;
        EXPECT_FALSE(fs::exists(presentedRepo ? repoFolder / "openai_whisper-tiny" : repoFolder / "model.safetensors"));
        EXPECT_EQ(fs::file_size(folder / ".model.safetensors.incomplete"), 40000u);

        auto resumed = api.snapshot(repo, globs);
        ASSERT_TRUE(resumed) << resumed.error().message;
        const fs::path done = presentedRepo ? repoFolder / "openai_whisper-tiny" : repoFolder;
        EXPECT_EQ(read(done / "model.safetensors"), weights);
        const auto paths = hub.requestedPaths();
        const auto ranges = hub.ranges();
        std::vector<std::string> weightRanges;
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (countOf({paths[i]}, "/model.safetensors")) weightRanges.push_back(ranges[i]);
        EXPECT_EQ(weightRanges, (std::vector<std::string>{"", "bytes=40000-"}));
        EXPECT_EQ(countOf(hub.requestedPaths(), "/config.json"), 1u) << "whole files are not fetched again";
        EXPECT_FALSE(fs::exists(repoFolder / HubApi::incompleteMarkName));
        if (presentedRepo) {
            EXPECT_TRUE(WhisperModelRepository::isComplete(done));
        }
    }
}

TEST_F(HubDownloadTest, AFileCutShortOnDiskIsFetchedAgain) {
    const std::string weights = pattern(50000);
    FakeHub hub;
    serveTiny(hub, weights);
    auto api = downloadClient(hub, base);
    ASSERT_TRUE(api.snapshot(presented, {"*tiny/*"}));
    const fs::path variant = api.localRepoLocation(presented) / "openai_whisper-tiny";
    truncate(variant / "model.safetensors", 1000);
    EXPECT_TRUE(ListingRecord::differsFromListing(variant));
    EXPECT_FALSE(WhisperModelRepository::isComplete(variant)) << "a folder that does not match its listing";

    ASSERT_TRUE(api.snapshot(presented, {"*tiny/*"}));
    EXPECT_EQ(read(variant / "model.safetensors"), weights);
    EXPECT_TRUE(WhisperModelRepository::isComplete(variant));
    EXPECT_EQ(countOf(hub.requestedPaths(), "/model.safetensors"), 2u);
    EXPECT_EQ(countOf(hub.requestedPaths(), "/tokenizer.json"), 1u) << "the intact files were kept";

    // A plain repository: the same check against the hub's listing.
    ASSERT_TRUE(api.snapshot(tinyRepo, {"tokenizer.json"}));
    const fs::path file = api.localRepoLocation(tinyRepo) / "tokenizer.json";
    truncate(file, 3);
    ASSERT_TRUE(api.snapshot(tinyRepo, {"tokenizer.json"}));
    EXPECT_EQ(read(file), R"({"model": {}})");
}

TEST_F(HubDownloadTest, ListedDigestsAreChecked) {
    FakeHub hub;
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    hub.addFile("o/good", "w.bin", {"abc", false, std::nullopt, abc});
    hub.addFile("o/bad", "w.bin", {"abd", false, std::nullopt, abc});
    auto api = downloadClient(hub, base);
    ASSERT_TRUE(api.snapshot("o/good", {"*"}));
    EXPECT_EQ(FileDigest::sha256(api.localRepoLocation("o/good") / "w.bin"), abc);
    auto refused = api.snapshot("o/bad", {"*"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HubError::Kind::invalidResponse);
    EXPECT_TRUE(filesBelow(api.localRepoLocation("o/bad")) == std::vector<std::string>{".incomplete"})
        << "nothing but the mark";
}

TEST_F(HubDownloadTest, OfflineModeAnswersFromDiskWithoutARequest) {
    FakeHub hub;
    serveTiny(hub, pattern(100));
    ASSERT_TRUE(downloadClient(hub, base).snapshot(tinyRepo, {"*.json"}));
    const auto before = hub.requestedPaths().size();
    auto offline = downloadClient(hub, base, true);
    auto names = offline.getFilenames(tinyRepo, {"tokenizer*"});
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"tokenizer.json", "tokenizer_config.json"}));
    auto none = offline.getFilenames("other/repo", {"*"});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    auto folder = offline.snapshot(tinyRepo, {"*.safetensors"});
    ASSERT_TRUE(folder);
    EXPECT_FALSE(fs::exists(*folder / "model.safetensors"));
    EXPECT_EQ(hub.requestedPaths().size(), before);
    EXPECT_EQ(offline.requestCount(), 0u);
}

TEST_F(HubDownloadTest, FoundationClientListsSnapshotsAndSendsWhatItShould) {
    FakeHub hub;
    hub.addFile("o/r", "m/1/v/Encoder.mlmodelc/weights.bin", {"w"});
    hub.addFile("o/r", "m/1/v/Encoder.mlmodelc/model.mil", {"mil"});
    hub.addFile("o/r", "other/x.bin", {"x"});
    auto factory = murova::defaultHubClientFactory();
    ostrelcore::HubClient::Options options{base, std::nullopt, hub.endpoint(), false, std::nullopt};
    auto anonymous = factory(options);
    auto names = anonymous->getFilenames("o/r", {"m/*"}, "v2");
    ASSERT_TRUE(names) << names.error().description();
    EXPECT_EQ(names->size(), 2u) << "\"*\" crosses \"/\"";
    EXPECT_EQ(hub.requestedPaths().back(), "/api/models/o/r/revision/v2");
    EXPECT_EQ(hub.authorizations().back(), "") << "no token, no header";

    options.token = "hf_token";
    std::vector<double> fractions;
    auto folder = factory(options)->snapshot("o/r", {"m/*"}, "v2", [&](const ostrelcore::TransferProgress& p) {
        fractions.push_back(p.fractionCompleted);
    });
    ASSERT_TRUE(folder) << folder.error().description();
    EXPECT_EQ(read(*folder / "m/1/v/Encoder.mlmodelc/model.mil"), "mil");
    EXPECT_FALSE(fs::exists(*folder / "other"));
    EXPECT_EQ(hub.requestedPaths().back(), "/o/r/resolve/v2/m/1/v/Encoder.mlmodelc/weights.bin");
    EXPECT_EQ(hub.authorizations().back(), "Bearer hf_token");
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);

    options.useOfflineMode = true;
    const auto before = hub.requestedPaths().size();
    auto offline = factory(options);
    ASSERT_TRUE(offline->getFilenames("o/r", {"*"}, "main"));
    ASSERT_TRUE(offline->snapshot("o/r", {"*"}, "main", {}));
    EXPECT_EQ(hub.requestedPaths().size(), before) << "offline: no request";

    auto failed = anonymous->getFilenames("o/missing", {"*"}, "main");
    ASSERT_FALSE(failed);
    ASSERT_NE(failed.error().as<HubError>(), nullptr) << "the hub's error passes unchanged";
    EXPECT_EQ(failed.error().as<HubError>()->kind, HubError::Kind::notFound);
}

TEST_F(HubDownloadTest, ADownloaderOverTheRealClientTakesAHalfDownloadForMissing) {
    FakeHub hub;
    hub.addFile("o/r", "m/1/v/Encoder.mlmodelc/a.bin", {"a"});
    hub.addFile("o/r", "m/1/v/Encoder.mlmodelc/b.bin", {pattern(20000), false, 5000});
    ostrelcore::ModelDownloader downloader(
        ostrelcore::ModelDownloadConfig{base.string(), "o/r", std::nullopt, std::nullopt, false, hub.endpoint(), "main"},
        murova::defaultHubClientFactory());
    const ostrelcore::ModelInfo info{"1", "v", "m"};
    EXPECT_FALSE(downloader.resolveModel("Encoder", info));  // the connection drops mid-file
    EXPECT_TRUE(fs::exists(base / "models/o/r/m/1/v/Encoder.mlmodelc/a.bin"));
    EXPECT_FALSE(downloader.resolveRepo({"m/1/v/*"}, std::nullopt, false)) << "half a download is not present";
    auto found = downloader.resolveModel("Encoder", info);
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_EQ(read(*found / "b.bin"), pattern(20000));
    EXPECT_TRUE(downloader.resolveRepo({"m/1/v/*"}, std::nullopt, false));
}

// A hub that sends a byte now and then never goes quiet for the stall limit: the low-speed
// limit ends it, and what came is kept for the next attempt.
TEST_F(HubDownloadTest, AHubThatTricklesIsGivenUpAsStalled) {
    FakeHub hub;
    FakeHub::File trickle{pattern(100)};
    trickle.bytePause = std::chrono::milliseconds(200);
    hub.addFile("o/slow", "w.bin", trickle);
    HubApi::Options options;
    options.downloadBase = base;
    options.endpoint = hub.endpoint();
    options.lowSpeedLimit = {100, std::chrono::milliseconds(1000)};
    HubApi api(options);
    auto stalled = api.snapshot("o/slow", {"*"});
    ASSERT_FALSE(stalled) << "the whole file came at 5 bytes/s";
    EXPECT_EQ(stalled.error().kind, HubError::Kind::network);
    EXPECT_EQ(stalled.error().httpKind, platform::core::HttpError::Kind::stalled) << stalled.error().message;
    EXPECT_FALSE(fs::exists(api.localRepoLocation("o/slow") / "w.bin"));
    EXPECT_TRUE(fs::exists(api.localRepoLocation("o/slow") / ".w.bin.incomplete"));
}

// A file listed without a size is held to a cap: an answer past it is refused and what was
// written of it removed, while a small one still downloads.
TEST_F(HubDownloadTest, AFileWithoutAListedSizeIsCapped) {
    FakeHub hub;
    FakeHub::File small{R"({"d_model": 384})"};
    small.unlisted = true;
    FakeHub::File huge{pattern(300000)};
    huge.unlisted = true;
    hub.addFile("o/r", "config.json", small);
    hub.addFile("o/r", "model.safetensors", huge);
    HubApi::Options options;
    options.downloadBase = base;
    options.endpoint = hub.endpoint();
    options.maxUnlistedFileBytes = 65536;
    HubApi api(options);
    ASSERT_TRUE(api.snapshot("o/r", {"config.json"}));
    auto capped = api.snapshot("o/r", {"*.safetensors"});
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().httpKind, platform::core::HttpError::Kind::tooLarge) << capped.error().message;
    const fs::path folder = api.localRepoLocation("o/r");
    EXPECT_EQ(read(folder / "config.json"), R"({"d_model": 384})");
    EXPECT_FALSE(fs::exists(folder / "model.safetensors"));
    EXPECT_FALSE(fs::exists(folder / ".model.safetensors.incomplete")) << "nothing past the cap stays on disk";
    // Unset, the cap lies above the largest file the presented repository fetches: large-v2's
    // weights, 1,543,304,960 float32 weights and a header.
    EXPECT_GT(HubApi::Options{}.maxUnlistedFileBytes, 1543304960ull * 4 + (1u << 20));
}

// A download with a file of unknown size has no known share: no report claims one, and none
// comes to the whole before the last file is.
TEST_F(HubDownloadTest, ProgressWithoutAKnownSizeClaimsNoShare) {
    FakeHub hub;
    hub.addFile("o/r", "config.json", {R"({"d_model": 384})"});
    FakeHub::File weights{pattern(300000)};
    weights.unlisted = true;
    hub.addFile("o/r", "model.safetensors", weights);
    auto api = downloadClient(hub, base);
    std::vector<HubProgress> reports;
    ASSERT_TRUE(api.snapshot("o/r", {"*"}, "main", [&](const HubProgress& p) { reports.push_back(p); }));
    ASSERT_GE(reports.size(), 3u);
    for (const auto& p : reports) {
        SCOPED_TRACE(p.description());
        EXPECT_FALSE(p.knownFraction());
        EXPECT_EQ(p.description().find('%'), std::string::npos);
        if (p.completedFiles < p.totalFiles) {
            EXPECT_LT(p.fractionCompleted(), 1.0);
        }
    }
    EXPECT_EQ(reports.back().completedBytes, 300000u + 16);
    EXPECT_DOUBLE_EQ(reports.back().fractionCompleted(), 1.0);
}

// No download leaves its disk with less than the margin free, listed or not, however full
// others make the disk meanwhile: the free space is asked as bytes arrive, the transfer
// stops at the margin, and what it wrote goes.
TEST_F(HubDownloadTest, ADownloadStopsAtTheMarginOfFreeSpace) {
    FakeHub hub;
    hub.addFile("o/r", "endless.bin", endlessUnlisted(4096));
    hub.addFile("o/r", "listed.bin", {pattern(500000)});
    constexpr std::uint64_t diskSize = 2000000;  // a margin of 100000 bytes
    constexpr std::uint64_t freeAtStart = 1000000;
    struct Case {
        const char* file;
        std::uint64_t othersWrite;  // once the download holds 100000 bytes
        std::uint64_t stopsAt;      // what the download holds when the disk reaches the margin
    };
    for (const Case& c : {Case{"endless.bin", 0, 900000}, Case{"listed.bin", 600000, 300000}}) {
        SCOPED_TRACE(c.file);
        const fs::path downloads = base / c.file;
        HubApi::Options options;
        options.downloadBase = downloads;
        options.endpoint = hub.endpoint();
        options.maxUnlistedFileBytes = 4u << 20;  // far past the margin: no test writes gigabytes
        options.diskSpace = [&](const fs::path&) {
            std::uint64_t written = 0;
            for (const auto& f : filesBelow(downloads)) written += fs::file_size(downloads / f);
            const std::uint64_t others = written >= 100000 ? c.othersWrite : 0;
            return std::optional(HubApi::DiskSpace{freeAtStart - std::min(freeAtStart, written + others), diskSize});
        };
        HubApi api(options);
        std::uint64_t held = 0;
        auto stopped = api.snapshot("o/r", {c.file}, "main", [&](const HubProgress& p) { held = p.completedBytes; });
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().kind, HubError::Kind::insufficientSpace) << stopped.error().message;
        EXPECT_NE(stopped.error().message.find("Not enough free space to download o/r/" + std::string(c.file) +
                                               ": the disk of " + downloads.string() + " is nearly full (0.1 MB free, "
                                               "0.1 MB must stay free)"),
                  std::string::npos)
            << stopped.error().message;
        EXPECT_EQ(stopped.error().neededBytes, 100000u);
        EXPECT_LT(stopped.error().availableBytes, 100000u);
        // The disk is asked every sixteenth of the margin, and bytes arrive in pieces of up to 16 KiB.
        EXPECT_NEAR(double(held), double(c.stopsAt), 100000 / 16 + 16384) << "stopped at the margin";
        EXPECT_EQ(filesBelow(downloads), std::vector<std::string>{"models/o/r/.incomplete"})
            << "the partial file is removed";
    }
}

// A small file system of its own: a 64 MiB tmpfs mounted for the test (private, so no other
// mount namespace sees it) and unmounted after. Mounting needs root; elsewhere the test is
// skipped.
class SmallDiskTest : public test_hub::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        disk = base / "disk";
        fs::create_directories(disk);
        if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0700") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the test needs root, as in CI";
        }
        mounted = true;
        ::mount(nullptr, disk.c_str(), nullptr, MS_PRIVATE, nullptr);
    }
    void TearDown() override {
        if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
        TempFolderTest::TearDown();
    }
    std::uint64_t freeBytes() const {
        struct statvfs info {};
        ::statvfs(disk.c_str(), &info);
        return std::uint64_t(info.f_bavail) * info.f_frsize;
    }

    fs::path disk;
    bool mounted = false;
};

// An answer without a size that never ends, into a small disk: the download stops where 5 %
// of the disk is still free, and its partial file goes.
TEST_F(SmallDiskTest, AnEndlessAnswerStopsAtTheMarginAndItsPartialFileGoes) {
    FakeHub hub;
    hub.addFile("o/r", "model.safetensors", endlessUnlisted(65536));
    HubApi::Options options;
    options.downloadBase = disk;
    options.endpoint = hub.endpoint();
    options.maxUnlistedFileBytes = 256u << 20;  // past the disk's size: the margin alone stops it
    HubApi api(options);
    const std::uint64_t margin = HubApi::freeSpaceMargin(64ull << 20);
    ASSERT_EQ(margin, (64ull << 20) / 20);
    const std::uint64_t freeAtStart = freeBytes();
    std::uint64_t held = 0;
    std::uint64_t leastFree = freeAtStart;
    auto stopped = api.snapshot("o/r", {"*"}, "main", [&](const HubProgress& p) {
        held = p.completedBytes;
        leastFree = std::min(leastFree, freeBytes());
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, HubError::Kind::insufficientSpace) << stopped.error().message;
    EXPECT_NE(stopped.error().message.find("is nearly full"), std::string::npos) << stopped.error().message;
    // Stopped at the margin: asked every sixteenth of it, the disk never came near full.
    EXPECT_GT(stopped.error().availableBytes, margin / 2) << "the disk was not filled";
    EXPECT_GT(leastFree, margin / 2);
    EXPECT_NEAR(double(held), double(freeAtStart - margin), double(margin / 8));
    const fs::path folder = api.localRepoLocation("o/r");
    EXPECT_FALSE(fs::exists(folder / ".model.safetensors.incomplete")) << "the partial file is removed";
    EXPECT_FALSE(fs::exists(folder / "model.safetensors"));
    EXPECT_GT(freeBytes(), freeAtStart - margin / 8) << "the space is given back";
}

// The free space is asked before anything is written; the part of a file already on disk
// counts as there.
TEST_F(HubDownloadTest, ADownloadThatDoesNotFitIsRefusedBeforeWriting) {
    const std::string weights = pattern(300000);
    FakeHub hub;
    serveTiny(hub, weights);
    std::uint64_t free = 1000;
    std::uint64_t diskSize = 100000;  // a margin of 5000 bytes
    std::vector<fs::path> asked;
    HubApi::Options options;
    options.downloadBase = base / "hub";
    options.endpoint = hub.endpoint();
    options.diskSpace = [&](const fs::path& folder) {
        asked.push_back(folder);
        return std::optional(HubApi::DiskSpace{free, diskSize});
    };
    HubApi api(options);
    for (const std::string& repo : {presented, tinyRepo}) {
        SCOPED_TRACE(repo);
        auto refused = api.snapshot(repo, repo == presented ? std::vector<std::string>{"*tiny/*"}
                                                            : std::vector<std::string>{"*.safetensors"});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, HubError::Kind::insufficientSpace);
        EXPECT_GE(refused.error().neededBytes, 300000u);
        EXPECT_EQ(refused.error().availableBytes, 1000u);
        EXPECT_NE(refused.error().message.find("0.3 MB needed"), std::string::npos) << refused.error().message;
    }
    EXPECT_TRUE(filesBelow(base).empty());
    EXPECT_EQ(countOf(hub.requestedPaths(), "/model.safetensors"), 0u);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), base) << "the nearest folder that exists";

    // 290000 bytes already came: the 10000 left fit, but not with a margin of 15000 beside them.
    const fs::path folder = api.localRepoLocation(tinyRepo);
    fs::create_directories(folder);
    std::ofstream(folder / ".model.safetensors.incomplete", std::ios::binary) << weights.substr(0, 290000);
    free = 20000;
    diskSize = 300000;
    auto short_ = api.snapshot(tinyRepo, {"*.safetensors"});
    ASSERT_FALSE(short_);
    EXPECT_EQ(short_.error().kind, HubError::Kind::insufficientSpace);
    EXPECT_EQ(short_.error().neededBytes, 25000u);
    EXPECT_NE(short_.error().message.find("must stay free"), std::string::npos) << short_.error().message;
    diskSize = 100000;
    auto resumed = api.snapshot(tinyRepo, {"*.safetensors"});
    ASSERT_TRUE(resumed) << resumed.error().message;
    EXPECT_EQ(read(folder / "model.safetensors"), weights);
}

// Links planted at the names the client writes (a partial file, a lock) are replaced, never
// followed: the files they point to stay as they were, and the download lands in its folder.
TEST_F(HubDownloadTest, ALinkAtAPartialOrLockNameIsNotFollowed) {
    const std::string weights = pattern(5000);
    FakeHub hub;
    serveTiny(hub, weights);
    auto api = downloadClient(hub, base / "hub");
    const fs::path folder = api.localRepoLocation(tinyRepo);
    fs::create_directories(folder);
    const fs::path victim = base / "victim.txt";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, folder / ".model.safetensors.incomplete");
    fs::create_symlink(base / "created-through-a-link", folder / ".model.safetensors.lock");
    auto done = api.snapshot(tinyRepo, {"*.safetensors"});
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(read(victim), "keep");
    EXPECT_FALSE(fs::exists(base / "created-through-a-link"));
    EXPECT_EQ(read(folder / "model.safetensors"), weights);
    EXPECT_FALSE(fs::is_symlink(folder / "model.safetensors"));
}
