/*
 * Tests the hub client against a local fake hub: path and repository-id rules, glob listings,
 * snapshots into local folders, cancellation, typed failures and the endpoint setting. Each test
 * makes its own FakeHub, serves files on it, and builds a HubApi with `client`, which points the
 * API at the fake hub's endpoint and at the fixture's temporary `base` folder. The "presented"
 * repository is listed without asking the hub. Snapshots write into `localRepoLocation` and keep
 * unfinished work under a hidden ".incomplete" folder. The tests check the results through the
 * returned folders and through the fake hub's records of requests, ranges and authorization
 * headers.
 */
#include "platform/hub/HubApi.h"
#include "platform/hub/RepoPath.h"
#include "platform/hub/WhisperModelRepository.h"

#include "FakeHub.h"
#include "HubTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace platform::hub;
using platform::core::CancellationToken;
using test_hub::FakeHub;

namespace {

using test_hub::presented;
using test_hub::tinyRepo;

// The checkpoint files of openai/whisper-tiny on the fake hub; the weights are the large one.
void serveTiny(FakeHub& hub, std::size_t weightBytes, bool slowWeights = false) {
    hub.addFile(tinyRepo, "config.json", {R"({"d_model": 384})"});
    hub.addFile(tinyRepo, "generation_config.json", {R"({"alignment_heads": []})"});
    hub.addFile(tinyRepo, "tokenizer.json", {R"({"model": {}})"});
    hub.addFile(tinyRepo, "tokenizer_config.json", {R"({"tokenizer_class": "WhisperTokenizer"})"});
    // The weights are `weightBytes` copies of 'w'. The cancellation test sets `slowWeights` so
    // that the weights are still arriving when it cancels.
    hub.addFile(tinyRepo, "model.safetensors", {std::string(weightBytes, 'w'), slowWeights});
    hub.addFile(tinyRepo, "README.md", {"# tiny"});
}

// Only the download base, the endpoint and the optional token are set; every other option keeps
// its default.
HubApi client(const FakeHub& hub, const std::filesystem::path& base, std::optional<std::string> token = std::nullopt) {
    HubApi::Options options;
    options.downloadBase = base;
    options.endpoint = hub.endpoint();
    options.token = std::move(token);
    return HubApi(options);
}

}  // namespace

TEST(RepoPath, UnsafePathsAreRecognised) {
    struct Case {
        const char* path;
        bool safe;
    };
    // Only whole components count, so "a..b" passes while ".." or "." as a component fails. Empty
    // input, a leading "/", "//", a trailing "/", a backslash and a line break are all refused.
    const Case cases[] = {
        {"config.json", true},
        {"openai_whisper-base/AudioEncoder.mlmodelc/manifest.json", true},
        {"a..b/c", true},
        {"", false},
        {"/etc/passwd", false},
        {"../outside", false},
        {"folder/../../outside", false},
        {"folder/./file", false},
        {"folder//file", false},
        {"folder/", false},
        {"folder\\..\\file", false},
        {"line\nbreak", false},
    };
    for (const auto& c : cases) EXPECT_EQ(RepoPath::isSafeRelativePath(c.path), c.safe) << c.path;

    EXPECT_TRUE(RepoPath::isValidRepositoryId("openai/whisper-large-v3"));
    // A valid id has exactly two components, owner and name, with no "..", no spaces and no
    // leading slash.
    for (const char* bad : {"openai", "a/b/c", "../x", "a/..", "a b/c", "/x"}) EXPECT_FALSE(RepoPath::isValidRepositoryId(bad)) << bad;
    // A "*" crosses "/" as fnmatch without flags does.
    EXPECT_TRUE(RepoPath::matchesGlob("openai_whisper-base/AudioEncoder.mlmodelc/weights", "*openai*base/*"));
    // After "base" the pattern needs "/" but the text has ".en", so base.en files stay out of the
    // base variant.
    EXPECT_FALSE(RepoPath::matchesGlob("openai_whisper-base.en/config.json", "*base/*"));
}

