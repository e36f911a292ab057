// The recognizer object over a model folder made from the random-weight checkpoint: its
// configuration, model lifecycle, and transcription entry points.
#include "Murova/Murova.h"
#include "platform/hub/FakeHub.h"
#include "platform/core/Defaults.h"
#include "platform/hub/HubApi.h"
#include "platform/ml/StageManifest.h"
#include "RecognizerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

using namespace murova;
using namespace recognizer_test;
using ostrelcore::ModelState;
namespace fs = std::filesystem;

namespace {

// A complete model folder: the stages over the shared random checkpoint (d_model 4, one
// layer each side, vocabulary 51865) and the multilingual tokenizer files.
class ModelFolder {
public:
    // Writes a small config matching the random checkpoint, links the weights, writes the stage
    // folders and copies the two tokenizer files, giving Murova::create a loadable folder.
    ModelFolder() {
        const fs::path folder = temp_.path();
        std::ofstream(folder / "config.json") << R"({"d_model": 4, "decoder_attention_heads": 2, "decoder_ffn_dim": 4,
          "decoder_layers": 1, "encoder_attention_heads": 2, "encoder_ffn_dim": 4, "encoder_layers": 1, "vocab_size": 51865})";
        // A symlink rather than a copy, so the one checkpoint file serves every test's folder.
        fs::create_symlink(fs::path(ZEDUV_SHARED_DATA) / "whisper-weights-tiny-random/whisper-tiny-random.safetensors",
                           folder / "model.safetensors");
        // Writes the stage folders that the tests below inspect and break, such as
        // AudioEncoder.mlmodelc and TextDecoder.mlmodelc with their manifest.json.
        EXPECT_TRUE(platform::ml::writeStageFolders(folder));
        const fs::path tokenizer = fs::path(ZEDUV_SHARED_DATA) / "whisper-tokenizer-hf/multilingual_openai-whisper-base";
        for (const char* name : {"tokenizer.json", "tokenizer_config.json"}) fs::copy_file(tokenizer / name, folder / name);
    }
    const fs::path& path() const { return temp_.path(); }

private:
    // The folder lives as long as this object, which the Recognizer fixture holds for the length
    // of each test.
    TempFolder temp_;
};

// An unset load or prewarm leaves the choice to creation; the configuration test shows what each
// combination does.
std::shared_ptr<MurovaConfig> configFor(const fs::path& folder, std::optional<bool> load, std::optional<bool> prewarm = std::nullopt) {
    return std::make_shared<MurovaConfig>(MurovaConfigArguments{
        .modelFolder = folder.string(), .verbose = true, .logLevel = ostrelcore::LogLevel::info, .prewarm = prewarm, .load = load});
}

// Records every model-state change as "old>new".
struct StateLog {
    // Guards changes because the loader threads in PrewarmLoadAndUnload report states
    // concurrently.
    std::mutex mutex;
    std::vector<std::string> changes;
    void attach(Murova& murova) {
        murova.setModelStateCallback([this](std::optional<ModelState> from, ModelState to) {
            std::lock_guard lock(mutex);
            // A missing previous state is recorded as "-".
            changes.push_back(std::string(from ? ostrelcore::description(*from) : "-") + ">" + std::string(ostrelcore::description(to)));
        });
    }
};

// No temperature fallback and a sampleLength of 8 keep runs on the random weights short.
DecodingOptions quickOptions() {
    DecodingOptions options;
    options.temperatureFallbackCount = 0;
    options.sampleLength = 8;
    return options;
}

// One second at 16 kHz of a constant level.
std::vector<float> shortAudio(float level = 0.1f) { return std::vector<float>(16000, level); }

// Reads the whole file as raw bytes, so the fake hub serves the checkpoint byte for byte.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A hub on 127.0.0.1 that serves the random checkpoint as openai/whisper-tiny.
void serveRandomCheckpoint(test_hub::FakeHub& hub) {
    const std::string repo = "openai/whisper-tiny";
    hub.addFile(repo, "config.json", {R"({"d_model": 4, "decoder_attention_heads": 2, "decoder_ffn_dim": 4,
      "decoder_layers": 1, "encoder_attention_heads": 2, "encoder_ffn_dim": 4, "encoder_layers": 1, "vocab_size": 51865})"});
    // The served generation config also lists alignment heads, next to the model, config and
    // tokenizer files.
    hub.addFile(repo, "generation_config.json", {R"({"alignment_heads": [[0, 1]]})"});
    hub.addFile(repo, "model.safetensors",
                {fileText(fs::path(ZEDUV_SHARED_DATA) / "whisper-weights-tiny-random/whisper-tiny-random.safetensors")});
    const fs::path tokenizer = fs::path(ZEDUV_SHARED_DATA) / "whisper-tokenizer-hf/multilingual_openai-whisper-base";
    for (const char* name : {"tokenizer.json", "tokenizer_config.json"}) hub.addFile(repo, name, {fileText(tokenizer / name)});
}

