// Loading, downloading, switching and their states, with a stand-in recognizer factory and
// a model hub on 127.0.0.1.
#include "LocalServiceSupport.h"

#include "Zeduv/Engines/SileroMurovaVAD.h"
#include "Zeduv/Engines/VADBox.h"
#include "platform/hub/HubApi.h"
#include "platform/hub/WhisperModelRepository.h"

#include <latch>
#include <thread>

namespace {

using namespace localservice;
using zeduv::LocalModelError;
using zeduv::ServiceState;
using zeduv::TranscriptionService;

// Each test gets a fresh fake factory, in-memory defaults and a service with no detector box;
// every state change is appended to states in order.
class ServiceLoad : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        factory = std::make_shared<FakeFactory>();
        defaults = platform::core::Defaults::inMemory();
        service = TranscriptionService::create(nullptr, {factory, defaults.get(), nullptr});
        service->setOnStateChange([this](const ServiceState& s) { states.push_back(s); });
    }

    // Runs a load operation to its completion.
    TranscriptionService::LoadResult run(const std::function<void(TranscriptionService::LoadCompletion)>& start) {
        std::optional<TranscriptionService::LoadResult> result;
        start([&](const TranscriptionService::LoadResult& r) { result = r; });
        // Pumps the main loop for up to 20 s; on timeout the expectation fails and an empty
        // LoadResult is returned, so the test still reaches its own assertions.
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, 20000));
        return result.value_or(TranscriptionService::LoadResult{});
    }
    // The token defaults to none, so a load cannot be cancelled unless a token is passed.
    TranscriptionService::LoadResult initialize(const std::string& name,
                                                platform::core::CancellationToken cancel = platform::core::CancellationToken::none()) {
        return run([&](auto done) { service->initialize(name, done, cancel); });
    }
    TranscriptionService::LoadResult switchTo(const std::string& name) {
        return run([&](auto done) { service->switchModel(name, done); });
    }
    // Serves the checkpoint and points the defaults' hub endpoint at the local hub, so downloads
    // go there.
    void serveCheckpoint(test_hub::FakeHub& hub, const std::string& variant, bool slow = false) {
        serveRandomCheckpoint(hub, variant, slow);
        defaults->setString(platform::hub::HubApi::endpointDefaultsKey, hub.endpoint());
    }

    std::shared_ptr<FakeFactory> factory;
    std::unique_ptr<platform::core::Defaults> defaults;
    std::shared_ptr<TranscriptionService> service;
    std::vector<ServiceState> states;
};

// A new service is idle, has "base" as its current model and has no recognizer.
TEST_F(ServiceLoad, StartsIdleWithTheDefaults) {
    EXPECT_EQ(service->state(), ServiceState::idle());
    EXPECT_EQ(service->currentModel(), "base");
    EXPECT_EQ(service->modelRepo(), "ostrelinc/murova-coreml");
    EXPECT_FALSE(service->hasRecognizer());
    // Loading states are equal only when both the model name and the progress match; loading
    // without progress differs from loading at 0.5.
    EXPECT_NE(ServiceState::loading("base", 0.5), ServiceState::loading("base"));
    EXPECT_NE(ServiceState::loading("base"), ServiceState::loading("tiny"));
    EXPECT_EQ(ServiceState::loading("base", 0.5), ServiceState::loading("base", 0.5));
}

// A complete folder is already on disk: no download, one factory config, and the states go from
// loading without progress straight to ready.
TEST_F(ServiceLoad, FromDiskWithTheConfigurationTable) {
    auto folder = makeModelFolder("base");
    Console console;
    ASSERT_TRUE(initialize("base"));
    EXPECT_EQ(states, (std::vector<ServiceState>{ServiceState::loading("base"), ServiceState::ready()}));
    EXPECT_TRUE(service->hasRecognizer());
    EXPECT_EQ(defaults->string("selectedModel"), "base");
    EXPECT_TRUE(factory->downloads.empty());

    ASSERT_EQ(factory->configs.size(), 1u);
    const auto& config = factory->configs[0];
    EXPECT_EQ(config.model, "base");
    EXPECT_EQ(config.modelFolder, folder);
    // The service was made without a box, so no detector is passed on.
    EXPECT_EQ(config.voiceActivityDetector, nullptr);  // no detector service
    EXPECT_TRUE(config.verbose);
    EXPECT_EQ(config.logLevel, ostrelcore::Logging::LogLevel::info);
    EXPECT_TRUE(config.prewarm);
    EXPECT_FALSE(config.load.has_value());
    EXPECT_FALSE(config.download);
    EXPECT_FALSE(config.useBackgroundDownloadSession);

    // The expected console lines, in order; other lines may come between them.
    const std::vector<std::string> expected = {"🔧 Initializing Murova...", "   Model: base", "   Needs download: false",
                                               "🎙️ Murova VAD: none (Silero unavailable)", "✅ Model found locally",
                                               "📂 Loading model from disk...", "📊 Model info:",
                                               "   - Model path: " + folder.string()};
    auto lines = console.lines();
    auto at = lines.begin();
    for (const auto& line : expected) {
        // Each search starts at the previous match, so the lines must appear in this order; once a
        // line is missed, at is end and every later line is reported too.
        at = std::find(at, lines.end(), line);
        EXPECT_NE(at, lines.end()) << "missing or out of order: " << line;
    }
    EXPECT_TRUE(console.hasPrefix("✅ Murova initialized in "));
}

