/*
 * Tests the model catalogue: the built-in device support table and its lookup, decoding and
 * encoding of support configs, the variant and folder helpers, the recommendation for the running
 * machine, and downloads served by a local fake hub. Download tests derive from TempFolderTest, so
 * each one works in a fresh folder under the temp directory with an in-memory defaults store. Most
 * tests build a RecognizerLog before the calls they inspect and then check which log lines appear
 * and in what order. Fetches of a support config are expected to fall back to the presented table
 * when the repository has no config, serves a broken one, or cannot be reached.
 */
#include "Murova/ModelCatalogue.h"
#include "Murova/Murova.h"
#include "Murova/ModelSupportConfig.h"
#include "platform/hub/WhisperModelRepository.h"

#include "FakeHub.h"
#include "HubTestSupport.h"
#include "RecognizerLog.h"

#include <gtest/gtest.h>

#include <set>

using namespace murova;
using test_hub::FakeHub;
using test_hub::RecognizerLog;

namespace {

// Returns the 1-based position of the first table entry whose models equal support, or 0 when none
// does; the cases read 0 as "the default support was used".
std::size_t entryOf(const ModelSupportConfig& config, const ModelSupport& support) {
    for (std::size_t i = 0; i < config.deviceSupports.size(); ++i) {
        if (config.deviceSupports[i].models == support) return i + 1;
    }
    return 0;
}

}  // namespace

TEST(ModelSupportConfig, BuiltInTableMatchesTheLongestIdentifierPrefix) {
    const auto& table = Constants::fallbackModelSupportConfig();
    struct Case {
        const char* device;
        std::size_t entry;  // 0: the default support
        const char* defaultModel;
    };
    // Each case names a device identifier, the entry it must land on and that entry's default
    // model; "Linux-x86_64" matches no entry, so entryOf gives 0 and the default support applies.
    const Case cases[] = {
        {"Mac15,3", 4, "openai_whisper-large-v3-v20240930"},
        {"MacBookPro18,3", 3, "openai_whisper-large-v3-v20240930_626MB"},
        {"iPhone13,2", 5, "openai_whisper-base"},
        {"iPad13,10", 3, "openai_whisper-large-v3-v20240930_626MB"},
        {"iPad15,7", 2, "openai_whisper-base"},
        {"Linux-x86_64", 0, "openai_whisper-base"},
    };
    for (const auto& c : cases) {
        auto support = table.modelSupport(c.device);
        EXPECT_EQ(entryOf(table, support), c.entry) << c.device;
        EXPECT_EQ(support.defaultModel, c.defaultModel) << c.device;
    }
    // Entry 5, reached by "iPhone13,2", must list 6 supported names, while the default support
    // offers every known name and disables none.
    EXPECT_EQ(table.modelSupport("iPhone13,2").supported.size(), 6u);
    auto fallback = table.modelSupport("Linux-x86_64");
    EXPECT_EQ(fallback.supported, Constants::knownModels());
    EXPECT_TRUE(fallback.disabled.empty());

    // The known-name list is pinned at 22, and four indexes are spot-checked, because the counts
    // below depend on it.
    ASSERT_EQ(Constants::knownModels().size(), 22u);
    EXPECT_EQ(Constants::knownModels()[4], "openai_whisper-small");
    EXPECT_EQ(Constants::knownModels()[6], "openai_whisper-large-v2_949MB");
    EXPECT_EQ(Constants::knownModels()[14], "openai_whisper-large-v2");
    EXPECT_EQ(Constants::knownModels()[21], "openai_whisper-large-v3-v20240930_turbo");
    // Every entry disables exactly the known names it does not support.
    const std::size_t disabledCounts[] = {18, 8, 9, 0, 16, 8};
    // For entry 1, 18 disabled plus 4 supported makes 22; entry 4 disables nothing and so supports
    // all 22 names.
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& models = table.deviceSupports[i].models;
        EXPECT_EQ(models.disabled.size(), disabledCounts[i]) << "entry " << i + 1;
        EXPECT_EQ(models.disabled.size() + models.supported.size(), 22u) << "entry " << i + 1;
    }
}