TEST(RecognizerDownload, ADownloadedModelFolderPrewarmsLoadsTranscribesAndUnloads) {
    test_hub::FakeHub hub;
    serveRandomCheckpoint(hub);
    TempFolder base;
    auto murova = Murova::create(std::make_shared<MurovaConfig>(MurovaConfigArguments{
        .model = "tiny", .downloadBase = base.path(), .modelEndpoint = hub.endpoint(), .download = true}));
    ASSERT_TRUE(murova) << describe(murova.error());
    Murova& m = **murova;
    // Downloaded, not loaded: only a configured folder loads when the configuration does not say.
    ASSERT_TRUE(m.modelFolder());
    EXPECT_TRUE(fs::exists(*m.modelFolder() / "TextDecoder.mlmodelc"));
    EXPECT_EQ(m.modelState(), ModelState::unloaded);

    // Prewarming moves the state to prewarmed, and the transcription below then loads the rest on
    // demand.
    ASSERT_TRUE(m.prewarmModels());
    EXPECT_EQ(m.modelState(), ModelState::prewarmed);
    auto result = m.transcribeFirstResult(speech("jfk.flac"), quickOptions());  // loads on demand
    ASSERT_TRUE(result) << describe(result.error());
    ASSERT_NE(*result, nullptr);
    EXPECT_EQ(m.modelState(), ModelState::loaded);
    const auto timings = (*result)->timings();
    EXPECT_GT(timings.audioLoading, 0);
    EXPECT_GT(timings.prewarmLoadTime, 0);
    // modelLoading is at least prewarmLoadTime, so the recorded load time includes the prewarm.
    EXPECT_GE(timings.modelLoading, timings.prewarmLoadTime);
    EXPECT_GT(timings.encoding, 0);
    EXPECT_GT(timings.fullPipeline, 0);
    m.unloadModels();
    EXPECT_EQ(m.modelState(), ModelState::unloaded);
}

class Recognizer : public ::testing::Test {
protected:
    ModelFolder models;
};

