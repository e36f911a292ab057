// A downloaded model whose files no longer match what the hub listed is downloaded again on
// the next load, fetching only what differs.
#include "LocalServiceSupport.h"

#include "platform/hub/HubApi.h"
#include "platform/hub/WhisperModelRepository.h"

namespace {

using namespace localservice;
using zeduv::TranscriptionService;

// Gives the service its own defaults store rather than the standard one, so the hub endpoint has
// to be written there too.
class ModelRedownload : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        factory = std::make_shared<FakeFactory>();
        defaults = platform::core::Defaults::inMemory();
        service = TranscriptionService::create(nullptr, {factory, defaults.get(), nullptr});
    }
    // Pumps the main queue for up to 20 s until the load callback fires; on timeout the failed
    // expectation is reported and a default LoadResult is returned.
    TranscriptionService::LoadResult initialize(const std::string& name) {
        std::optional<TranscriptionService::LoadResult> result;
        service->initialize(name, [&](const TranscriptionService::LoadResult& r) { result = r; });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, 20000));
        return result.value_or(TranscriptionService::LoadResult{});
    }

    std::shared_ptr<FakeFactory> factory;
    std::unique_ptr<platform::core::Defaults> defaults;
    std::shared_ptr<TranscriptionService> service;
};

TEST_F(ModelRedownload, AFileCutShortSinceTheDownloadIsFetchedAgainOnTheNextLoad) {
    test_hub::FakeHub hub;
    serveRandomCheckpoint(hub, "tiny");
    // The service reads this store, not the standard defaults that serveRandomCheckpoint wrote to.
    defaults->setString(platform::hub::HubApi::endpointDefaultsKey, hub.endpoint());
    ASSERT_TRUE(initialize("tiny"));
    const fs::path folder = modelsDirectory() / "openai_whisper-tiny";
    const auto weights = fs::file_size(folder / "model.safetensors");
    // Halving the weights leaves the folder present but no longer matching the hub's listing, so
    // it no longer counts as downloaded.
    fs::resize_file(folder / "model.safetensors", weights / 2);
    EXPECT_FALSE(service->isModelDownloaded("tiny"));

    // Created after the first load, so it only sees the second load's lines.
    Console console;
    // Remembers how many requests the hub has seen, so only the second load's requests are counted
    // below.
    const auto before = hub.requestedPaths().size();
    ASSERT_TRUE(initialize("tiny"));
    EXPECT_TRUE(console.has("   Needs download: true"));
    EXPECT_EQ(fs::file_size(folder / "model.safetensors"), weights);
    EXPECT_TRUE(platform::hub::WhisperModelRepository::isComplete(folder));
    const auto paths = hub.requestedPaths();
    std::vector<std::string> fetched(paths.begin() + static_cast<std::ptrdiff_t>(before), paths.end());
    // Of the second load's requests, only those with /resolve/ fetch a file; exactly one means the
    // intact files were kept and only the weights came again.
    EXPECT_EQ(std::count_if(fetched.begin(), fetched.end(),
                            [](const std::string& p) { return p.find("/resolve/") != std::string::npos; }),
              1)
        << "only the weights were fetched again";
}

}  // namespace