TEST(ModelSupportConfig, DecodingMergesTheBuiltInEntriesForTheDefaultRepository) {
    // The %s placeholder is replaced with a repository name by withName; the unknown "extra" key
    // must be accepted on decoding.
    const std::string file = R"({"name": "%s", "version": "1.0", "extra": true,
        "device_support": [{"identifiers": ["Mac14"], "models": {"default": "openai_whisper-tiny",
                                                              "supported": ["openai_whisper-tiny"]}}]})";
    auto withName = [&](const std::string& name) {
        std::string text = file;
        text.replace(text.find("%s"), 2, name);
        return ModelSupportConfig::fromJsonText(text);
    };
    // Under the name "murova-coreml", the file's single entry must come first with its default
    // kept but its supported list widened to 22 names, starting with tiny and tiny.en, and with no
    // chips.
    auto merged = withName("murova-coreml");
    ASSERT_TRUE(merged) << merged.error();
    ASSERT_EQ(merged->deviceSupports.size(), 6u);
    const auto& first = merged->deviceSupports[0].models;
    EXPECT_EQ(first.defaultModel, "openai_whisper-tiny");
    ASSERT_EQ(first.supported.size(), 22u);
    EXPECT_EQ(first.supported[0], "openai_whisper-tiny");
    EXPECT_EQ(first.supported[1], "openai_whisper-tiny.en");
    EXPECT_FALSE(merged->deviceSupports[0].chips.has_value());
    // Then the built-in entries 1, 2, 3, 5 and 6.
    const char* chips[] = {"A12, A13, S9, S10", "A16, A17 Pro, A18", "M1", "A14", "A15"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(merged->deviceSupports[i + 1].chips, chips[i]);

    // Any other name leaves the decoded file as it is: one entry supporting only
    // openai_whisper-tiny.
    auto unchanged = withName("someone-else");
    ASSERT_TRUE(unchanged);
    ASSERT_EQ(unchanged->deviceSupports.size(), 1u);
    EXPECT_EQ(unchanged->deviceSupports[0].models.supported, std::vector<std::string>{"openai_whisper-tiny"});

    // Encoding writes the same keys in order, without the derived fields.
    EXPECT_EQ(unchanged->toJson().dump(),
              R"({"name":"someone-else","version":"1.0","device_support":[{"identifiers":["Mac14"],"models":{"default":"openai_whisper-tiny","supported":["openai_whisper-tiny"]}}]})");

    // The inputs lack name, lack device_support, have an entry without models, give version as a
    // number, and are not JSON at all; each must fail to decode.
    for (const char* broken : {R"({"version": "1", "device_support": []})", R"({"name": "x", "version": "1"})",
                               R"({"name": "x", "version": "1", "device_support": [{"identifiers": ["a"]}]})",
                               R"({"name": "x", "version": 1, "device_support": []})", "not json"}) {
        EXPECT_FALSE(ModelSupportConfig::fromJsonText(broken)) << broken;
    }
}

TEST(ModelUtilities, DetectVariantFromVocabularyAndWidth) {
    struct Case {
        int logits, width;
        ModelVariant variant;
    };
    // Cases pair a vocabulary size with a width; 50000 matches no known vocabulary, so it must
    // fall back to base and log a warning.
    const Case cases[] = {
        {51865, 1280, ModelVariant::largev2}, {51866, 384, ModelVariant::largev3}, {51864, 1280, ModelVariant::baseEn},
        {51864, 384, ModelVariant::tinyEn},   {51865, 512, ModelVariant::base},    {51865, 1024, ModelVariant::medium},
        {51864, 768, ModelVariant::smallEn},  {50000, 512, ModelVariant::base},
    };
    // Built before the calls so that the fallback warning is captured.
    RecognizerLog log;
    for (const auto& c : cases) EXPECT_EQ(ModelUtilities::detectVariant(c.logits, c.width), c.variant) << c.logits << " " << c.width;
    EXPECT_TRUE(log.has("Unrecognized vocabulary size: 50000, defaulting to base variant"));
}

TEST(ModelUtilities, FormatModelFilesKeepsAndOrdersVariantFolders) {
    const std::vector<std::string> files = {
        "openai_whisper-large-v3/config.json",   "openai_whisper-tiny/AudioEncoder.mlmodelc/manifest.json",
        "openai_whisper-base.en/config.json",    "distil-whisper_distil-large-v3/config.json",
        "openai_whisper-small_216MB/config.json", "openai_whisper-tiny/config.json", "config.json",
    };
    // The expected list keeps each variant folder once, drops the top-level config.json and the
    // openai_whisper-small_216MB folder, and sets an order that is not the input order.
    EXPECT_EQ(ModelUtilities::formatModelFiles(files),
              (std::vector<std::string>{"openai_whisper-tiny", "openai_whisper-base.en", "distil-whisper_distil-large-v3",
                                        "openai_whisper-large-v3"}));
}

TEST(ModelCatalogue, ThisDeviceGetsTheDefaultSupportAndSaysSoOnce) {
    RecognizerLog log;
    // Two calls must return equal results, so repeating the lookup may not change the
    // recommendation.
    auto first = ModelCatalogue::recommendedModels();
    auto second = ModelCatalogue::recommendedModels();
    EXPECT_EQ(first.defaultModel, "openai_whisper-base");
    EXPECT_EQ(first, second);
    EXPECT_TRUE(log.has("Running on " + ModelCatalogue::deviceIdentifier()));
    EXPECT_TRUE(log.has("No device support found for " + ModelCatalogue::deviceIdentifier() + ", using default"));
    auto console = log.console();
    // The console line is written at most once per process (earlier tests may have written it).
    EXPECT_LE(std::count_if(console.begin(), console.end(),
                            [](const std::string& l) { return l.find("default support applies") != std::string::npos; }),
              1);
}

