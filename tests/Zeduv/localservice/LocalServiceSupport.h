/*
 * Gives the local service tests a shared harness. ServiceTest makes the test thread the main
 * dispatch queue, installs an in-memory standard defaults store and points XDG_DOCUMENTS_DIR at a
 * per-test temporary folder, under which the models directory lies. FakeFactory stands in for the
 * recognizer factory: it records each download and load, and its loads hand out FakeRecognizers,
 * which record every transcription call and answer as the test scripts them. Console collects log
 * lines while it lives. serveRandomCheckpoint publishes a tiny checkpoint on a FakeHub and writes
 * the hub's endpoint into the standard defaults, so it has to run after ServiceTest::SetUp has
 * installed them.
 */
#pragma once
// Shared pieces of the local service tests: a private home (documents folder), an in-memory
// defaults store, the console, the main queue, and a scripted stand-in recognizer.
#include "Zeduv/Engines/LocalRecognizer.h"
#include "Zeduv/Engines/MurovaRecognizerFactory.h"
#include "platform/hub/FakeHub.h"
#include "platform/hub/HubApi.h"
#include "Zeduv/Engines/TranscriptionService.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace localservice {

namespace fs = std::filesystem;

// Console lines while alive.
class Console {
public:
    // The sink may be called from worker threads, so each append takes the mutex.
    Console() {
        platform::core::Log::setSink([this](const std::string& l) {
            std::lock_guard lock(mutex_);
            lines_.push_back(l);
        });
    }
    // Clears the global sink so later log lines do not reach a destroyed object.
    ~Console() { platform::core::Log::setSink(nullptr); }
    // Returns a copy taken under the lock, so has and hasPrefix search a stable snapshot while
    // logging goes on.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool has(const std::string& line) const {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // rfind with position 0 only matches at the start, so this is a starts-with test.
    bool hasPrefix(const std::string& prefix) const {
        for (const auto& l : lines()) {
            if (l.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    // Mutable so the const readers can still lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A private documents folder and defaults store per test.
class ServiceTest : public ::testing::Test {
protected:
    // The dispatch queue and the defaults are replaced before anything else, so the service under
    // test and serveRandomCheckpoint both see the in-memory store.
    void SetUp() override {
        platform::core::Dispatch::main().adoptCurrentThread();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id, suite and test name keep each test's folder apart, even when several
        // test processes run at once.
        root = fs::temp_directory_path() /
               ("zeduv-local-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // Clears leftovers from an earlier run with the same name before the folder is built
        // again.
        fs::remove_all(root);
        fs::create_directories(root / "Documents");
        ::setenv("XDG_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
    }
    void TearDown() override {
        // Let loads still in flight finish before the folder goes.
        platform::core::Dispatch::main().runFor(std::chrono::milliseconds(20));
        ::unsetenv("XDG_DOCUMENTS_DIR");
        fs::remove_all(root);
    }

    fs::path modelsDirectory() const { return root / "Documents/huggingface/models/ostrelinc/murova-coreml"; }
    // A model folder as the hub leaves it: compiled-model entries beside the checkpoint.
    fs::path makeModelFolder(const std::string& name) const {
        // The makeModelFolder("small") folder holds the 2-byte manifest and the 1000-byte
        // checkpoint, 1002 bytes in all, which the size tests build on.
        auto folder = modelsDirectory() / ("openai_whisper-" + name);
        fs::create_directories(folder / "AudioEncoder.mlmodelc");
        std::ofstream(folder / "AudioEncoder.mlmodelc/manifest.json") << "{}";
        std::ofstream(folder / "model.safetensors") << std::string(1000, 'x');
        return folder;
    }
    // Returns false when done still fails after ms milliseconds of pumping, 5 s by default.
    static bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
        return platform::core::Dispatch::main().runUntil(done, std::chrono::milliseconds(ms));
    }

    fs::path root;
};

// One decoded segment per result.
inline std::shared_ptr<murova::TranscriptionResult> resultWith(const std::vector<std::string>& texts, float logprob = -0.2f,
                                                               float noSpeech = 0.0f) {
    std::vector<murova::TranscriptionSegment> segments;
    float start = 0;
    for (const auto& text : texts) {
        murova::TranscriptionSegment s;
        s.text = text;
        s.avgLogprob = logprob;
        s.noSpeechProb = noSpeech;
        // Segments follow one another in one-second spans: two texts give [0,1] and [1,2]; no
        // texts give a result with no segments.
        s.start = start;
        s.end = start + 1;
        start += 1;
        segments.push_back(s);
    }
    // The result's own text is empty and its language is "en"; callers read the segments.
    return std::make_shared<murova::TranscriptionResult>("", segments, "en", murova::TranscriptionTimings{});
}

// A recognizer whose answers the test scripts. Records every call.
class FakeRecognizer : public zeduv::LocalRecognizer {
public:
    // For a whole-recording call, sizes and options each hold one entry and offsets stays empty.
    struct BatchCall {
        std::vector<std::size_t> sizes;
        std::vector<std::int64_t> offsets;
        std::vector<murova::DecodingOptions> options;
    };

    std::optional<std::filesystem::path> folder;
    std::shared_ptr<const murova::WhisperTokenizer> tokenizerValue;
    std::optional<int> window = 480000;
    std::shared_ptr<murova::VoiceActivityDetector> detector;
    // Whole-recording answer.
    std::function<murova::TranscriptionOutcome(const std::vector<float>&)> whole = [](const std::vector<float>&) {
        return murova::TranscriptionOutcome(std::vector<std::shared_ptr<murova::TranscriptionResult>>{resultWith({" hello"})});
    };
    // Window answer by (pass number from 0, seek offset).
    std::function<bool(int pass, std::int64_t offset)> windowFails = [](int, std::int64_t) { return false; };

    std::optional<std::filesystem::path> modelFolder() const override { return folder; }
    std::shared_ptr<const murova::WhisperTokenizer> tokenizer() const override { return tokenizerValue; }
    std::optional<int> windowSamples() const override { return window; }
    std::shared_ptr<murova::VoiceActivityDetector> voiceActivityDetector() const override { return detector; }

    murova::TranscriptionOutcome transcribe(const std::vector<float>& audio, const murova::DecodingOptions& options,
                                            const platform::core::CancellationToken&) override {
        {
            std::lock_guard lock(mutex);
            // Records the call and keeps a copy of the audio under the mutex; tests should lock
            // the same mutex to read them.
            wholeCalls.push_back({{audio.size()}, {}, {options}});
            lastAudio = audio;
        }
        return whole(audio);
    }

    std::vector<murova::TranscriptionOutcome> transcribeWithOptions(const std::vector<std::vector<float>>& arrays,
                                                                    const std::vector<murova::DecodingOptions>& options,
                                                                    const std::vector<std::int64_t>& offsets,
                                                                    const platform::core::CancellationToken&) override {
        int pass;
        {
            std::lock_guard lock(mutex);
            // The pass is the count of earlier batch calls, read before this one is appended, so
            // the first call is pass 0.
            pass = static_cast<int>(batchCalls.size());
            BatchCall call;
            for (const auto& a : arrays) call.sizes.push_back(a.size());
            call.offsets = offsets;
            call.options = options;
            batchCalls.push_back(call);
        }
        std::vector<murova::TranscriptionOutcome> out;
        // offsets is indexed alongside arrays, so it must hold at least as many entries; a window
        // at offset 480000 answers " w480000".
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            if (windowFails(pass, offsets[i])) {
                out.push_back(platform::core::unexpected(
                    murova::ModelStageError(murova::WhisperError::decodingFailed("window " + std::to_string(offsets[i])))));
            } else {
                out.push_back(std::vector<std::shared_ptr<murova::TranscriptionResult>>{
                    resultWith({" w" + std::to_string(offsets[i])})});
            }
        }
        return out;
    }

    // Guards wholeCalls, batchCalls and lastAudio.
    std::mutex mutex;
    std::vector<BatchCall> wholeCalls;
    std::vector<BatchCall> batchCalls;
    std::vector<float> lastAudio;
};

// Marks every frame voiced, so the splitter cuts every window at its end.
class AllVoiced : public murova::VoiceActivityDetector {
public:
    // The count below is a ceiling division over 1600-sample frames: 3200 samples give 2 frames,
    // 3201 give 3.
    AllVoiced() : VoiceActivityDetector(16000, 1600, 0) {}
    std::vector<bool> voiceActivity(std::span<const float> samples) const override {
        return std::vector<bool>((samples.size() + 1599) / 1600, true);
    }
};

// Downloads through the real catalogue (to the fake hub) unless a test scripts otherwise;
// builds FakeRecognizers unless told to fail.
class FakeFactory : public zeduv::RecognizerFactory {
public:
    using Download = std::function<platform::core::Expected<fs::path, murova::ModelDownloadError>(
        const std::string&, const murova::ModelDownloadProgressCallback&, const platform::core::CancellationToken&)>;
    // When set, replaces the real download; it still gets the variant, progress callback and
    // cancellation token.
    Download download_;
    // Runs before any recognizer is built; a returned error becomes the load's failure.
    std::function<std::optional<zeduv::LocalModelError>(const zeduv::RecognizerConfig&)> loadFails = [](const auto&) {
        return std::optional<zeduv::LocalModelError>();
    };
    // The recognizer the next load gives (a new FakeRecognizer when null).
    std::shared_ptr<zeduv::LocalRecognizer> next;
    std::mutex mutex;
    std::vector<zeduv::RecognizerConfig> configs;
    std::vector<std::string> downloads;

    platform::core::Expected<fs::path, murova::ModelDownloadError> download(
        const std::string& variant, const std::string& repository, const std::string& endpoint,
        const murova::ModelDownloadProgressCallback& progress, const platform::core::CancellationToken& cancel) override {
        {
            std::lock_guard lock(mutex);
            downloads.push_back(variant);
        }
        // The variant is recorded first, so downloads lists scripted, failed and real downloads
        // alike.
        if (download_) return download_(variant, progress, cancel);
        // The real factory fetches from whatever endpoint it is given, which in these tests is the
        // FakeHub.
        return zeduv::MurovaRecognizerFactory().download(variant, repository, endpoint, progress, cancel);
    }
    platform::core::Expected<std::shared_ptr<zeduv::LocalRecognizer>, zeduv::LocalModelError> load(
        const zeduv::RecognizerConfig& config, const platform::core::CancellationToken&) override {
        {
            std::lock_guard lock(mutex);
            configs.push_back(config);
        }
        if (auto error = loadFails(config)) return platform::core::unexpected(*error);
        // While next is set, every load returns that same recognizer.
        if (next) return next;
        // A fresh recognizer reports the loaded config's folder as its model folder.
        auto recognizer = std::make_shared<FakeRecognizer>();
        recognizer->folder = config.modelFolder;
        return std::shared_ptr<zeduv::LocalRecognizer>(recognizer);
    }
};


// The random-weight checkpoint (d_model 4, one layer each way) with the real multilingual
// tokenizer, served as openai/whisper-<variant>; the hub points there through the
// standard defaults.
inline void serveRandomCheckpoint(test_hub::FakeHub& hub, const std::string& variant, bool slow = false) {
    const fs::path data = ZEDUV_SHARED_DATA;
    // Reads a whole file as bytes into a string.
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto repo = "openai/whisper-" + variant;
    hub.addFile(repo, "config.json", {R"({"d_model": 4, "decoder_attention_heads": 2, "decoder_ffn_dim": 4,
      "decoder_layers": 1, "encoder_attention_heads": 2, "encoder_ffn_dim": 4, "encoder_layers": 1, "vocab_size": 51865})"});
    hub.addFile(repo, "generation_config.json", {R"({"alignment_heads": [[0, 1]]})"});
    const auto tokenizer = data / "whisper-tokenizer-hf/multilingual_openai-whisper-base";
    hub.addFile(repo, "tokenizer.json", {read(tokenizer / "tokenizer.json")});
    hub.addFile(repo, "tokenizer_config.json", {read(tokenizer / "tokenizer_config.json")});
    // Only the weights file carries the slow flag; the tokenizer and configuration files are
    // served as given.
    hub.addFile(repo, "model.safetensors", {read(data / "whisper-weights-tiny-random/whisper-tiny-random.safetensors"), slow});
    platform::core::Defaults::standard().setString(platform::hub::HubApi::endpointDefaultsKey, hub.endpoint());
}

}  // namespace localservice