using HubApiTest = test_hub::TempFolderTest;

TEST_F(HubApiTest, ListsARepositoryByGlob) {
    FakeHub hub;
    serveTiny(hub, 10);
    auto api = client(hub, base);
    auto json = api.getFilenames(tinyRepo, {"*.json"});
    ASSERT_TRUE(json) << json.error().message;
    EXPECT_EQ(*json, (std::vector<std::string>{"config.json", "generation_config.json", "tokenizer.json", "tokenizer_config.json"}));
    // A file is listed when it matches any one of the globs.
    auto several = api.getFilenames(tinyRepo, {"README.md", "model.*"});
    ASSERT_TRUE(several);
    EXPECT_EQ(*several, (std::vector<std::string>{"README.md", "model.safetensors"}));
    // Each repository is kept under base/models/<owner>/<name>.
    EXPECT_EQ(api.localRepoLocation(tinyRepo), base / "models" / "openai" / "whisper-tiny");
}

TEST_F(HubApiTest, PresentedRepositoryListsVariantFoldersWithoutTheNetwork) {
    FakeHub hub;
    auto api = client(hub, base);
    // No files were added to the hub, so these 8 entries come without a request, as `requestCount`
    // confirms at the end of the test.
    auto base1 = api.getFilenames(presented, {"*base/*"});
    ASSERT_TRUE(base1);
    EXPECT_EQ(base1->size(), 8u);
    for (const auto& p : *base1) EXPECT_EQ(RepoPath::firstComponent(p), "openai_whisper-base") << p;
    EXPECT_NE(std::find(base1->begin(), base1->end(), "openai_whisper-base/TextDecoder.mlmodelc/manifest.json"), base1->end());

    // A variant whose name ends like another's matches two folders until "openai" narrows it.
    auto folders = [&](const std::string& glob) {
        std::set<std::string> out;
        auto listed = api.getFilenames(presented, {glob});
        // A failed listing also yields an empty set, so the empty check below holds whether the
        // listing fails or matches nothing.
        if (!listed) return out;
        for (const auto& p : listed.value()) out.insert(RepoPath::firstComponent(p));
        return out;
    };
    // The leading "*" also spans "distil-whisper_distil-", so both folders end in "large-v3/".
    EXPECT_EQ(folders("*large-v3/*"), (std::set<std::string>{"openai_whisper-large-v3", "distil-whisper_distil-large-v3"}));
    EXPECT_EQ(folders("*openai*large-v3/*"), (std::set<std::string>{"openai_whisper-large-v3"}));
    EXPECT_TRUE(folders("*nonexistent/*").empty());
    EXPECT_EQ(api.requestCount(), 0u);
}