TEST(ModelCatalogue, OffersOnlyWhatThePresentedRepositoryDelivers) {
    std::set<std::string> presented;
    // The presented set is the folder of every variant the repository wrapper offers.
    for (const auto& variant : platform::hub::WhisperModelRepository::variants()) presented.insert(variant.folder);
    RecognizerLog log;
    const auto support = Murova::recommendedModels();
    // The recommended supported list must equal that set exactly, with no extra and no missing
    // names.
    EXPECT_EQ(std::set<std::string>(support.supported.begin(), support.supported.end()), presented);
    EXPECT_TRUE(presented.count(support.defaultModel));
    // Device families keep their choice within the same folders.
    for (const auto& entry : ModelCatalogue::presentedModelSupportConfig().deviceSupports) {
        EXPECT_TRUE(presented.count(entry.models.defaultModel)) << entry.models.defaultModel;
        for (const auto& name : entry.models.supported) EXPECT_TRUE(presented.count(name)) << name;
    }
    // The built-in table itself is left as it is: it names more than can be had here.
    EXPECT_EQ(Constants::knownModels().size(), 22u);
    // This test host must not be reported as a simulator.
    EXPECT_FALSE(Murova::isRunningOnSimulator);
    EXPECT_EQ(Murova::formatModelFiles({"openai_whisper-tiny/config.json", "openai_whisper-base/config.json"}),
              (std::vector<std::string>{"openai_whisper-tiny", "openai_whisper-base"}));
}

using ModelDownloadTest = test_hub::TempFolderTest;

namespace {

void serveCheckpoint(FakeHub& hub, const std::string& repo) {
    // Each checkpoint file is served under repo with a small JSON body naming the file, so the
    // download has content to fetch and check.
    for (const auto& f : platform::hub::WhisperModelRepository::checkpointFiles()) hub.addFile(repo, f, {"{\"file\": \"" + f + "\"}"});
}

}  // namespace

TEST_F(ModelDownloadTest, LargeV3IsFoundWithTheSecondGlobAndDownloaded) {
    FakeHub hub;
    serveCheckpoint(hub, "openai/whisper-large-v3");
    RecognizerLog log;
    std::vector<double> fractions;
    // Downloads "large-v3" from the default repository with token "tok", recording each progress
    // fraction.
    auto folder = ModelCatalogue::download("large-v3", base, false, std::string(Constants::defaultModelRepository), "tok",
                                           hub.endpoint(),
                                           [&](const platform::hub::HubProgress& p) { fractions.push_back(p.fractionCompleted()); });
    ASSERT_TRUE(folder) << describe(folder.error());
    // The model folder must sit under base/models/ostrelinc/murova-coreml, named after the matched
    // folder.
    EXPECT_EQ(*folder, base / "models" / "ostrelinc" / "murova-coreml" / "openai_whisper-large-v3");
    EXPECT_TRUE(platform::hub::WhisperModelRepository::isComplete(*folder));
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    const std::vector<std::string> expected = {
        "Searching for models matching \"*large-v3/*\" in ostrelinc/murova-coreml",
        "Multiple models found matching \"*large-v3/*\"",
        "Searching for models matching \"*openai*large-v3/*\" in ostrelinc/murova-coreml",
        "Downloading model openai_whisper-large-v3...",
    };
    auto lines = log.lines();
    auto at = lines.begin();
    for (const auto& line : expected) {
        // Searching on from the previous match checks the order of the expected lines without
        // requiring them to be adjacent.
        at = std::find(at, lines.end(), line);
        EXPECT_NE(at, lines.end()) << "missing or out of order: " << line;
    }
    EXPECT_FALSE(log.startingWith("Progress: ").empty());
    // No log line may contain tok followed by a quote, so the token must not be written quoted
    // into the log.
    for (const auto& line : lines) EXPECT_EQ(line.find("tok\""), std::string::npos);
}

TEST_F(ModelDownloadTest, UnknownVariantFailsWithTheSecondGlobInTheMessage) {
    FakeHub hub;
    RecognizerLog log;
    auto folder = ModelCatalogue::download("nonexistent", base, false, std::string(Constants::defaultModelRepository),
                                           std::nullopt, hub.endpoint());
    ASSERT_FALSE(folder);
    ASSERT_TRUE(std::holds_alternative<WhisperError>(folder.error()));
    const auto& error = std::get<WhisperError>(folder.error());
    EXPECT_EQ(error.kind(), WhisperError::Kind::modelsUnavailable);
    // The returned error must name the second glob, while the log keeps the first one's miss.
    EXPECT_EQ(error.message(), "No models found matching \"*openai*nonexistent/*\" in ostrelinc/murova-coreml");
    EXPECT_TRUE(log.has("No models found matching \"*nonexistent/*\""));
    // A failed lookup must leave the download base empty.
    EXPECT_TRUE(std::filesystem::is_empty(base));
}