TEST_F(Recognizer, ConfigurationDecidesWhatCreationDoes) {
    struct Case {
        const char* name;
        std::optional<std::string> folder;
        std::optional<bool> load;
        std::optional<bool> prewarm;
        ModelState state;
        bool hasTokenizer;
    };
    // A folder with load unset loads and creates the tokenizer. With load false it stays unloaded
    // with no tokenizer. Prewarm true with load false stops at prewarmed. No folder and no
    // download leave it unloaded.
    const Case cases[] = {
        {"folder, load unset", models.path().string(), std::nullopt, std::nullopt, ModelState::loaded, true},
        {"folder, load false", models.path().string(), false, std::nullopt, ModelState::unloaded, false},
        {"folder, prewarm only", models.path().string(), false, true, ModelState::prewarmed, false},
        {"no folder, no download", std::nullopt, std::nullopt, std::nullopt, ModelState::unloaded, false},
    };
    for (const auto& c : cases) {
        auto config = std::make_shared<MurovaConfig>(MurovaConfigArguments{.modelFolder = c.folder, .prewarm = c.prewarm, .load = c.load});
        auto murova = Murova::create(config);
        ASSERT_TRUE(murova) << c.name;
        EXPECT_EQ((*murova)->modelState(), c.state) << c.name;
        EXPECT_EQ((*murova)->tokenizer() != nullptr, c.hasTokenizer) << c.name;
        EXPECT_EQ((*murova)->modelFolder().has_value(), c.folder.has_value()) << c.name;
    }

    // verbose false silences the logger whatever the level says.
    auto quiet = Murova::create(std::make_shared<MurovaConfig>(MurovaConfigArguments{.verbose = false, .logLevel = ostrelcore::LogLevel::debug}));
    ASSERT_TRUE(quiet);
    EXPECT_EQ(ostrelcore::Logging::shared().logLevel(), ostrelcore::LogLevel::none);

    // The audio encoder defaults to cpuAndNeuralEngine. Passing nullopt as the second argument
    // keeps that default; only an explicit second argument, here cpuOnly, replaces it.
    EXPECT_EQ(ModelComputeOptions().audioEncoderCompute, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(ModelComputeOptions(MLComputeUnits::cpuOnly, std::nullopt, MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly).audioEncoderCompute,
              MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(ModelComputeOptions(MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly).audioEncoderCompute,
              MLComputeUnits::cpuOnly);
}

TEST_F(Recognizer, PrewarmLoadAndUnload) {
    auto murova = Murova::create(configFor(models.path(), false));
    ASSERT_TRUE(murova);
    LogCapture log;
    Murova& m = **murova;
    StateLog states;
    states.attach(m);

    // Prewarming neither creates the tokenizer nor keeps the encoder's model.
    ASSERT_TRUE(m.prewarmModels());
    EXPECT_EQ(m.tokenizer(), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<WhisperMLModel>(m.audioEncoder())->model(), nullptr);
    const double prewarmTime = m.currentTimings().prewarmLoadTime;
    EXPECT_GT(prewarmTime, 0);

    ASSERT_TRUE(m.loadModels());
    ASSERT_NE(m.tokenizer(), nullptr);
    EXPECT_EQ(m.textDecoder()->tokenizer(), m.tokenizer());
    EXPECT_TRUE(m.textDecoder()->isModelMultilingual());
    // modelLoading after prewarm then load is at least the prewarm time.
    EXPECT_GE(m.currentTimings().modelLoading, prewarmTime);
    EXPECT_GT(m.currentTimings().tokenizerLoadTime, 0);
    EXPECT_TRUE(log.contains("Loaded models for whisper size: "));

    // A second load skips the tokenizer but still passes through Loading again, as the recorded
    // changes show.
    ASSERT_TRUE(m.loadModels());
    EXPECT_TRUE(log.contains("Tokenizer already exists on Murova, skipping load"));
    const auto tokenizer = m.tokenizer();
    m.unloadModels();
    // Unloading releases the stage models but keeps the same tokenizer object.
    EXPECT_EQ(m.tokenizer(), tokenizer);
    EXPECT_EQ(std::dynamic_pointer_cast<WhisperMLModel>(m.textDecoder())->model(), nullptr);
    EXPECT_TRUE(log.contains("Unloaded all models"));

    EXPECT_EQ(states.changes, (std::vector<std::string>{"Unloaded>Specializing", "Specializing>Specialized",
                                                        "Specialized>Loading", "Loading>Loaded", "Loaded>Loading",
                                                        "Loading>Loaded", "Loaded>Unloading", "Unloading>Unloaded"}));
    // clearState puts the timings back to their default values.
    m.clearState();
    EXPECT_EQ(m.currentTimings().modelLoading, TranscriptionTimings().modelLoading);

    // Loads asked for at once run one after the other: no load starts inside another.
    {
        std::lock_guard lock(states.mutex);
        states.changes.clear();
    }
    std::vector<std::thread> loaders;
    // Four threads each call loadModels and each must succeed. The eight records must alternate
    // between one ending in ">Loading" and "Loading>Loaded", so no load begins before the one
    // before it ends. The first record's old state may be Unloaded or Loaded, so only its suffix
    // is checked.
    for (int i = 0; i < 4; ++i) loaders.emplace_back([&m] { EXPECT_TRUE(m.loadModels()); });
    for (auto& loader : loaders) loader.join();
    // The list is read without the lock because every loader thread has been joined.
    ASSERT_EQ(states.changes.size(), 8u);
    for (std::size_t i = 0; i < 8; i += 2) {
        EXPECT_EQ(states.changes[i].substr(states.changes[i].find('>')), ">Loading");
        EXPECT_EQ(states.changes[i + 1], "Loading>Loaded");
    }
}

TEST_F(Recognizer, FailedLoadsAndDownloads) {
    // Without the encoder stage, creating with load unset fails instead of returning an unloaded
    // recognizer.
    fs::remove_all(models.path() / "AudioEncoder.mlmodelc");
    auto failed = Murova::create(configFor(models.path(), std::nullopt));
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<WhisperError>(failed.error()).message(),
              "Model file not found at " + detectModelURL(models.path(), "AudioEncoder").string());

    auto murova = Murova::create(configFor(models.path(), false));
    ASSERT_TRUE(murova);
    StateLog states;
    states.attach(**murova);
    // With load false, creation succeeds, and the missing encoder only fails the explicit load.
    EXPECT_FALSE((*murova)->loadModels());
    // The failed load is not left "loading", and nothing was loaded before the check.
    EXPECT_EQ((*murova)->modelState(), ModelState::unloaded);
    EXPECT_EQ(std::dynamic_pointer_cast<WhisperMLModel>((*murova)->featureExtractor())->model(), nullptr);
    EXPECT_EQ(states.changes, (std::vector<std::string>{"Unloaded>Loading", "Loading>Unloaded"}));

    // Created with no configuration there is no folder, so loading fails with modelsUnavailable
    // and this exact message.
    auto noFolder = Murova::create();
    ASSERT_TRUE(noFolder);
    auto load = (*noFolder)->loadModels();
    ASSERT_FALSE(load);
    EXPECT_EQ(std::get<WhisperError>(load.error()), WhisperError::modelsUnavailable("Model folder is not set."));

    // A hub that is not there: the download fails and so does the creation.
    TempFolder base;
    // Nothing answers at this local endpoint, so the download fails and creation returns the error
    // rather than an object.
    auto download = Murova::create(std::make_shared<MurovaConfig>(MurovaConfigArguments{
        .model = "tiny", .downloadBase = base.path(), .modelEndpoint = "http://127.0.0.1:9", .download = true}));
    ASSERT_FALSE(download);
    const auto& error = std::get<WhisperError>(download.error());
    EXPECT_EQ(error.kind(), WhisperError::Kind::modelsUnavailable);
    // Only the fixed start of the message is checked; the text after "Error: " comes from the
    // failed request.
    EXPECT_EQ(error.message().rfind("Model not found. Please check the model or repo name and try again.\nError: ", 0), 0u)
        << error.message();
}

TEST_F(Recognizer, TranscribesAFileEndToEnd) {
    auto murova = Murova::create(configFor(models.path(), std::nullopt));
    ASSERT_TRUE(murova);
    Murova& m = **murova;
    std::vector<TranscriptionState> states;
    m.setTranscriptionStateCallback([&states](TranscriptionState s) { states.push_back(s); });

    auto results = m.transcribe(speech("jfk.flac"), quickOptions());
    ASSERT_TRUE(results) << describe(results.error());
    ASSERT_EQ(results->size(), 1u);
    const auto timings = results->front()->timings();
    EXPECT_GT(timings.audioLoading, 0);
    EXPECT_GT(timings.modelLoading, 0);
    EXPECT_GT(timings.fullPipeline, 0);
    EXPECT_NEAR(timings.inputAudioSeconds, 11.0, 0.1);
    // A successful single transcription reports these three states in this order.
    EXPECT_EQ(states, (std::vector<TranscriptionState>{TranscriptionState::convertingAudio, TranscriptionState::transcribing,
                                                       TranscriptionState::finished}));

    // One missing file among three: that entry is absent, the states come once each.
    states.clear();
    const auto missing = (models.path() / "missing.wav").string();
    // The list form returns one result per path in input order; the missing file fails only its
    // own entry.
    auto batch = m.transcribe(std::vector<std::string>{speech("jfk_16k_mono.wav"), missing, speech("jfk.flac")}, quickOptions());
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_TRUE(batch[0]);
    EXPECT_FALSE(batch[1]);
    EXPECT_TRUE(batch[2]);
    EXPECT_EQ(states.size(), 3u);

    states.clear();
    // For a single missing file only convertingAudio is reported before the failure; there is no
    // finished state.
    auto none = m.transcribe(missing, quickOptions());
    ASSERT_FALSE(none);
    EXPECT_EQ(std::get<WhisperError>(none.error()).message(), "Resource path does not exist " + missing);
    EXPECT_EQ(states, std::vector<TranscriptionState>{TranscriptionState::convertingAudio});

    auto language = m.detectLanguage(speech("jfk.flac"));
    ASSERT_TRUE(language) << describe(language.error());
    EXPECT_FALSE(language->language.empty());
    EXPECT_FALSE(language->langProbs.empty());

    // Marking the decoder as not multilingual makes language detection refuse with decodingFailed.
    m.textDecoder()->setIsModelMultilingual(false);
    auto english = m.detectLangauge(shortAudio());
    ASSERT_FALSE(english);
    EXPECT_EQ(std::get<WhisperError>(english.error()), WhisperError::decodingFailed("Language detection not supported for this model"));
}

TEST_F(Recognizer, BatchesKeepOrderAndRefuseUnbalancedCalls) {
    auto murova = Murova::create(configFor(models.path(), false));
    ASSERT_TRUE(murova);
    Murova& m = **murova;
    StateLog states;
    states.attach(m);

    auto options = quickOptions();
    options.concurrentWorkerCount = 2;
    const std::vector<std::vector<float>> arrays = {shortAudio(0.1f), shortAudio(0.3f), shortAudio(0.2f)};
    // Three arrays with three options and two workers; the two outcomes checked must succeed.
    auto outcomes = m.transcribeWithOptions(arrays, {options, options, options});
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0]);
    EXPECT_TRUE(outcomes[2]);
    // The two concurrent first runs loaded the models once.
    EXPECT_EQ(std::count(states.changes.begin(), states.changes.end(), "Unloaded>Loading"), 1);

    struct Unbalanced {
        std::vector<std::optional<DecodingOptions>> options;
        std::optional<std::vector<std::int64_t>> offsets;
        const char* message;
    };
    // Two options for three arrays, then three options with one seek offset for three arrays. Each
    // mismatch has its own message.
    const Unbalanced cases[] = {
        {{options, options}, std::nullopt, "The number of audio arrays and decoding options must be balanced."},
        {{options, options, options}, std::vector<std::int64_t>{0}, "The number of audio arrays and seek offset indexes must be balanced."},
    };
    for (const auto& c : cases) {
        auto refused = m.transcribeWithOptions(arrays, c.options, c.offsets);
        // A mismatch fails every entry with the same error rather than returning a single error.
        ASSERT_EQ(refused.size(), arrays.size()) << c.message;
        for (const auto& outcome : refused) {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(std::get<WhisperError>(outcome.error()), WhisperError::transcriptionFailed(c.message));
        }
    }
    // No arrays and no options give an empty list.
    EXPECT_TRUE(m.transcribeWithOptions({}, {}).empty());
}