TEST_F(HubApiTest, SnapshotAssemblesAVariantFolderWithProgressAndTheTokenInTheHeaderOnly) {
    FakeHub hub;
    serveTiny(hub, 300000);
    auto api = client(hub, base, "hf_secret_token");
    std::vector<HubProgress> reports;
    // The arguments are the repository, the globs, the revision and a callback that receives each
    // progress report.
    auto folder = api.snapshot(presented, {"*tiny/*"}, "main", [&](const HubProgress& p) { reports.push_back(p); });
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, api.localRepoLocation(presented));
    const auto variant = *folder / "openai_whisper-tiny";
    EXPECT_TRUE(WhisperModelRepository::isComplete(variant));
    EXPECT_EQ(read(variant / "model.safetensors").size(), 300000u);
    EXPECT_EQ(read(variant / "config.json"), R"({"d_model": 384})");
    EXPECT_NE(read(variant / "AudioEncoder.mlmodelc/manifest.json").find("\"AudioEncoder\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(variant / "TextDecoderContextPrefill.mlmodelc/manifest.json"));
    // Nothing else was written: no README, no staging leftovers, no tiny.en folder (five
    // checkpoint files, four stage manifests, the listing's sizes kept beside the files).
    EXPECT_EQ(filesBelow(*folder).size(), 10u);
    EXPECT_TRUE(std::filesystem::is_regular_file(variant / ".listing.json"));
    EXPECT_FALSE(std::filesystem::exists(*folder / ".incomplete"));

    ASSERT_GE(reports.size(), 3u);
    // The reported fraction never decreases from one report to the next.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].fractionCompleted(), reports[i - 1].fractionCompleted());
    EXPECT_EQ(reports.back().totalFiles, 5u);
    EXPECT_EQ(reports.back().completedFiles, 5u);
    EXPECT_DOUBLE_EQ(reports.back().fractionCompleted(), 1.0);
    // The total exceeds the 300000 weight bytes because the JSON files count too.
    EXPECT_GT(reports.back().totalBytes, 300000u);

    // Every request the hub saw carried the token as a Bearer header.
    for (const auto& a : hub.authorizations()) EXPECT_EQ(a, "Bearer hf_secret_token");
    // A second snapshot finds the folder complete and asks nothing.
    auto before = api.requestCount();
    ASSERT_TRUE(api.snapshot(presented, {"*tiny/*"}));
    EXPECT_EQ(api.requestCount(), before);
}

TEST_F(HubApiTest, CancellationLeavesNoFolderThatCountsAsPresent) {
    FakeHub hub;
    serveTiny(hub, 200000, /*slowWeights=*/true);
    auto api = client(hub, base);
    CancellationToken cancel;
    bool cancelled = false;
    auto result = api.snapshot(presented, {"*tiny/*"}, "main",
                               [&](const HubProgress& p) {
                                   // The callback cancels once, after at least 4 files are done
                                   // and more than 5000 bytes have arrived, so the slow weights
                                   // are still in flight. The flag keeps it from cancelling a
                                   // second time.
                                   if (!cancelled && p.completedBytes > 5000 && p.completedFiles >= 4) {
                                       cancelled = true;
                                       cancel.cancel();
                                   }
                               },
                               cancel);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HubError::Kind::cancelled);
    const auto repoFolder = api.localRepoLocation(presented);
    EXPECT_FALSE(std::filesystem::exists(repoFolder / "openai_whisper-tiny"));
    // What arrived stays in the hidden staging folder for the next attempt to go on from.
    for (const auto& file : filesBelow(repoFolder)) EXPECT_EQ(file.rfind(".incomplete/", 0), 0u) << file;

    // The same download run to its end afterwards gives the whole folder.
    serveTiny(hub, 2000);
    ASSERT_TRUE(api.snapshot(presented, {"*tiny/*"}));
    EXPECT_TRUE(WhisperModelRepository::isComplete(repoFolder / "openai_whisper-tiny"));
}

TEST_F(HubApiTest, UnsafeListingPathsAreRejectedBeforeAnythingIsWritten) {
    // Paths that leave the folder, and names the client keeps its own files under.
    const char* hostile[] = {"../escape.txt", "/abs/file", "a\\..\\b", "a//b", "ok/../../x",
                             ".listing.json", ".incomplete", "sub/.config.json.incomplete", ".config.json.lock"};
    for (const char* path : hostile) {
        // Each hostile path gets a fresh hub, so every repository lists exactly one bad entry
        // beside config.json.
        FakeHub hub;
        hub.addFile("evil/repo", "config.json", {"{}"});
        hub.addListedPath("evil/repo", path);
        auto api = client(hub, base);
        auto listed = api.getFilenames("evil/repo", {"*"});
        ASSERT_FALSE(listed) << path;
        EXPECT_EQ(listed.error().kind, HubError::Kind::unsafePath) << path;
        auto snap = api.snapshot("evil/repo", {"*"});
        ASSERT_FALSE(snap) << path;
        EXPECT_EQ(snap.error().kind, HubError::Kind::unsafePath) << path;
        // Both the listing and the snapshot fail with `unsafePath` before the repository folder
        // exists.
        EXPECT_TRUE(filesBelow(base).empty()) << path;
        EXPECT_FALSE(std::filesystem::exists(base / "models" / "evil"));
    }
    // A hidden file the globs leave out (every hub repository lists ".gitattributes") is
    // no reason to refuse the files asked for.
    FakeHub hub;
    hub.addFile("plain/repo", "config.json", {"{}"});
    hub.addFile("plain/repo", ".gitattributes", {"*.bin filter=lfs"});
    auto api = client(hub, base);
    // ".gitattributes" does not match "*.json", so it is neither fetched nor checked.
    auto snap = api.snapshot("plain/repo", {"*.json"});
    ASSERT_TRUE(snap) << snap.error().message;
    EXPECT_EQ(filesBelow(*snap), std::vector<std::string>{"config.json"});
}