TEST_F(ModelDownloadTest, DownloadFailureOfTheHubIsPassedOnAndLeavesNothingPresent) {
    FakeHub hub;  // serves no checkpoint: the source listing is a 404
    auto folder = ModelCatalogue::download("tiny", base, false, std::string(Constants::defaultModelRepository),
                                           std::nullopt, hub.endpoint());
    ASSERT_FALSE(folder);
    ASSERT_TRUE(std::holds_alternative<platform::hub::HubError>(folder.error()));
    // The hub's 404 must come back as a HubError of kind notFound, not as a WhisperError.
    EXPECT_EQ(std::get<platform::hub::HubError>(folder.error()).kind, platform::hub::HubError::Kind::notFound);
    // The model folder must not exist after the failure.
    EXPECT_FALSE(std::filesystem::exists(base / "models/ostrelinc/murova-coreml/openai_whisper-tiny"));
}

TEST_F(ModelDownloadTest, SupportConfigComesFromTheRepositoryOrFallsBack) {
    FakeHub hub;
    // An entry naming this machine, so that the remote table decides.
    hub.addFile("someone/models", "config.json",
                {R"({"name": "someone", "version": "2", "device_support": [{"identifiers": [")" +
                 ModelCatalogue::deviceIdentifier() +
                 R"("], "models": {"default": "openai_whisper-tiny", "supported": ["openai_whisper-tiny"]}}]})"});
    // This config lacks version and device_support, so decoding it must fail.
    hub.addFile("someone/broken", "config.json", {R"({"name": "someone"})"});
    RecognizerLog log;

    auto remote = ModelCatalogue::fetchModelSupportConfig("someone/models", base, std::nullopt, "config.json", hub.endpoint());
    // The repository name comes from the name field inside the served config.
    EXPECT_EQ(remote.repoName, "someone");
    EXPECT_EQ(ModelCatalogue::recommendedRemoteModels("someone/models", base, std::nullopt, "config.json", hub.endpoint()).defaultModel,
              "openai_whisper-tiny");

    // The fake hub serves no config for the default repository, so the fallback named
    // murova-coreml-fallback is expected, with as many known models as the presented variants.
    auto presented = ModelCatalogue::fetchModelSupportConfig(std::string(Constants::defaultModelRepository), base,
                                                             std::nullopt, "config.json", hub.endpoint());
    EXPECT_EQ(presented.repoName, "murova-coreml-fallback");
    EXPECT_EQ(presented.knownModels.size(), platform::hub::WhisperModelRepository::variants().size());
    // The glob "*" must yield exactly the fallback's known models.
    const auto everything = Murova::fetchAvailableModels(std::string(Constants::defaultModelRepository), {"*"}, base,
                                                         std::nullopt, "config.json", hub.endpoint());
    EXPECT_EQ(std::set<std::string>(everything.begin(), everything.end()),
              std::set<std::string>(presented.knownModels.begin(), presented.knownModels.end()));
    EXPECT_TRUE(log.has("No config files found matching \"config.json\" in ostrelinc/murova-coreml, using fallback"));

    // A broken config and an unreachable endpoint (port 1 on loopback) must both fall back to the
    // presented table.
    auto broken = ModelCatalogue::fetchModelSupportConfig("someone/broken", base, std::nullopt, "config.json", hub.endpoint());
    EXPECT_EQ(broken.repoName, "murova-coreml-fallback");
    auto offline = ModelCatalogue::fetchModelSupportConfig("someone/models", base, std::nullopt, "config.json", "http://127.0.0.1:1");
    EXPECT_EQ(offline.repoName, "murova-coreml-fallback");
    // Exactly two fetch-failure lines are expected, one for the broken config and one for the
    // offline fetch; the missing config on the default repository logs the different message
    // checked above.
    EXPECT_EQ(log.startingWith("Fetch model support config failed with error: ").size(), 2u);

    // The available models of this device from the presented table, narrowed by glob.
    auto available = ModelCatalogue::fetchAvailableModels(std::string(Constants::defaultModelRepository), {"*tiny*", "*base"},
                                                          base, std::nullopt, "config.json", hub.endpoint());
    EXPECT_EQ(available, (std::vector<std::string>{"openai_whisper-tiny", "openai_whisper-tiny.en", "openai_whisper-base"}));
}
