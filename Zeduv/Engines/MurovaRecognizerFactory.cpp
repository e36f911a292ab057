/*
 * Adapts the Murova library to the local service's factory and recognizer interfaces. download()
 * hands the request to the model catalogue. load() turns a RecognizerConfig into a Murova
 * configuration, creates the library object and wraps it in MurovaRecognizer, which forwards each
 * query and transcription to that shared object. Cancellation is checked both before and after
 * creation.
 */
#include "Zeduv/Engines/MurovaRecognizerFactory.h"

#include "Murova/Murova.h"

namespace zeduv {

namespace {

// The recognizer object seen through the service's interface.
class MurovaRecognizer : public LocalRecognizer {
public:
    // The Murova object is shared, so it stays alive as long as any holder of this wrapper does.
    explicit MurovaRecognizer(std::shared_ptr<murova::Murova> murova) : murova_(std::move(murova)) {}

    std::optional<std::filesystem::path> modelFolder() const override { return murova_->modelFolder(); }
    std::shared_ptr<const murova::WhisperTokenizer> tokenizer() const override { return murova_->tokenizer(); }
    std::optional<int> windowSamples() const override {
        auto extractor = murova_->featureExtractor();
        // No feature extractor, or one that gives no shape, yields nullopt.
        return extractor ? extractor->windowSamples() : std::nullopt;
    }
    std::shared_ptr<murova::VoiceActivityDetector> voiceActivityDetector() const override {
        return murova_->voiceActivityDetector();
    }

    murova::TranscriptionOutcome transcribe(const std::vector<float>& audioArray, const murova::DecodingOptions& options,
                                            const platform::core::CancellationToken& cancel) override {
        // Only the audio, options and token are supplied; the two arguments between them are
        // passed empty.
        return murova_->transcribe(std::span<const float>(audioArray), options, {}, {}, cancel);
    }

    std::vector<murova::TranscriptionOutcome> transcribeWithOptions(const std::vector<std::vector<float>>& audioArrays,
                                                                    const std::vector<murova::DecodingOptions>& options,
                                                                    const std::vector<std::int64_t>& seekOffsets,
                                                                    const platform::core::CancellationToken& cancel) override {
        // The library takes an optional set of options per array; each given entry is wrapped, so
        // the count matches options.
        std::vector<std::optional<murova::DecodingOptions>> optional(options.begin(), options.end());
        return murova_->transcribeWithOptions(audioArrays, optional, seekOffsets, {}, cancel);
    }

private:
    std::shared_ptr<murova::Murova> murova_;
};

}  // namespace

platform::core::Expected<std::filesystem::path, murova::ModelDownloadError> MurovaRecognizerFactory::download(
    const std::string& variant, const std::string& repository, const std::string& endpoint,
    const murova::ModelDownloadProgressCallback& progress, const platform::core::CancellationToken& cancel) {
    // Only variant, repository, endpoint, progress and token come from the caller; the other
    // arguments are passed as nullopt or false.
    return murova::ModelCatalogue::download(variant, std::nullopt, false, repository, std::nullopt, endpoint, progress, cancel);
}

platform::core::Expected<std::shared_ptr<LocalRecognizer>, LocalModelError> MurovaRecognizerFactory::load(
    const RecognizerConfig& config, const platform::core::CancellationToken& cancel) {
    // A load cancelled before it starts builds nothing.
    if (cancel.isCancelled()) return platform::core::unexpected(LocalModelError::cancelled());
    // Only the model, folder, detector and flags come from config; every other part is left as
    // nullopt or null.
    auto murovaConfig = std::make_shared<murova::MurovaConfig>(murova::MurovaConfigArguments{
        .model = config.model,
        .downloadBase = std::nullopt,
        .modelRepo = std::nullopt,
        .modelToken = std::nullopt,
        .modelEndpoint = std::nullopt,
        .modelFolder = config.modelFolder.string(),
        .tokenizerFolder = std::nullopt,
        .computeOptions = std::nullopt,
        .audioInputConfig = std::nullopt,
        .audioProcessor = nullptr,
        .featureExtractor = nullptr,
        .audioEncoder = nullptr,
        .textDecoder = nullptr,
        .logitsFilters = std::nullopt,
        .segmentSeeker = nullptr,
        .voiceActivityDetector = config.voiceActivityDetector,
        .verbose = config.verbose,
        .logLevel = config.logLevel,
        .prewarm = config.prewarm,
        .load = config.load,
        .download = config.download,
        .useBackgroundDownloadSession = config.useBackgroundDownloadSession,
    });
    auto murova = murova::Murova::create(murovaConfig);
    if (!murova) {
        // A cancellation error from creation becomes LocalModelError::cancelled; any other failure
        // becomes loadFailed, with the library's description as detail.
        if (murova::isCancellation(murova.error())) return platform::core::unexpected(LocalModelError::cancelled());
        return platform::core::unexpected(LocalModelError{LocalModelError::Kind::loadFailed, murova::describe(murova.error())});
    }
    // Building the recognizer cannot be interrupted; a load cancelled meanwhile drops it.
    if (cancel.isCancelled()) return platform::core::unexpected(LocalModelError::cancelled());
    // The wrapper is converted to the interface pointer type that the service holds.
    return std::shared_ptr<LocalRecognizer>(std::make_shared<MurovaRecognizer>(murova.value()));
}

}  // namespace zeduv