TEST_F(ServiceLoad, TheDetectorOfTheBoxGoesIntoTheConfiguration) {
    // A detector with 4096-sample frames that always reports one zero probability; it only has to
    // be wrapped and passed on.
    class Silent : public platform::vad::FrameDetector {
    public:
        std::size_t frameLength() const override { return 4096; }
        platform::core::Expected<std::vector<float>, platform::core::Error> process(std::span<const float>) const override {
            return std::vector<float>{0.0f};
        }
    };
    // The box builds the Silero service from the fake detector instead of a model file.
    auto box = std::make_shared<zeduv::VADBox>([] {
        return platform::core::Expected<std::shared_ptr<zeduv::SileroVADService>, platform::core::Error>(
            std::make_shared<zeduv::SileroVADService>(std::make_shared<Silent>()));
    });
    service = TranscriptionService::create(box, {factory, defaults.get(), nullptr});
    makeModelFolder("base");
    Console console;
    ASSERT_TRUE(initialize("base"));
    EXPECT_TRUE(console.has("🎙️ Murova VAD: Silero"));
    // The config's detector must be the wrapper type; its frame length comes from the fake
    // detector, with no overlap, the 16 kHz rate and a 0.5 threshold.
    auto* detector = dynamic_cast<zeduv::SileroMurovaVAD*>(factory->configs.at(0).voiceActivityDetector.get());
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(detector->sampleRate(), 16000);
    EXPECT_EQ(detector->frameLengthSamples(), 4096);
    EXPECT_EQ(detector->frameOverlapSamples(), 0);
    EXPECT_FLOAT_EQ(detector->threshold(), 0.5f);
}

TEST_F(ServiceLoad, DownloadsTheCheckpointFromTheHubWithProgress) {
    test_hub::FakeHub hub;
    serveCheckpoint(hub, "tiny");
    // A folder without a compiled model is not a download: it is fetched again.
    fs::create_directories(modelsDirectory() / "openai_whisper-tiny");
    Console console;
    ASSERT_TRUE(initialize("tiny"));
    EXPECT_TRUE(console.has("   Needs download: true"));
    EXPECT_TRUE(console.has("📥 Model not found locally, will download from Hugging Face..."));
    EXPECT_TRUE(console.has("   Repository: ostrelinc/murova-coreml"));
    EXPECT_TRUE(console.has("📥 Download progress: 100%"));
    EXPECT_TRUE(console.has("✅ Model downloaded to: " + (modelsDirectory() / "openai_whisper-tiny").string()));

    // At least four states: loading at 0.0, one progress state, loading without progress, ready.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states.front(), ServiceState::loading("tiny", 0.0));
    EXPECT_EQ(states[states.size() - 2], ServiceState::loading("tiny"));
    EXPECT_EQ(states.back(), ServiceState::ready());
    std::vector<double> fractions;
    // Every state between the first and the last two must be loading with a progress; e.g. with
    // six states, indices 1 to 3 are checked.
    for (std::size_t i = 1; i + 2 < states.size(); ++i) {
        ASSERT_TRUE(states[i].isLoading() && states[i].progress()) << states[i].description();
        fractions.push_back(*states[i].progress());
    }
    ASSERT_FALSE(fractions.empty());
    // Progress fractions never go back and end at 1.0.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);

    EXPECT_TRUE(service->isModelDownloaded("tiny"));
    // The repository's own completeness check confirms the download filled the folder, not just
    // the empty folder the test made.
    EXPECT_TRUE(platform::hub::WhisperModelRepository::isComplete(modelsDirectory() / "openai_whisper-tiny"));
    EXPECT_TRUE(service->diskSizeText("tiny").has_value());
    EXPECT_EQ(defaults->string("selectedModel"), "tiny");
}

