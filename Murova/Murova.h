#pragma once
// The recognizer object: owns the pipeline stages, the tokenizer, the model folder, the
// timings of the last work and the parent progress of every transcription; finds or
// downloads its model folder, prewarms, loads and unloads the models, and offers the
// transcription operations over sample arrays, files and batches.
//
// Operations block their thread (run them off the main thread). Lifecycle calls (load,
// prewarm, unload) run one at a time; an unload waits for running transcriptions, and a
// transcription that needs the models loads them once however many ask at the same time.
#include "Murova/AudioChunker.h"
#include "Murova/Constants.h"
#include "Murova/AudioEncoder.h"
#include "Murova/AudioInputConfig.h"
#include "Murova/AudioProcessor.h"
#include "Murova/DecodingOptions.h"
#include "Murova/FeatureExtractor.h"
#include "Murova/ModelCatalogue.h"
#include "Murova/ModelStageError.h"
#include "Murova/ModelVariant.h"
#include "Murova/MurovaConfig.h"
#include "Murova/Progress.h"
#include "Murova/SegmentSeeker.h"
#include "Murova/TextDecoding.h"
#include "Murova/TranscribeTask.h"
#include "Murova/TranscriptionProgress.h"
#include "Murova/TranscriptionResult.h"
#include "Murova/TranscriptionTimings.h"
#include "Murova/VoiceActivityDetector.h"
#include "Murova/WhisperTokenizer.h"
#include "OstrelCore/ModelState.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace murova {

// A recognizer failure: its own error, or the model runtime's (a failed load or prediction,
// cancellation) passed on unchanged.
using MurovaError = ModelStageError;
template <typename T>
using MurovaResult = platform::core::Expected<T, MurovaError>;
using TranscriptionResults = std::vector<std::shared_ptr<TranscriptionResult>>;

using ModelStateCallback = std::function<void(std::optional<ostrelcore::ModelState> oldState, ostrelcore::ModelState newState)>;
using TranscriptionStateCallback = std::function<void(TranscriptionState state)>;

struct LanguageDetection {
    std::string language;
    std::map<std::string, float> langProbs;
};

class Murova {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int hopLength = 160;
    static constexpr float secondsPerTimeToken = 0.02f;
    // This machine's device identifier ("hw.model" form).
    static std::string deviceName();

    // Builds the recognizer and, as the configuration asks, resolves the model folder,
    // prewarms and loads; the first failure fails the creation. T may be a subclass whose
    // replaced operations the set-up then uses.
    template <typename T = Murova>
    static MurovaResult<std::shared_ptr<T>> create(std::shared_ptr<MurovaConfig> config = std::make_shared<MurovaConfig>()) {
        auto recognizer = std::make_shared<T>(*config);
        if (auto ready = recognizer->setUp(*config); !ready) return platform::core::unexpected(ready.error());
        return recognizer;
    }

    // Fills the fields from the configuration (stages, compute units, folders, log level);
    // touches no model and no network. create() runs the rest.
    explicit Murova(const MurovaConfig& config);
    virtual ~Murova();
    Murova(const Murova&) = delete;
    Murova& operator=(const Murova&) = delete;

