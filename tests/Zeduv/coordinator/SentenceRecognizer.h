#pragma once
// A stand-in for the on-device recognizer: every recording is heard as the same sentence,
// and its factory "loads" it for any model on disk.
#include "Murova/TranscriptionResult.h"
#include "Zeduv/App/App.h"
#include "Zeduv/Engines/LocalRecognizer.h"
#include "Zeduv/Engines/MurovaRecognizerFactory.h"
#include "Zeduv/Engines/TranscriptionService.h"
#include "kit/TranscriptionLanguageStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace coordtest {

// A recognizer that hears the same sentence in every recording; it can be made to fail every
// window of a recording long enough to be cut in windows, to hear nothing, and to hold each
// call until the test lets it go.
class SentenceRecognizer : public zeduv::LocalRecognizer {
public:
    std::optional<std::filesystem::path> modelFolder() const override { return std::nullopt; }
    std::shared_ptr<const murova::WhisperTokenizer> tokenizer() const override { return nullptr; }
    std::optional<int> windowSamples() const override { return window; }
    std::shared_ptr<murova::VoiceActivityDetector> voiceActivityDetector() const override { return nullptr; }
    murova::TranscriptionOutcome transcribe(const std::vector<float>&, const murova::DecodingOptions& options,
                                            const platform::core::CancellationToken&) override {
        languages.push_back(options.language.value_or(""));
        holdWhileAsked();
        return heard();
    }
    std::vector<murova::TranscriptionOutcome> transcribeWithOptions(const std::vector<std::vector<float>>& arrays,
                                                                    const std::vector<murova::DecodingOptions>& options,
                                                                    const std::vector<std::int64_t>&,
                                                                    const platform::core::CancellationToken&) override {
        if (!options.empty()) languages.push_back(options[0].language.value_or(""));
        holdWhileAsked();
        if (failEveryWindow) {
            return std::vector<murova::TranscriptionOutcome>(
                arrays.size(), platform::core::unexpected(murova::ModelStageError(
                                   murova::WhisperError::decodingFailed("the window could not be decoded"))));
        }
        return std::vector<murova::TranscriptionOutcome>(arrays.size(), heard());
    }
    void holdWhileAsked() const {
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    murova::TranscriptionOutcome heard() const {
        if (hearsNothing)
            return std::vector<std::shared_ptr<murova::TranscriptionResult>>{std::make_shared<murova::TranscriptionResult>(
                "", std::vector<murova::TranscriptionSegment>{}, "en", murova::TranscriptionTimings{})};
        return results();
    }
    static murova::TranscriptionOutcome results() {
        murova::TranscriptionSegment segment;
        segment.text = " Ask not what your country can do for you.";
        segment.avgLogprob = -0.2f;
        segment.end = 11;
        return std::vector<std::shared_ptr<murova::TranscriptionResult>>{std::make_shared<murova::TranscriptionResult>(
            segment.text, std::vector<murova::TranscriptionSegment>{segment}, "en", murova::TranscriptionTimings{})};
    }
    std::vector<std::string> languages;
    int window = 480000;
    std::atomic<bool> failEveryWindow{false};
    std::atomic<bool> hold{false};
    std::atomic<bool> hearsNothing{false};
};

class SentenceFactory : public zeduv::RecognizerFactory {
public:
    platform::core::Expected<std::filesystem::path, murova::ModelDownloadError> download(
        const std::string& variant, const std::string& repository, const std::string& endpoint,
        const murova::ModelDownloadProgressCallback& progress, const platform::core::CancellationToken& cancel) override {
        ++downloads;
        if (downloadsFromHub) return zeduv::MurovaRecognizerFactory().download(variant, repository, endpoint, progress, cancel);
        return platform::core::unexpected(murova::ModelDownloadError{murova::WhisperError::modelsUnavailable("not in this test")});
    }
    platform::core::Expected<std::shared_ptr<zeduv::LocalRecognizer>, zeduv::LocalModelError> load(
        const zeduv::RecognizerConfig& config, const platform::core::CancellationToken& cancel) override {
        loaded.push_back(config.model);
        if (config.model == holdUntilCancelled) {
            while (!cancel.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return platform::core::unexpected(zeduv::LocalModelError::cancelled());
        }
        if (config.model == fails) return platform::core::unexpected(zeduv::LocalModelError{zeduv::LocalModelError::Kind::loadFailed, "the model file is damaged"});
        return std::shared_ptr<zeduv::LocalRecognizer>(recognizer);
    }
    std::shared_ptr<SentenceRecognizer> recognizer = std::make_shared<SentenceRecognizer>();
    std::vector<std::string> loaded;
    std::string holdUntilCancelled;  // a model whose load waits for its cancellation
    std::string fails;               // a model that cannot be loaded
    std::atomic<int> downloads{0};
    bool downloadsFromHub = false;  // downloads go to the hub the settings name
};

// Puts a model variant's folder under the home as a download leaves it, so that the factory
// above "loads" it.
inline void placeModel(const std::filesystem::path& home, const std::string& variant = "base") {
    std::filesystem::create_directories(home / "Documents/huggingface/models" / zeduv::TranscriptionService::defaultModelRepo /
                                        ("openai_whisper-" + variant) / "AudioEncoder.mlmodelc");
}

// The application's environment with the stand-in recognizer and the given languages and
// keyring service; an alert fails the test.
inline zeduv::App::Environment withSentenceRecognizer(zeduv::App::Environment environment,
                                                      kit::TranscriptionLanguageStore& languages,
                                                      const std::string& keychainService) {
    environment.localService.recognizers = std::make_shared<SentenceFactory>();
    environment.languages = &languages;
    environment.keychainService = keychainService;
    environment.runAlert = [](const zeduv::App::Alert& a) {
        ADD_FAILURE() << "unexpected alert: " << a.title;
        return 1;
    };
    return environment;
}

}  // namespace coordtest