TEST_F(ServiceLoad, FailedDownloadEndsInErrorWithNoFolderLeft) {
    test_hub::FakeHub hub;  // serves nothing
    defaults->setString(platform::hub::HubApi::endpointDefaultsKey, hub.endpoint());
    // The standard store is pointed at the empty hub as well as the in-memory one.
    platform::core::Defaults::standard().setString(platform::hub::HubApi::endpointDefaultsKey, hub.endpoint());
    auto result = initialize("small");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, LocalModelError::Kind::downloadFailed);
    EXPECT_EQ(states.back(), ServiceState::error(result.error().detail));
    // A failed download removes its partial folder and leaves selectedModel unset.
    EXPECT_FALSE(fs::exists(modelsDirectory() / "openai_whisper-small"));
    EXPECT_FALSE(defaults->string("selectedModel"));
    // The folders made for models are private, like every folder the application makes.
    for (fs::path folder = modelsDirectory(); folder != root / "Documents"; folder = folder.parent_path()) {
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    }
}

TEST_F(ServiceLoad, CancellingDuringTheDownloadEndsIdleAndRemovesTheFolder) {
    test_hub::FakeHub hub;
    serveCheckpoint(hub, "base", /*slow=*/true);
    // The token is registered as the loading task and also passed to initialize, so cancelling
    // loadingTask() cancels this load.
    platform::core::CancellationToken cancel;
    service->setLoadingTask(cancel);
    Console console;
    std::optional<TranscriptionService::LoadResult> result;
    service->initialize("base", [&](const auto& r) { result = r; }, cancel);
    // Cancel once the download has made progress.
    ASSERT_TRUE(pumpUntil([&] { return !states.empty() && states.back().progress().value_or(0) > 0; }, 20000));
    service->loadingTask()->cancel();
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }, 20000));
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().isCancelled()) << result->error().detail;
    // Cancellation ends idle, not in error, and removes the partly downloaded folder.
    EXPECT_EQ(states.back(), ServiceState::idle());
    EXPECT_FALSE(fs::exists(modelsDirectory() / "openai_whisper-base"));
    EXPECT_FALSE(service->isModelDownloaded("base"));
}

TEST_F(ServiceLoad, ABrokenModelOnDiskEndsInErrorAndStays) {
    auto folder = makeModelFolder("base");
    // Every load fails with this detail, which the error state must carry verbatim.
    factory->loadFails = [](const auto&) {
        return std::optional<LocalModelError>(LocalModelError{LocalModelError::Kind::loadFailed, "Model file not found at x"});
    };
    auto result = initialize("base");
    ASSERT_FALSE(result);
    EXPECT_EQ(states.back(), ServiceState::error("Model file not found at x"));
    // A failed load keeps the model files.
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_FALSE(service->hasRecognizer());
}

TEST_F(ServiceLoad, SwitchFailureRestoresThePreviousModel) {
    makeModelFolder("base");
    ASSERT_TRUE(initialize("base"));
    auto loaded = service->recognizer();
    // Once base has loaded, every download fails with "offline"; medium has no folder, so the
    // switch must download it.
    factory->download_ = [](const std::string&, const auto&, const auto&) {
        return platform::core::Expected<fs::path, murova::ModelDownloadError>(
            platform::core::unexpected(murova::ModelDownloadError(murova::WhisperError::modelsUnavailable("offline"))));
    };
    Console console;
    states.clear();
    auto result = switchTo("medium");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().detail, "offline");
    EXPECT_TRUE(console.has("🔄 Switching model to: medium"));
    EXPECT_TRUE(console.has("⚠️ Model switch failed, restored previous model: base"));
    // The switch reports the failure and then returns to ready with the old recognizer.
    EXPECT_EQ(states, (std::vector<ServiceState>{ServiceState::loading("medium", 0.0), ServiceState::error("offline"),
                                                 ServiceState::ready()}));
    EXPECT_EQ(service->currentModel(), "base");
    EXPECT_EQ(service->recognizer(), loaded);
    // The same recognizer object, not a reload, and selectedModel still names base.
    EXPECT_EQ(defaults->string("selectedModel"), "base");

    // Without a model loaded before, the failure stays.
    auto fresh = TranscriptionService::create(nullptr, {factory, defaults.get(), nullptr});
    std::optional<TranscriptionService::LoadResult> second;
    fresh->switchModel("medium", [&](const auto& r) { second = r; });
    ASSERT_TRUE(pumpUntil([&] { return second.has_value(); }));
    EXPECT_EQ(fresh->state(), ServiceState::error("offline"));
}

