#pragma once
// What the local transcription service asks of the on-device recognizer, and how it gets
// one: download a model folder, then build a recognizer over it. The recognizer object
// itself sits behind these two small interfaces so that the service can be driven by a
// stand-in in tests.
#include "Murova/AudioChunker.h"
#include "Murova/DecodingOptions.h"
#include "Murova/ModelCatalogue.h"
#include "Murova/VoiceActivityDetector.h"
#include "Murova/WhisperTokenizer.h"
#include "OstrelCore/Logging.h"
#include "Zeduv/Engines/LocalModelError.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

// A loaded recognizer. Every operation may run on any thread, several at once.
class LocalRecognizer {
public:
    virtual ~LocalRecognizer() = default;

    // The folder the models were loaded from.
    virtual std::optional<std::filesystem::path> modelFolder() const = 0;
    // The loaded tokenizer, or null before one is loaded.
    virtual std::shared_ptr<const murova::WhisperTokenizer> tokenizer() const = 0;
    // Samples in one model window, from the mel-spectrogram model; none when it gives no shape.
    virtual std::optional<int> windowSamples() const = 0;
    // The detector given in the configuration, or null.
    virtual std::shared_ptr<murova::VoiceActivityDetector> voiceActivityDetector() const = 0;

    // The results of one recording (split at silences first when the options ask for it
    // and it is longer than one window).
    virtual murova::TranscriptionOutcome transcribe(const std::vector<float>& audioArray,
                                                    const murova::DecodingOptions& options,
                                                    const platform::core::CancellationToken& cancel) = 0;
    // One outcome per audio array, in input order; arrays decoded in batches of the largest
    // concurrentWorkerCount of the options. Never fails as a whole.
    virtual std::vector<murova::TranscriptionOutcome> transcribeWithOptions(
        const std::vector<std::vector<float>>& audioArrays, const std::vector<murova::DecodingOptions>& options,
        const std::vector<std::int64_t>& seekOffsets, const platform::core::CancellationToken& cancel) = 0;
};

// The recognizer configuration the service builds for every load.
struct RecognizerConfig {
    std::string model;
    std::filesystem::path modelFolder;
    // The neural detector over the application's Silero service; null when it did not load.
    std::shared_ptr<murova::VoiceActivityDetector> voiceActivityDetector;
    bool verbose = true;
    ostrelcore::Logging::LogLevel logLevel = ostrelcore::Logging::LogLevel::info;
    bool prewarm = true;
    std::optional<bool> load;  // none: load because a model folder is given
    bool download = false;
    bool useBackgroundDownloadSession = false;
};

// Downloads model folders and builds recognizers. Both operations block: the service runs
// them on threads of their own.
class RecognizerFactory {
public:
    virtual ~RecognizerFactory() = default;

    // Downloads the variant's folder from the repository through the model-hub client's
    // default location (<Documents>/huggingface/models/<repository>/) and gives its path.
    virtual platform::core::Expected<std::filesystem::path, murova::ModelDownloadError> download(
        const std::string& variant, const std::string& repository, const std::string& endpoint,
        const murova::ModelDownloadProgressCallback& progress, const platform::core::CancellationToken& cancel) = 0;

    // Builds a recognizer from the configuration, prewarming and loading its models.
    // Fails with loadFailed (or cancelled).
    virtual platform::core::Expected<std::shared_ptr<LocalRecognizer>, LocalModelError> load(
        const RecognizerConfig& config, const platform::core::CancellationToken& cancel) = 0;
};

}  // namespace zeduv