TEST_F(HubApiTest, HubAndNetworkFailuresAreTypedAndNeverNameTheToken) {
    FakeHub hub;
    serveTiny(hub, 10);
    const std::string token = "hf_do_not_leak";
    auto api = client(hub, base, token);

    auto missing = api.getFilenames("openai/no-such-model", {"*"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, HubError::Kind::notFound);

    // From here on, listings answer 401, which maps to `unauthorized` with the status kept.
    hub.failListingsWith(401);
    auto refused = api.snapshot(tinyRepo, {"*"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HubError::Kind::unauthorized);
    EXPECT_EQ(refused.error().status, 401);

    HubApi::Options options;
    options.downloadBase = base;
    // This endpoint is port 1 on the loopback address, where the test expects no server, so the
    // failure is of kind `network`.
    options.endpoint = "http://127.0.0.1:1";
    options.token = token;
    auto offline = HubApi(options).getFilenames(tinyRepo, {"*"});
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error().kind, HubError::Kind::network);

    // The id is refused as `invalidRepository` by the rules tested in RepoPath.
    auto invalid = api.getFilenames("../etc", {"*"});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind, HubError::Kind::invalidRepository);

    // None of the four error messages contains the token text.
    for (const auto* e : {&missing.error(), &refused.error(), &offline.error(), &invalid.error()}) {
        EXPECT_EQ(e->message.find(token), std::string::npos) << e->message;
    }
}

TEST_F(HubApiTest, PlainRepositorySnapshotDownloadsOnlyMissingMatches) {
    FakeHub hub;
    serveTiny(hub, 1000);
    auto api = client(hub, base);
    auto folder = api.snapshot(tinyRepo, {"tokenizer*.json"});
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(filesBelow(*folder), (std::vector<std::string>{"tokenizer.json", "tokenizer_config.json"}));
    // Requests whose path holds "/resolve/" are file downloads; listing requests are not counted.
    auto resolves = [&] {
        auto paths = hub.requestedPaths();
        return std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.find("/resolve/") != std::string::npos; });
    };
    EXPECT_EQ(resolves(), 2);
    ASSERT_TRUE(api.snapshot(tinyRepo, {"tokenizer*.json", "config.json"}));
    // Only config.json is new, so one more download brings the count from 2 to 3.
    EXPECT_EQ(resolves(), 3);
}

TEST(HubApiDefaults, EndpointIsASetting) {
    // Fresh in-memory defaults keep the setting from leaking into other tests, and the last line
    // restores them.
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
    EXPECT_EQ(HubApi::defaultEndpoint(), "https://huggingface.co");
    platform::core::Defaults::standard().setString(HubApi::endpointDefaultsKey, "http://127.0.0.1:8080");
    EXPECT_EQ(HubApi::defaultEndpoint(), "http://127.0.0.1:8080");
    // A default-constructed HubApi reads the endpoint from the setting.
    EXPECT_EQ(HubApi().endpoint(), "http://127.0.0.1:8080");
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
}