    // ---- Stored properties ----
    virtual ModelVariant modelVariant() const;
    virtual ostrelcore::ModelState modelState() const;
    virtual ModelComputeOptions modelCompute() const;
    virtual void setModelCompute(ModelComputeOptions options);
    virtual AudioInputConfig audioInputConfig() const;
    virtual void setAudioInputConfig(AudioInputConfig config);
    virtual std::shared_ptr<WhisperTokenizer> tokenizer() const;
    // Also hands the tokenizer to the text decoder.
    virtual void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer);
    virtual std::shared_ptr<AudioProcessing> audioProcessor() const;
    virtual void setAudioProcessor(std::shared_ptr<AudioProcessing> stage);
    virtual std::shared_ptr<FeatureExtracting> featureExtractor() const;
    virtual void setFeatureExtractor(std::shared_ptr<FeatureExtracting> stage);
    virtual std::shared_ptr<AudioEncoding> audioEncoder() const;
    virtual void setAudioEncoder(std::shared_ptr<AudioEncoding> stage);
    virtual std::shared_ptr<TextDecoding> textDecoder() const;
    virtual void setTextDecoder(std::shared_ptr<TextDecoding> stage);
    virtual std::shared_ptr<SegmentSeeking> segmentSeeker() const;
    virtual void setSegmentSeeker(std::shared_ptr<SegmentSeeking> stage);
    virtual std::shared_ptr<VoiceActivityDetector> voiceActivityDetector() const;
    virtual void setVoiceActivityDetector(std::shared_ptr<VoiceActivityDetector> detector);
    virtual TranscriptionTimings currentTimings() const;
    virtual std::shared_ptr<Progress> progress() const;
    virtual std::optional<std::filesystem::path> modelFolder() const;
    virtual void setModelFolder(std::optional<std::filesystem::path> folder);
    virtual std::optional<std::filesystem::path> tokenizerFolder() const;
    virtual void setTokenizerFolder(std::optional<std::filesystem::path> folder);
    virtual bool useBackgroundDownloadSession() const;
    virtual SegmentDiscoveryCallback segmentDiscoveryCallback() const;
    virtual void setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback);
    virtual ModelStateCallback modelStateCallback() const;
    virtual void setModelStateCallback(ModelStateCallback callback);
    virtual TranscriptionStateCallback transcriptionStateCallback() const;
    virtual void setTranscriptionStateCallback(TranscriptionStateCallback callback);

    // ---- Model lifecycle ----

    // With a model folder given, takes it as it is; otherwise, when download is true,
    // downloads the variant (the device's default from the repository's support table when
    // none is named). A failed download: modelsUnavailable("Model not found. Please check the
    // model or repo name and try again.\nError: <reason>").
    virtual MurovaResult<void> setupModels(std::optional<std::string> model, std::optional<std::filesystem::path> downloadBase,
                                           std::optional<std::string> modelRepo, std::optional<std::string> modelToken,
                                           std::optional<std::string> modelFolder, bool download,
                                           std::string remoteConfigName, std::string endpoint);
    // loadModels(true): each stage's model loaded and dropped again, the tokenizer left alone.
    virtual MurovaResult<void> prewarmModels();
    // Loads the mel, prefill (when present), decoder and encoder models, then the tokenizer.
    // A failure leaves the state at unloaded and releases the stages loaded before it. A
    // prefill stage the runtime cannot load is skipped with a debug line.
    virtual MurovaResult<void> loadModels(bool prewarmMode = false);
    virtual MurovaResult<void> loadTokenizerIfNeeded();
    // Waits for running transcriptions, then unloads the stages; keeps the tokenizer. Called
    // from a transcription's progress or segment callback, it returns at once and the models
    // unload as that transcription returns (loadModels and prewarmModels called there fail
    // at once with modelsUnavailable).
    virtual void unloadModels();
    // Stops any recording and starts a fresh timing record.
    virtual void clearState();
    // Routes the shared logger's lines to the callback; none restores standard error.
    virtual void loggingCallback(std::optional<std::function<void(const std::string&)>> callback);

    // ---- Transcription ----

    virtual MurovaResult<LanguageDetection> detectLanguage(const std::string& audioPath);
    // Looks at the first window only (padded when shorter). Spelled as callers know it.
    virtual MurovaResult<LanguageDetection> detectLangauge(std::span<const float> audioArray);

    // One entry per path, in path order: the results, or none when that path failed.
    virtual std::vector<std::optional<TranscriptionResults>> transcribe(const std::vector<std::string>& audioPaths,
                                                                        std::optional<DecodingOptions> decodeOptions = std::nullopt,
                                                                        TranscriptionCallback callback = {});
    virtual std::vector<TranscriptionOutcome> transcribeWithResults(const std::vector<std::string>& audioPaths,
                                                                    std::optional<DecodingOptions> decodeOptions = std::nullopt,
                                                                    TranscriptionCallback callback = {});
    virtual std::vector<std::optional<TranscriptionResults>> transcribe(const std::vector<std::vector<float>>& audioArrays,
                                                                        std::optional<DecodingOptions> decodeOptions = std::nullopt,
                                                                        TranscriptionCallback callback = {});
    virtual std::vector<TranscriptionOutcome> transcribeWithResults(const std::vector<std::vector<float>>& audioArrays,
                                                                    std::optional<DecodingOptions> decodeOptions = std::nullopt,
                                                                    TranscriptionCallback callback = {});
    // One outcome per array, in order; arrays run in batches of the largest
    // concurrentWorkerCount among the options (all at once for 0). Unbalanced counts give a
    // failure for every array ("The number of audio arrays and decoding options must be
    // balanced." / "... seek offset indexes must be balanced."), never a shorter list.
    virtual std::vector<TranscriptionOutcome> transcribeWithOptions(
        const std::vector<std::vector<float>>& audioArrays, const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
        std::optional<std::vector<std::int64_t>> seekOffsets = std::nullopt, TranscriptionCallback callback = {},
        const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());
    // The first result of the file, or none.
    virtual MurovaResult<std::shared_ptr<TranscriptionResult>> transcribeFirstResult(
        const std::string& audioPath, std::optional<DecodingOptions> decodeOptions = std::nullopt,
        TranscriptionCallback callback = {});
    virtual MurovaResult<TranscriptionResults> transcribe(const std::string& audioPath,
                                                          std::optional<DecodingOptions> decodeOptions = std::nullopt,
                                                          TranscriptionCallback callback = {});
    virtual MurovaResult<std::shared_ptr<TranscriptionResult>> transcribeFirstResult(
        std::span<const float> audioArray, std::optional<DecodingOptions> decodeOptions = std::nullopt,
        TranscriptionCallback callback = {});
    // Audio longer than one window with the vad chunking strategy is cut at pauses and its
    // chunks transcribed as a batch (one result per successful chunk, moved into place);
    // otherwise one transcription of the whole array.
    virtual MurovaResult<TranscriptionResults> transcribe(
        std::span<const float> audioArray, std::optional<DecodingOptions> decodeOptions = std::nullopt,
        TranscriptionCallback callback = {}, SegmentDiscoveryCallback segmentCallback = {},
        const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());
    virtual std::unique_ptr<TranscribeTask> setupTranscribeTask(TranscriptionTimings currentTimings, std::shared_ptr<Progress> progress,
                                                                std::shared_ptr<AudioProcessing> audioProcessor,
                                                                std::shared_ptr<AudioEncoding> audioEncoder,
                                                                std::shared_ptr<FeatureExtracting> featureExtractor,
                                                                std::shared_ptr<SegmentSeeking> segmentSeeker,
                                                                std::shared_ptr<TextDecoding> textDecoder,
                                                                std::shared_ptr<WhisperTokenizer> tokenizer);
    virtual MurovaResult<TranscriptionResults> runTranscribeTask(
        std::span<const float> audioArray, std::optional<DecodingOptions> decodeOptions = std::nullopt,
        TranscriptionCallback callback = {}, SegmentDiscoveryCallback segmentCallback = {},
        const platform::core::CancellationToken& cancellation = platform::core::CancellationToken::none());

    // ---- Catalogue and device facts (class-wide; see ModelCatalogue.h) ----
    // Always false: there is no simulator on this platform.
    static constexpr bool isRunningOnSimulator = false;
    static std::vector<std::string> formatModelFiles(const std::vector<std::string>& modelFiles);
    static ModelSupport recommendedModels();
    static ModelSupport recommendedRemoteModels(
        const std::string& from, const std::optional<std::filesystem::path>& downloadBase = std::nullopt,
        const std::optional<std::string>& token = std::nullopt,
        const std::string& remoteConfigName = std::string(Constants::defaultRemoteConfigName),
        const std::string& endpoint = Constants::defaultRemoteEndpoint());
    static ModelSupportConfig fetchModelSupportConfig(
        const std::string& from, const std::optional<std::filesystem::path>& downloadBase = std::nullopt,
        const std::optional<std::string>& token = std::nullopt,
        const std::string& remoteConfigName = std::string(Constants::defaultRemoteConfigName),
        const std::string& endpoint = Constants::defaultRemoteEndpoint());
    static std::vector<std::string> fetchAvailableModels(
        const std::string& from, const std::vector<std::string>& matching = {"*"},
        const std::optional<std::filesystem::path>& downloadBase = std::nullopt,
        const std::optional<std::string>& token = std::nullopt,
        const std::string& remoteConfigName = std::string(Constants::defaultRemoteConfigName),
        const std::string& endpoint = Constants::defaultRemoteEndpoint());
    static platform::core::Expected<std::filesystem::path, ModelDownloadError> download(
        const std::string& variant, const std::optional<std::filesystem::path>& downloadBase = std::nullopt,
        bool useBackgroundSession = false, const std::string& repository = std::string(Constants::defaultModelRepository),
        const std::optional<std::string>& token = std::nullopt, const std::string& endpoint = Constants::defaultRemoteEndpoint(),
        const ModelDownloadProgressCallback& progressCallback = {});

