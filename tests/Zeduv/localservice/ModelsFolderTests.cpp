// The catalogue, the models folder, the on-disk test, sizes and deletion.
#include "LocalServiceSupport.h"

#include "kit/FileSizeText.h"
#include "kit/ModelInfo.h"
#include "kit/WhisperShape.h"
#include "platform/hub/ListingRecord.h"

namespace {

using namespace localservice;
using zeduv::TranscriptionService;

// Names must match exactly: "Base" and "large-v3-turbo" fail while "base" and "large-v3_turbo"
// succeed, and lookups reach retired rows as well as current ones.
TEST(ModelInfo, LookupIsExactAndCoversRetiredRows) {
    auto base = kit::ModelInfo::named("base");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->displayName, "Base");
    auto small = kit::ModelInfo::named("small");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->displayName, "Small");
    EXPECT_EQ(kit::ModelInfo::named("large-v3_turbo")->displayName, "Large v3 Turbo");
    for (const char* unknown : {"Base", "large-v3--turbo", "large-v3-turbo", ""}) EXPECT_FALSE(kit::ModelInfo::named(unknown)) << unknown;
    // Three current and two retired rows: the five names the size test below finds.
    EXPECT_EQ(kit::ModelInfo::all().size(), 3u);
    EXPECT_EQ(kit::ModelInfo::retired().size(), 2u);
}

