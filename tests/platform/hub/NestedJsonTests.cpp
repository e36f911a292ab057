// JSON nested far deeper than any real file, from the hub and in a model's folder: each reader
// fails as it does for other damage, none of them crashes.
#include "Murova/ModelSupportConfig.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/http/FakeServer.h"
#include "platform/hub/HubApi.h"
#include "platform/hub/ListingRecord.h"
#include "platform/ml/Safetensors.h"
#include "platform/ml/StageManifest.h"
#include "platform/ml/WhisperConfig.h"
#include "platform/tokenizer/Tokenizer.h"

#include "HubTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using NestedJson = test_hub::TempFolderTest;

// A value inside 100,000 arrays: valid JSON, 200 KB.
const std::string deep = std::string(100000, '[') + std::string(100000, ']');

// A safetensors file whose header holds `header`, followed by four bytes of data.
std::string safetensors(const std::string& header) {
    // The first 8 bytes hold the header length, least significant byte first, as the safetensors
    // format requires.
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((header.size() >> (8 * i)) & 0xFF);
    // Four zero bytes follow, matching the data_offsets [0,4] that the cases write into the
    // header.
    return bytes + header + std::string(4, '\0');
}

TEST_F(NestedJson, EveryModelReaderFailsWithoutCrashing) {
    testsupport::FakeServer hub;
    // Every model-info request is answered with a listing whose lfs value is the deeply nested
    // array.
    hub.server.Get(R"(/api/models/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"siblings":[{"rfilename":"config.json","lfs":)" + deep + "}]}", "application/json");
    });
    hub.start();

    // ASSERT_TRUE inside this void lambda returns only from the lambda, so a failed write is
    // reported and the case goes on to read.
    auto write = [&](const std::string& name, const std::string& text) {
        ASSERT_TRUE(platform::core::writeFileAtomically(base / name, text));
    };
    struct Case {
        const char* reader;
        std::function<bool()> fails;  // plants the file and reads it
    };
    const std::vector<Case> cases = {
        {"the hub's file list",
         [&] {
             platform::hub::HubApi::Options options;
             options.downloadBase = base;
             options.endpoint = hub.base();
             // The listing must fail as invalidResponse rather than crash while parsing.
             auto listed = platform::hub::HubApi(options).getFilenames(test_hub::tinyRepo, {"*"});
             return !listed && listed.error().kind == platform::hub::HubError::Kind::invalidResponse;
         }},
        {"the folder's listing record",
         [&] {
             // The nested array stands where the sha256 value belongs.
             write(platform::hub::ListingRecord::fileName, R"({"files":{"config.json":{"size":1,"sha256":)" + deep + "}}}");
             return !platform::hub::ListingRecord::read(base);
         }},
        {"tokenizer.json",
         [&] {
             write("tokenizer.json", R"({"model":)" + deep + "}");
             return !platform::tokenizer::TokenizerFiles::readData(base);
         }},
        {"the model support config",
         [] { return !murova::ModelSupportConfig::fromJsonText(R"({"default":)" + deep + "}"); }},
        {"config.json",
         [&] {
             write("config.json", R"({"d_model":)" + deep + "}");
             return !platform::ml::WhisperConfig::load(base);
         }},
        {"a stage manifest",
         [&] {
             write(std::string(platform::ml::stageManifestFileName), R"({"format":"stage","stage":)" + deep + "}");
             return !platform::ml::readStageManifest(base);
         }},
        {"a safetensors header",
         [&] {
             write("model.safetensors",
                   safetensors(R"({"w":{"dtype":)" + deep + R"(,"shape":[1],"data_offsets":[0,4]}})"));
             return !platform::ml::Safetensors::open(base / "model.safetensors");
         }},
    };
    // Each failing case is reported under its reader's name.
    for (const auto& c : cases) EXPECT_TRUE(c.fails()) << c.reader;
}

}  // namespace