// Answers every array at once with a result named after its first sample, reporting one
// progress record and one segment at seek 5, and counts how many run together.
class ScriptedMurova : public Murova {
public:
    using Murova::Murova;
    using Murova::transcribe;
    MurovaResult<TranscriptionResults> transcribe(std::span<const float> audio, std::optional<DecodingOptions> options,
                                                  TranscriptionCallback callback, SegmentDiscoveryCallback segmentCallback,
                                                  const platform::core::CancellationToken&) override {
        // Call order taken from the shared counter; the end of the call takes another number, so
        // starts and ends can be ordered across calls.
        const int started = sequence++;
        const int now = ++running;
        // Raises maxRunning to now if now is larger. compare_exchange_weak reloads seen when it
        // fails and may fail spuriously, hence the loop.
        for (int seen = maxRunning.load(); now > seen && !maxRunning.compare_exchange_weak(seen, now);) {
        }
        // Wait (a while at most) until `gate` calls run together.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // With gate at 0 this returns at once. A gate above the number that can run together waits
        // out the 5 s deadline.
        while (running.load() < gate.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Raises the maximum again with the current count, catching calls that started while this
        // one waited.
        for (int seen = maxRunning.load(); running.load() > seen && !maxRunning.compare_exchange_weak(seen, running.load());) {
        }
        if (callback) callback(TranscriptionProgress{});
        TranscriptionSegment segment;
        segment.seek = 5;
        if (segmentCallback) segmentCallback({segment});
        {
            std::lock_guard lock(spansMutex);
            // The empty array is keyed -1. The value pairs this call's start number with an end
            // number from the same counter.
            spans[audio.empty() ? -1 : static_cast<int>(audio[0])] = {started, sequence++};
        }
        --running;
        // The empty array fails only after its progress and segment callbacks, so a failing entry
        // still reports.
        if (audio.empty()) return platform::core::unexpected(MurovaError(WhisperError::transcriptionFailed("empty")));
        auto result = std::make_shared<TranscriptionResult>();
        // The text "first sample/sampleLength", or -1 when no options came, lets each outcome be
        // matched to its array and options.
        result->setText(std::to_string(static_cast<int>(audio[0])) + "/" + std::to_string(options ? options->sampleLength : -1));
        return TranscriptionResults{result};
    }
    std::atomic<int> running = 0;
    std::atomic<int> maxRunning = 0;
    std::atomic<int> gate = 0;
    std::atomic<int> sequence = 0;
    std::mutex spansMutex;
    std::map<int, std::pair<int, int>> spans;  // first sample -> (start, end) in call order
};

TEST(RecognizerBatches, BatchesOfTheWorkerCountInInputOrder) {
    auto murova = Murova::create<ScriptedMurova>();
    ASSERT_TRUE(murova);
    ScriptedMurova& m = **murova;
    std::mutex mutex;
    std::map<int, int> seekOfWindow;
    std::vector<std::int64_t> segmentSeeks;
    m.setSegmentDiscoveryCallback([&](const std::vector<TranscriptionSegment>& segments) {
        std::lock_guard lock(mutex);
        segmentSeeks.push_back(segments[0].seek);
    });

    // 17 arrays with 16 workers: two batches; entry k is array k with options k.
    std::vector<std::vector<float>> arrays;
    std::vector<std::optional<DecodingOptions>> options;
    std::vector<std::int64_t> offsets;
    for (int k = 0; k < 17; ++k) {
        // Array 3 is empty, so its scripted call fails.
        arrays.push_back(k == 3 ? std::vector<float>{} : std::vector<float>{static_cast<float>(k)});
        DecodingOptions entry;
        entry.sampleLength = 100 + k;
        entry.concurrentWorkerCount = 16;
        options.emplace_back(entry);
        // Offsets of 1000·k; the largest segment seek, 16000 + 5, shows entry 16's offset added to
        // the scripted seek 5.
        offsets.push_back(1000 * k);
    }
    std::vector<int> windowIds;
    // The progress callback records each window id; returning nullopt asks for no stop.
    auto outcomes = m.transcribeWithOptions(arrays, options, offsets, [&](const TranscriptionProgress& p) -> std::optional<bool> {
        std::lock_guard lock(mutex);
        windowIds.push_back(p.windowId);
        return std::nullopt;
    });
    ASSERT_EQ(outcomes.size(), 17u);
    for (int k = 0; k < 17; ++k) {
        if (k == 3) {
            EXPECT_FALSE(outcomes[3]);  // one failure keeps its place, the others go on
            continue;
        }
        ASSERT_TRUE(outcomes[k]) << k;
        EXPECT_EQ(outcomes[k]->front()->text(), std::to_string(k) + "/" + std::to_string(100 + k));
    }
    EXPECT_LE(m.maxRunning.load(), 16);
    // The second batch starts only once the whole first batch has ended.
    int firstBatchEnd = 0;
    // The first batch's end is the largest end number among samples below 16, which includes the
    // empty entry keyed -1.
    for (const auto& [sample, span] : m.spans) {
        if (sample < 16) firstBatchEnd = std::max(firstBatchEnd, span.second);
    }
    EXPECT_GT(m.spans.at(16).first, firstBatchEnd);
    std::sort(windowIds.begin(), windowIds.end());
    std::sort(segmentSeeks.begin(), segmentSeeks.end());
    ASSERT_EQ(windowIds.size(), 17u);
    // Seventeen progress records, the largest window id being 16, the index of the last array.
    EXPECT_EQ(windowIds.back(), 16);
    EXPECT_EQ(segmentSeeks.back(), 16000 + 5);

    // No worker count anywhere: all at once.
    m.maxRunning = 0;
    // Each call now waits until 20 run at once. Reaching 20 shows that entries without options are
    // not limited by any worker count.
    m.gate = 20;
    auto together = m.transcribeWithOptions(std::vector<std::vector<float>>(20, std::vector<float>{1.0f}),
                                            std::vector<std::optional<DecodingOptions>>(20));
    EXPECT_EQ(together.size(), 20u);
    EXPECT_EQ(m.maxRunning.load(), 20);
}

TEST_F(Recognizer, LongAudioIsChunkedOnlyWithTheVadStrategy) {
    auto murova = Murova::create(configFor(models.path(), std::nullopt));
    ASSERT_TRUE(murova);
    Murova& m = **murova;
    auto options = quickOptions();
    options.chunkingStrategy = ChunkingStrategy::vad;

    struct Case {
        std::size_t samples;
        std::optional<DecodingOptions> options;
        bool chunked;
    };
    // Exactly 480000 samples is not chunked. 480001 + 32000 samples with the VAD strategy is
    // chunked. The same length without it is not.
    for (const auto& c : {Case{480000, options, false}, Case{480001 + 32000, options, true},
                          Case{480001 + 32000, quickOptions(), false}}) {
        LogCapture log;
        std::vector<float> audio(c.samples, 0.0f);
        auto results = m.transcribe(std::span<const float>(audio), c.options);
        ASSERT_TRUE(results) << describe(results.error());
        EXPECT_EQ(log.contains("VAD chunks"), c.chunked) << c.samples;
        if (c.chunked) {
            ASSERT_EQ(results->size(), 2u);
            // The chunked run gives two results: the first starts at 0 s and the second after 15
            // s.
            EXPECT_EQ(results->at(0)->seekTime(), 0.0f);
            EXPECT_GT(*results->at(1)->seekTime(), 15.0f);
        } else {
            EXPECT_EQ(results->size(), 1u);
        }
    }
}

TEST_F(Recognizer, CancelledRunsAndUnloadsWaitForRunningWork) {
    auto murova = Murova::create(configFor(models.path(), std::nullopt));
    ASSERT_TRUE(murova);
    Murova& m = **murova;

    platform::core::CancellationToken cancelled;
    // The token is cancelled before the call, so the run stops before transcribing anything.
    cancelled.cancel();
    const auto before = m.progress();
    auto audio = shortAudio();
    auto stopped = m.transcribe(std::span<const float>(audio), quickOptions(), {}, {}, cancelled);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(isCancellation(stopped.error()));
    // Even the cancelled run replaces the progress object, and the new one has no units.
    EXPECT_NE(m.progress(), before);
    EXPECT_EQ(m.progress()->totalUnitCount(), 0);

    // A cancelled chunked run fails too, rather than giving an empty list.
    auto vadOptions = quickOptions();
    vadOptions.chunkingStrategy = ChunkingStrategy::vad;
    // 640000 samples, 40 s at 16 kHz, long enough for the VAD strategy to split.
    std::vector<float> long40(640000, 0.0f);
    auto chunkedStop = m.transcribe(std::span<const float>(long40), vadOptions, {}, {}, cancelled);
    ASSERT_FALSE(chunkedStop);
    EXPECT_TRUE(isCancellation(chunkedStop.error()));

    // An unload asked for while a transcription runs waits for it to end.
    auto speechSamples = AudioProcessor::loadAudioAsFloatArray(speech("jfk_16k_mono.wav"));
    ASSERT_TRUE(speechSamples);
    std::atomic<bool> unloadStarted = false;
    // downloaded serves as a marker that the callback must overwrite.
    std::atomic<ModelState> stateWhileRunning = ModelState::downloaded;
    std::thread unloader;
    auto options = quickOptions();
    // On the first segment, the callback starts an unload on another thread, waits 50 ms and reads
    // the state. It must still be loaded, because the unload waits for the running transcription.
    auto results = m.transcribe(std::span<const float>(*speechSamples), options, {}, [&](const std::vector<TranscriptionSegment>&) {
        if (!unloadStarted.exchange(true)) {
            unloader = std::thread([&m] { m.unloadModels(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stateWhileRunning = m.modelState();
        }
    });
    ASSERT_TRUE(results) << describe(results.error());
    // The unloader must be joined before the test ends, whether or not the state checks pass.
    if (unloader.joinable()) unloader.join();
    ASSERT_TRUE(unloadStarted);
    EXPECT_EQ(stateWhileRunning.load(), ModelState::loaded);
    EXPECT_EQ(m.modelState(), ModelState::unloaded);
}


// Resident memory of this process in bytes.
std::int64_t residentBytes() {
    // The second field of /proc/self/statm is resident pages, multiplied here by the page size.
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

// A mel model that also holds 64 MB of touched memory, standing in for a large stage.
class BallastModel : public MLModel {
public:
    // 64 MiB filled with 1, so the pages are written and count as resident.
    explicit BallastModel(std::shared_ptr<MLModel> inner)
        : MLModel(inner->configuration()), inner_(std::move(inner)), ballast_(64u << 20, 1) {}
    // Description and prediction pass straight to the wrapped mel model, so only memory use
    // differs.
    const platform::ml::ModelDescription& modelDescription() const override { return inner_->modelDescription(); }
    platform::ml::PredictionResult prediction(const MLFeatureProvider& input, const MLPredictionOptions& options) const override {
        return inner_->prediction(input, options);
    }

private:
    std::shared_ptr<MLModel> inner_;
    std::vector<char> ballast_;
};

class HeavyFeatureExtractor : public FeatureExtractor {
public:
    // Wraps the model in BallastModel only when the base load succeeded and set a model.
    platform::core::Expected<void, MLError> loadModel(const fs::path& at, MLComputeUnits units, bool prewarmMode) override {
        auto loaded = FeatureExtractor::loadModel(at, units, prewarmMode);
        if (loaded && model()) setModel(std::make_shared<BallastModel>(model()));
        return loaded;
    }
};

TEST_F(Recognizer, AFailedLoadLeavesNothingInMemory) {
    // The encoder loads last: its broken manifest fails the load after mel and decoder.
    std::ofstream(models.path() / "AudioEncoder.mlmodelc" / "manifest.json", std::ios::trunc) << "{";
    auto config = configFor(models.path(), false);
    config->setFeatureExtractor(std::make_shared<HeavyFeatureExtractor>());
    auto murova = Murova::create(config);
    ASSERT_TRUE(murova);
    Murova& m = **murova;
    // Resident size is measured around the failed load only. Any stage left in memory, ballast
    // included, would add at least 64 MB.
    const std::int64_t before = residentBytes();
    ASSERT_FALSE(m.loadModels());
    const std::int64_t after = residentBytes();
    EXPECT_EQ(m.modelState(), ModelState::unloaded);
    EXPECT_EQ(std::dynamic_pointer_cast<WhisperMLModel>(m.featureExtractor())->model(), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<WhisperMLModel>(m.textDecoder())->model(), nullptr);
    // Within a tolerance for the allocator's own bookkeeping; the ballast alone is 64 MB.
    EXPECT_LT(after - before, std::int64_t(16) << 20) << "before " << before << ", after " << after;
}

TEST_F(Recognizer, PrewarmChecksTheFilesAndEachStageLoadsOnce) {
    // runtimeLoadCount is process-wide, so only the difference across this creation is checked.
    const auto loadsBefore = WhisperMLModel::runtimeLoadCount();
    auto murova = Murova::create(configFor(models.path(), std::nullopt, true));  // prewarm, then load
    ASSERT_TRUE(murova) << describe(murova.error());
    EXPECT_EQ((*murova)->modelState(), ModelState::loaded);
    EXPECT_EQ(WhisperMLModel::runtimeLoadCount() - loadsBefore, 3u);  // mel, decoder, encoder: once each

    // The check fails where the load would, and loads nothing.
    std::ofstream(models.path() / "TextDecoder.mlmodelc" / "manifest.json", std::ios::trunc) << "[]";
    // A fresh instance with load false; creation itself does not check the decoder.
    auto broken = Murova::create(configFor(models.path(), false));
    ASSERT_TRUE(broken);
    const auto loadsAtCheck = WhisperMLModel::runtimeLoadCount();
    // Prewarming fails on the "[]" decoder manifest.
    EXPECT_FALSE((*broken)->prewarmModels());
    // The checkpoint is removed and the decoder manifest restored, so prewarming now fails on the
    // missing weights. Neither failed check adds a runtime load.
    fs::remove(models.path() / "model.safetensors");
    platform::ml::writeStageManifest(models.path() / "TextDecoder.mlmodelc", platform::ml::WhisperStage::textDecoder);
    EXPECT_FALSE((*broken)->prewarmModels());
    EXPECT_EQ(WhisperMLModel::runtimeLoadCount(), loadsAtCheck);
}

TEST_F(Recognizer, AFolderWithAPrefillStageLoads) {
    // Adds the optional prefill stage to an otherwise complete folder.
    ASSERT_TRUE(platform::ml::writeStageManifest(models.path() / "TextDecoderContextPrefill.mlmodelc",
                                                 platform::ml::WhisperStage::textDecoderContextPrefill));
    auto config = configFor(models.path(), std::nullopt, true);
    // The debug level makes the skip line visible in the log when the stage is not loaded.
    config->setLogLevel(ostrelcore::LogLevel::debug);
    LogCapture log;
    auto murova = Murova::create(config);
    ASSERT_TRUE(murova) << describe(murova.error());
    EXPECT_EQ((*murova)->modelState(), ModelState::loaded);
    // Loaded when the runtime runs prefill models, else skipped with a debug line.
    EXPECT_TRUE(log.contains("Loaded text decoder prefill data") || log.contains("Skipping text decoder prefill data: "));
    auto audio = shortAudio();
    // A transcription still works whether the prefill stage was loaded or skipped.
    EXPECT_TRUE((*murova)->transcribe(std::span<const float>(audio), quickOptions()));
}

TEST_F(Recognizer, LifecycleCallsFromCallbacksNeverWaitOnTheirOwnTranscription) {
    auto murova = Murova::create(configFor(models.path(), std::nullopt));
    ASSERT_TRUE(murova);
    Murova& m = **murova;
    auto samples = AudioProcessor::loadAudioAsFloatArray(speech("jfk_16k_mono.wav"));
    ASSERT_TRUE(samples);
    std::atomic<int> progressCalls = 0;
    std::atomic<bool> unloadReturned = false;
    std::optional<MurovaResult<void>> loadFromSegments;
    std::atomic<ModelState> stateAfterUnloadCall = ModelState::downloaded;
    auto results = m.transcribe(
        std::span<const float>(*samples), quickOptions(),
        [&](const TranscriptionProgress&) -> std::optional<bool> {
            if (progressCalls++ == 0) {
                m.unloadModels();  // returns at once; the models unload as the run returns
                unloadReturned = true;
                // The state read right after the call is still loaded; the unload happens only as
                // the transcription returns.
                stateAfterUnloadCall = m.modelState();
            }
            return std::nullopt;
        },
        [&](const std::vector<TranscriptionSegment>&) {
            // A load requested from inside the segment callback fails at once with
            // modelsUnavailable instead of waiting on the transcription that called it.
            if (!loadFromSegments) loadFromSegments = m.loadModels();
        });
    ASSERT_TRUE(results) << describe(results.error());
    EXPECT_TRUE(unloadReturned);
    EXPECT_EQ(stateAfterUnloadCall.load(), ModelState::loaded);
    EXPECT_EQ(m.modelState(), ModelState::unloaded);
    ASSERT_TRUE(loadFromSegments);
    ASSERT_FALSE(*loadFromSegments);
    EXPECT_EQ(std::get<WhisperError>(loadFromSegments->error()).kind(), WhisperError::Kind::modelsUnavailable);
    // Outside callbacks the recognizer works as before.
    ASSERT_TRUE(m.loadModels());
    EXPECT_EQ(m.modelState(), ModelState::loaded);
}

TEST_F(Recognizer, AWronglyTypedTokenizerFieldIsALoadErrorNotACrash) {
    // "special": "true" where the format has a boolean.
    std::string text = fileText(models.path() / "tokenizer.json");
    // Only the first occurrence is changed.
    const auto at = text.find("\"special\": true");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("\"special\": true").size(), "\"special\": \"true\"");
    std::ofstream(models.path() / "tokenizer.json", std::ios::trunc) << text;

    // Replaces the standard defaults with an in-memory store so the endpoint set below stays out
    // of shared settings; the last line resets it the same way.
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
    TempFolder tokenizers;
    auto config = configFor(models.path(), std::nullopt);
    // An empty tokenizer folder, so the model folder's broken tokenizer.json is the only local
    // copy.
    config->setTokenizerFolder(tokenizers.path());
    config->setLogLevel(ostrelcore::LogLevel::debug);

    // No hub to fall back to: the load fails with the tokenizer error.
    platform::core::Defaults::standard().setString(platform::hub::HubApi::endpointDefaultsKey, "http://127.0.0.1:9");
    LogCapture log;
    auto failed = Murova::create(config);
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<WhisperError>(failed.error()).kind(), WhisperError::Kind::tokenizerUnavailable);
    EXPECT_TRUE(log.contains("Error loading local tokenizer: "));

    // With the hub's copy the load falls back to it.
    test_hub::FakeHub hub;
    const fs::path good = fs::path(ZEDUV_SHARED_DATA) / "whisper-tokenizer-hf/multilingual_openai-whisper-base";
    // The hub serves the intact tokenizer files under openai/whisper-base, where this load looks
    // for its fallback.
    for (const char* name : {"tokenizer.json", "tokenizer_config.json"}) hub.addFile("openai/whisper-base", name, {fileText(good / name)});
    platform::core::Defaults::standard().setString(platform::hub::HubApi::endpointDefaultsKey, hub.endpoint());
    auto loaded = Murova::create(config);
    ASSERT_TRUE(loaded) << describe(loaded.error());
    EXPECT_NE((*loaded)->tokenizer(), nullptr);
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
}

}  // namespace