// What a download fetches: model.safetensors in the format its repository publishes (float32,
// binary16 for the turbo) and about 2.8 MB of tokenizer and configuration files.
TEST(ModelInfo, SizesAreWhatTheDownloadFetches) {
    const std::pair<const char*, const char*> sizes[] = {
        {"base", "~290MB"}, {"medium", "~3.1GB"}, {"large-v3_turbo", "~1.6GB"}, {"tiny", "~150MB"}, {"small", "~970MB"},
    };
    for (const auto& [name, size] : sizes) EXPECT_EQ(kit::ModelInfo::named(name)->size, size) << name;

    // Below a billion bytes the figure is shown in MB to two significant digits; at the boundary,
    // 994,900,000 still reads "~990MB" while 995,000,000 rounds up to "~1.0GB"; zero still reads
    // "~1MB".
    const std::pair<std::uint64_t, const char*> rounding[] = {
        {0, "~1MB"},           {7'400'000, "~7MB"},      {9'600'000, "~10MB"},     {153'811'499, "~150MB"},
        {293'144'619, "~290MB"}, {969'708'587, "~970MB"}, {994'900'000, "~990MB"},  {995'000'000, "~1.0GB"},
        {1'620'525'099, "~1.6GB"}, {3'058'200'619, "~3.1GB"}, {12'340'000'000, "~12.3GB"},
    };
    for (const auto& [bytes, text] : rounding) EXPECT_EQ(kit::ModelInfo::approximateSize(bytes), text) << bytes;
}

// The parameter count is checked against a real hub checkpoint: every tensor byte of the
// random-weight one (d_model 4, one layer each side, ffn 4, float32) and nothing else.
TEST(WhisperShape, CountsExactlyTheTensorsOfAHubCheckpoint) {
    const auto file = std::filesystem::path(ZEDUV_SHARED_DATA) / "whisper-weights-tiny-random/whisper-tiny-random.safetensors";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    // A safetensors file starts with an 8-byte little-endian header length.
    unsigned char length[8] = {};
    in.read(reinterpret_cast<char*>(length), 8);
    std::uint64_t headerBytes = 0;
    // Reading from the last byte down puts length[0] in the lowest place: bytes 0x10 then seven
    // zeros give 16.
    for (int i = 7; i >= 0; --i) headerBytes = headerBytes << 8 | length[i];
    // All that follows the length and the header is tensor data.
    const std::uint64_t tensorBytes = fs::file_size(file) - 8 - headerBytes;

    const kit::WhisperShape random{80, 4, 4, 1, 1, 51865};
    // At 4 bytes a parameter, these 216,632 parameters come to 866,528 bytes, which must equal the
    // file's tensor bytes exactly.
    EXPECT_EQ(random.parameterCount(), 216632u);
    EXPECT_EQ(random.checkpointBytes(4), tensorBytes);
    // The model card's figures: base 74 M, turbo about 809 M.
    EXPECT_EQ((kit::WhisperShape{80, 512, 2048, 6, 6, 51865}.parameterCount()), 72'593'920u);
    EXPECT_EQ((kit::WhisperShape{128, 1280, 5120, 32, 4, 51866}.parameterCount()), 808'878'080u);
}

TEST(ModelInfo, RecommendationByMemory) {
    EXPECT_EQ(kit::ModelInfo::recommended(8ULL << 30).name, "base");
    // Just under 16 GiB still gets base; exactly 16 GiB moves up to medium.
    EXPECT_EQ(kit::ModelInfo::recommended((16ULL << 30) - 1).name, "base");
    EXPECT_EQ(kit::ModelInfo::recommended(16ULL << 30).name, "medium");
    EXPECT_GT(kit::ModelInfo::physicalMemory(), 0u);
}

TEST(FileSizeText, DecimalUnits) {
    // Below 1000 bytes the count is spelled out; above it, decimal units rounded half up: 1499
    // gives 1 KB, 1500 gives 2 KB, and 999,500 carries over to 1 MB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "Zero KB"},          {1, "1 byte"},          {999, "999 bytes"},       {1000, "1 KB"},
        {1499, "1 KB"},          {1500, "2 KB"},         {999499, "999 KB"},       {999500, "1 MB"},
        {145300000, "145.3 MB"}, {2000000, "2 MB"},      {1460000000, "1.46 GB"}, {3000000000, "3 GB"},
        {2500000000000, "2.5 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(kit::fileSizeText(bytes), text) << bytes;
}

TEST(ModelName, OnlyCatalogueOrPlainNames) {
    for (const char* ok : {"base", "large-v3_turbo", "tiny.en", "large-v3-v20240930", "distil-large-v3"}) {
        EXPECT_TRUE(TranscriptionService::isAcceptableModelName(ok)) << ok;
    }
    // Empty names, paths, dot sequences, spaces, trailing slashes and control characters are all
    // refused.
    for (const char* bad : {"", "..", "../../Documents", "base/../..", "a b", "base/", "/etc", "x..y", "tiny\n"}) {
        EXPECT_FALSE(TranscriptionService::isAcceptableModelName(bad)) << bad;
    }
}

using ModelsFolder = ServiceTest;

TEST_F(ModelsFolder, FolderLayoutAndOnDiskTest) {
    auto service = TranscriptionService::create(nullptr);
    EXPECT_EQ(service->getModelsDirectory(), modelsDirectory());
    EXPECT_EQ(*service->modelFolder("base"), modelsDirectory() / "openai_whisper-base");
    EXPECT_FALSE(service->isModelDownloaded("base"));  // no folder

    auto folder = modelsDirectory() / "openai_whisper-base";
    fs::create_directories(folder / "sub/AudioEncoder.mlmodelc");
    fs::create_directories(folder / ".MelSpectrogram.mlmodelc");
    std::ofstream(folder / "config.json") << "{}";
    // Compiled models count only as direct, visible entries of the folder.
    EXPECT_FALSE(service->isModelDownloaded("base"));  // only hidden or nested compiled models
    EXPECT_FALSE(service->diskSizeText("base"));

    // A plain empty file with the compiled-model name counts just as a directory would.
    std::ofstream(folder / "AudioEncoder.mlmodelc");  // an empty item is enough
    EXPECT_TRUE(service->isModelDownloaded("base"));
    EXPECT_TRUE(TranscriptionService::folderContainsCompiledModel(folder));
    EXPECT_FALSE(TranscriptionService::folderContainsCompiledModel(root / "missing"));
    // A name that climbs out of the models folder is never reported as downloaded.
    EXPECT_FALSE(service->isModelDownloaded("../../.."));
}

TEST_F(ModelsFolder, SizeCountsVisibleRegularFilesBelowTheFolder) {
    auto service = TranscriptionService::create(nullptr);
    auto folder = makeModelFolder("small");  // 2 + 1000 bytes
    std::ofstream(folder / "AudioEncoder.mlmodelc/weights.bin") << std::string(1500000, 'w');
    std::ofstream(folder / ".hidden") << std::string(5000000, 'h');
    fs::create_directories(folder / ".cache");
    std::ofstream(folder / ".cache/blob") << std::string(5000000, 'h');
    // 1002 bytes from makeModelFolder plus the 1,500,000-byte weights file; the hidden file and
    // everything under .cache are left out.
    EXPECT_EQ(TranscriptionService::directorySize(folder), 1501002u);
    EXPECT_EQ(service->diskSizeText("small"), "1.5 MB");
    EXPECT_EQ(TranscriptionService::directorySize(root / "missing"), 0u);
}

// Once a download has started, the hub's listing kept with the folder gives the figure; it
// agrees with the catalogue's.
TEST_F(ModelsFolder, TheKeptListingGivesTheSameFigureAsTheCatalogue) {
    auto service = TranscriptionService::create(nullptr);
    auto folder = makeModelFolder("base");
    // With no listing kept, the figure comes from the catalogue row.
    EXPECT_EQ(service->downloadSizeText("base"), "~290MB");  // no listing kept: the catalogue's

    // The base shape at 4 bytes a parameter is 290,375,680 bytes, plus 28,000; with the other four
    // files this listing totals 293,172,619 bytes, which rounds to "~290MB".
    const std::uint64_t checkpoint = kit::WhisperShape{80, 512, 2048, 6, 6, 51865}.checkpointBytes(4) + 28'000;
    ASSERT_TRUE(platform::hub::ListingRecord::write(folder, {{"config.json", 1983, {}},
                                                             {"generation_config.json", 3807, {}},
                                                             {"tokenizer.json", 2'480'466, {}},
                                                             {"tokenizer_config.json", 282'683, {}},
                                                             {"model.safetensors", checkpoint, {}}}));
    EXPECT_EQ(service->downloadSizeText("base"), kit::ModelInfo::named("base")->size);

    // Rewriting the listing replaces it; 612,000,000 bytes round to "~610MB".
    ASSERT_TRUE(platform::hub::ListingRecord::write(folder, {{"model.safetensors", 612'000'000, {}}}));
    EXPECT_EQ(service->downloadSizeText("base"), "~610MB") << "a listing that says otherwise wins";
}

TEST_F(ModelsFolder, DeleteRemovesOnlyTheModelFolder) {
    auto service = TranscriptionService::create(nullptr);
    Console console;
    // Deleting a model that is not on disk still succeeds, and logs no deletion line.
    EXPECT_TRUE(service->deleteModel("medium"));  // not on disk: nothing to do
    EXPECT_FALSE(console.hasPrefix("🗑️"));

    auto folder = makeModelFolder("medium");
    auto other = makeModelFolder("base");
    ASSERT_TRUE(service->deleteModel("medium"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(console.has("🗑️ Deleted model: medium"));

    // A name that would lead out of the models folder is refused and touches nothing.
    fs::create_directories(root / "Documents/keep");
    // The refusal comes as an invalidModelName error, and the folder outside the models directory
    // is left in place.
    auto refused = service->deleteModel("../../../keep");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, zeduv::LocalModelError::Kind::invalidModelName);
    EXPECT_TRUE(fs::exists(root / "Documents/keep"));
}

}  // namespace