TEST_F(ServiceLoad, SwitchSucceedsAndDeletingTheLoadedModelKeepsItInMemory) {
    makeModelFolder("base");
    makeModelFolder("small");
    ASSERT_TRUE(initialize("base"));
    ASSERT_TRUE(switchTo("small"));
    EXPECT_EQ(service->currentModel(), "small");
    EXPECT_EQ(defaults->string("selectedModel"), "small");
    // Deleting the loaded model's folder succeeds, and the recognizer in memory stays usable.
    ASSERT_TRUE(service->deleteModel("small"));
    EXPECT_EQ(service->state(), ServiceState::ready());
    EXPECT_TRUE(service->hasRecognizer());
}

// A load of one model that fails while another model is downloading must not remove the
// first model's complete folder.
TEST_F(ServiceLoad, AFailedLoadNeverRemovesAnotherModelsFolder) {
    auto base = makeModelFolder("base");
    // Holds the medium download open until released, so the base load runs and fails while the
    // download is pending.
    std::latch release(1);
    factory->download_ = [&](const std::string&, const auto&, const auto&) {
        release.wait();
        return platform::core::Expected<fs::path, murova::ModelDownloadError>(
            platform::core::unexpected(murova::ModelDownloadError(murova::WhisperError::modelsUnavailable("gone"))));
    };
    // Only the base load fails; medium would load if its download succeeded.
    factory->loadFails = [](const zeduv::RecognizerConfig& config) {
        return config.model == "base" ? std::optional<LocalModelError>(LocalModelError{LocalModelError::Kind::loadFailed, "broken"})
                                      : std::nullopt;
    };
    std::optional<TranscriptionService::LoadResult> downloading;
    service->initialize("medium", [&](const auto& r) { downloading = r; });
    // Waits until the download has begun before starting the failing load.
    ASSERT_TRUE(pumpUntil([&] { return !factory->downloads.empty(); }));
    auto failed = initialize("base");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(fs::exists(base));
    release.count_down();
    ASSERT_TRUE(pumpUntil([&] { return downloading.has_value(); }));
    // Checked again after medium's download fails, because its clean-up runs only then.
    EXPECT_TRUE(fs::exists(base));
}

// A load that finishes after a newer one was asked for is dropped: the newer recognizer,
// model and state stay.
TEST_F(ServiceLoad, ALateLoadNeverReplacesANewerOne) {
    makeModelFolder("base");
    std::latch release(1);
    // The medium download blocks until released and then makes a valid folder, so its load would
    // succeed if it were kept.
    factory->download_ = [&](const std::string& variant, const auto&, const auto&) {
        release.wait();
        return platform::core::Expected<fs::path, murova::ModelDownloadError>(makeModelFolder(variant));
    };
    std::optional<TranscriptionService::LoadResult> late;
    service->switchModel("medium", [&](const auto& r) { late = r; });
    ASSERT_TRUE(pumpUntil([&] { return !factory->downloads.empty(); }));
    // The base load is asked for after medium and finishes first.
    ASSERT_TRUE(initialize("base"));
    const auto newer = service->recognizer();
    Console console;
    release.count_down();
    ASSERT_TRUE(pumpUntil([&] { return late.has_value(); }));
    ASSERT_FALSE(*late);
    // The older load reports cancellation and leaves the newer model, recognizer and ready state.
    EXPECT_TRUE(late->error().isCancelled());
    EXPECT_TRUE(console.has("⚠️ Dropped the load of medium: a newer model load replaced it"));
    EXPECT_EQ(service->recognizer(), newer);
    EXPECT_EQ(service->currentModel(), "base");
    EXPECT_EQ(defaults->string("selectedModel"), "base");
    EXPECT_EQ(service->state(), ServiceState::ready());
}