protected:
    // The steps of create() after the constructor, through the virtual operations.
    virtual MurovaResult<void> setUp(const MurovaConfig& config);
    void setModelState(ostrelcore::ModelState state);
    // Loads the models unless they are loaded, once for any number of concurrent callers.
    MurovaResult<void> ensureModelsLoaded();
    void replaceProgressIfFinished(bool always);
    // Drops the models of every stage (the decoder's prefill with it).
    void releaseStages();
    // True on a thread that runs one of this recognizer's transcription callbacks.
    bool insideTranscriptionCallback() const;

private:
    // Exclusive for lifecycle changes (re-entrant on the thread that holds it), shared while
    // a transcription uses the models.
    class LifecycleLock {
    public:
        void lock();
        void unlock();
        void lock_shared() { mutex_.lock_shared(); }
        void unlock_shared() { mutex_.unlock_shared(); }

    private:
        std::shared_mutex mutex_;
        std::atomic<std::thread::id> owner_{};
        int depth_ = 0;
    };

    int windowSamples() const;

    mutable std::mutex mutex_;  // guards the fields below
    ModelVariant modelVariant_ = ModelVariant::tiny;
    ostrelcore::ModelState modelState_ = ostrelcore::ModelState::unloaded;
    ModelComputeOptions modelCompute_;
    AudioInputConfig audioInputConfig_;
    std::shared_ptr<WhisperTokenizer> tokenizer_;
    std::shared_ptr<AudioProcessing> audioProcessor_;
    std::shared_ptr<FeatureExtracting> featureExtractor_;
    std::shared_ptr<AudioEncoding> audioEncoder_;
    std::shared_ptr<TextDecoding> textDecoder_;
    std::shared_ptr<SegmentSeeking> segmentSeeker_;
    std::shared_ptr<VoiceActivityDetector> voiceActivityDetector_;
    TranscriptionTimings currentTimings_;
    std::shared_ptr<Progress> progress_;
    std::optional<std::filesystem::path> modelFolder_;
    std::optional<std::filesystem::path> tokenizerFolder_;
    bool useBackgroundDownloadSession_ = false;
    SegmentDiscoveryCallback segmentDiscoveryCallback_;
    ModelStateCallback modelStateCallback_;
    TranscriptionStateCallback transcriptionStateCallback_;
    LifecycleLock lifecycle_;
    std::atomic<bool> unloadRequested_{false};  // an unload asked from a callback
};

// The model-file lookup: the file named `named` (with a model extension) in the folder.
std::filesystem::path detectModelURL(const std::filesystem::path& inFolder, const std::string& named);

}  // namespace murova