// A progress report that arrives after its load finished leaves the state ready.
TEST_F(ServiceLoad, ALateProgressReportDoesNotReopenLoading) {
    // The callback is kept so it can be called again after the load has finished.
    murova::ModelDownloadProgressCallback kept;
    factory->download_ = [&](const std::string& variant, const murova::ModelDownloadProgressCallback& progress, const auto&) {
        kept = progress;
        platform::hub::HubProgress half;
        half.totalBytes = 10;
        half.completedBytes = 5;
        // 5 of 10 bytes gives the 0.5 progress state.
        progress(half);
        return platform::core::Expected<fs::path, murova::ModelDownloadError>(makeModelFolder(variant));
    };
    ASSERT_TRUE(initialize("tiny"));
    // Loading at 0.0, then 0.5 from the report, then loading without progress while the model
    // builds, then ready.
    EXPECT_EQ(states, (std::vector<ServiceState>{ServiceState::loading("tiny", 0.0), ServiceState::loading("tiny", 0.5),
                                                 ServiceState::loading("tiny"), ServiceState::ready()}));
    platform::hub::HubProgress late;
    late.totalBytes = 10;
    late.completedBytes = 9;
    // The late report comes from another thread, as download callbacks can.
    std::thread([&] { kept(late); }).join();
    // Runs the main queue for 50 ms, so any state change the late report posted is applied before
    // the checks.
    platform::core::Dispatch::main().runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(service->state(), ServiceState::ready());
    EXPECT_EQ(states.back(), ServiceState::ready());
}

// A download with a file the hub lists without a size has no known share, however many
// bytes arrive: the state shows no percentage and the console never says 100 %.
TEST_F(ServiceLoad, ADownloadOfUnknownSizeShowsNoPercentage) {
    factory->download_ = [&](const std::string& variant, const murova::ModelDownloadProgressCallback& progress, const auto&) {
        platform::hub::HubProgress report;
        report.totalBytes = 10;  // the listed companions; the weights have no size
        report.bytesKnown = false;
        report.totalFiles = 2;
        // Completed bytes reach the listed total of 10 and then go far beyond it; with bytesKnown
        // false no fraction is shown.
        for (std::uint64_t bytes : {5, 10, 400, 90000}) {
            report.completedBytes = bytes;
            report.completedFiles = bytes >= 10 ? 1 : 0;
            progress(report);
        }
        return platform::core::Expected<fs::path, murova::ModelDownloadError>(makeModelFolder(variant));
    };
    Console console;
    ASSERT_TRUE(initialize("tiny"));
    // No loading state carries a percentage.
    EXPECT_EQ(states, (std::vector<ServiceState>{ServiceState::loading("tiny", 0.0), ServiceState::loading("tiny"),
                                                 ServiceState::loading("tiny"), ServiceState::ready()}));
    EXPECT_FALSE(console.hasPrefix("📥 Download progress:"));
    const auto lines = console.lines();
    // The unknown-size notice is logged once for the whole download, not once per report.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "📥 Download size unknown: no progress percentage"), 1);
}

TEST_F(ServiceLoad, ANameOutsideTheCatalogueNeverBecomesAPath) {
    // A file outside the models folder, which a path built from the name would reach.
    fs::create_directories(root / "Documents/huggingface/keep");
    std::ofstream(root / "Documents/huggingface/keep/notes.txt") << "mine";
    // The name climbs out of the models folder; it must be rejected before any download or factory
    // call.
    auto result = initialize("../../../keep");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, LocalModelError::Kind::invalidModelName);
    EXPECT_EQ(service->state().kind(), ServiceState::Kind::error);
    EXPECT_TRUE(fs::exists(root / "Documents/huggingface/keep/notes.txt"));
    EXPECT_TRUE(factory->downloads.empty());
    EXPECT_TRUE(factory->configs.empty());
}

TEST_F(ServiceLoad, NoDocumentsFolderIsAClearError) {
    // A regular file stands where a folder is needed, so the Documents folder under it cannot
    // exist.
    std::ofstream(root / "file") << "x";
    ::setenv("XDG_DOCUMENTS_DIR", (root / "file/Documents").c_str(), 1);
    auto result = initialize("base");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, LocalModelError::Kind::noModelsFolder);
    // The error detail names the unusable folder.
    EXPECT_NE(result.error().detail.find((root / "file/Documents").string()), std::string::npos);
    EXPECT_EQ(service->state().kind(), ServiceState::Kind::error);
    EXPECT_TRUE(factory->downloads.empty());
}

}  // namespace
