#pragma once
// The owner of the on-device recognizer: loads a Whisper model (downloading it from the
// model hub first when it is not on disk), switches to another model and restores the
// previous one when that fails, deletes downloaded models, reports its state, and
// transcribes recordings with the loaded model.
//
// Threads: the model operations (initialize, switchModel, deleteModel, the state and its
// callback, setVocabulary) belong to the main queue; their slow steps (waiting for the
// voice-activity detector, the download, building the recognizer) run on threads of their
// own and come back to the main queue. transcribe() blocks its caller and may be called
// from any thread other than the main one, several at once; it reads the recognizer and
// the vocabulary through locked snapshots.
#include "Zeduv/Engines/AdaptiveConcurrencyStore.h"
#include "Zeduv/Engines/LocalModelError.h"
#include "Zeduv/Engines/LocalRecognizer.h"
#include "Zeduv/Engines/ServiceState.h"
#include "kit/HallucinationFilter.h"
#include "kit/TranscriptionEngine.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Defaults.h"
#include "platform/core/Expected.h"
#include "platform/core/Notifications.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

class VADBox;
class Vocabulary;

// The transcript of one recording, and whether speech was lost on the way: windows that
// still failed after the repair passes are missing from the text.
struct LocalTranscript {
    std::string text;
    int windowCount = 1;   // windows the recording was decoded in
    int lostWindows = 0;   // windows that failed every pass
    bool incomplete() const { return lostWindows > 0; }
    friend bool operator==(const LocalTranscript&, const LocalTranscript&) = default;
};

// Codes of the local service's transcription failures (kit::TranscriptionError, domain "local").
enum class LocalTranscriptionFailure { notInitialized = 1, recognizer = 2 };

// Everything the service is built over; an empty field takes the application's own.
struct TranscriptionServiceDependencies {
    std::shared_ptr<RecognizerFactory> recognizers;  // default: the Murova recognizer
    platform::core::Defaults* defaults = nullptr;     // default: Defaults::standard() at each use
    std::shared_ptr<const kit::HallucinationFilter> hallucinationFilter;  // default: the bundle's phrases
};

class TranscriptionService : public std::enable_shared_from_this<TranscriptionService> {
public:
    using LoadResult = platform::core::Expected<void, LocalModelError>;
    using LoadCompletion = std::function<void(const LoadResult&)>;

    static constexpr const char* defaultModelRepo = "ostrelinc/murova-coreml";
    static constexpr const char* defaultModel = "base";
    static constexpr const char* selectedModelKey = "selectedModel";
    static constexpr int minPaddedSamples = 32000;
    static constexpr int defaultWindowSamples = 480000;
    static constexpr int windowPaddingSamples = 16000;
    static constexpr int repairAttempts = 2;

    using Dependencies = TranscriptionServiceDependencies;

    // Builds the service; loads nothing.
    static std::shared_ptr<TranscriptionService> create(std::shared_ptr<VADBox> vadBox, Dependencies dependencies = {});
    TranscriptionService(const TranscriptionService&) = delete;
    TranscriptionService& operator=(const TranscriptionService&) = delete;

    // ---- Models and state (main queue) ----

    // Loads the model (none: the current one), downloading it first when it is not on disk.
    // The completion runs on the main queue after the state has changed. Cancelling the
    // token stops the download or the load; the state then returns to idle. A load that a
    // newer initialize or switch overtakes completes as cancelled and changes nothing.
    void initialize(std::optional<std::string> model, LoadCompletion completion = {},
                    platform::core::CancellationToken cancel = platform::core::CancellationToken::none());
    // Loads another model; when that fails the recognizer held before stays (state ready)
    // or, when there was none, the state is the error.
    void switchModel(const std::string& name, LoadCompletion completion = {},
                     platform::core::CancellationToken cancel = platform::core::CancellationToken::none());
    // Removes the model's folder; nothing when it is not on disk. Leaves the recognizer,
    // the current model and the state as they are.
    LoadResult deleteModel(const std::string& name);

    // <Documents>/huggingface/models/<modelRepo>, where the model-hub client puts the
    // repository when it is given no download base (Documents: Paths::documents()).
    std::filesystem::path getModelsDirectory() const;
    // The folder of a model: the models directory, then "openai_whisper-" + name; none for
    // a name that is not a model name.
    std::optional<std::filesystem::path> modelFolder(const std::string& name) const;
    // The folder exists and directly holds a visible item ending in ".mlmodelc".
    bool isModelDownloaded(const std::string& name) const;
    // What downloading the model fetches ("~290MB"): the hub's listing kept in its folder
    // when there is one, else the catalogue's figure.
    std::string downloadSizeText(const std::string& name) const;
    // The size of a downloaded model's folder ("145.3 MB"); none when not downloaded.
    std::optional<std::string> diskSizeText(const std::string& name) const;

    // A catalogue name, or a plain name of letters, digits, ".", "_" and "-" without "..".
    static bool isAcceptableModelName(const std::string& name);
    // True when the folder directly holds a visible item whose extension is "mlmodelc".
    static bool folderContainsCompiledModel(const std::filesystem::path& folder);
    // The bytes of the visible regular files below the folder; 0 when it cannot be read.
    static std::uint64_t directorySize(const std::filesystem::path& folder);
    // The configuration of both load paths.
    static RecognizerConfig recognizerConfig(const std::string& model, const std::filesystem::path& folder,
                                             std::shared_ptr<murova::VoiceActivityDetector> detector);

    const ServiceState& state() const { return state_; }
    // Called after every change of state, on the main queue.
    void setOnStateChange(std::function<void(const ServiceState&)> callback) { onStateChange_ = std::move(callback); }
    const std::string& currentModel() const { return currentModel_; }
    const std::string& modelRepo() const { return modelRepo_; }
    bool hasRecognizer() const;
    std::shared_ptr<LocalRecognizer> recognizer() const;

    // The load the application started; it cancels it to abort a download.
    const std::optional<platform::core::CancellationToken>& loadingTask() const { return loadingTask_; }
    void setLoadingTask(std::optional<platform::core::CancellationToken> task) { loadingTask_ = std::move(task); }

    // The user's vocabulary (the words are re-read whenever it announces a change); null: none.
    void setVocabulary(const Vocabulary* vocabulary);

    // The one phrase set of the process, shared with the cloud engine.
    const std::shared_ptr<const kit::HallucinationFilter>& hallucinationFilter() const { return hallucinationFilter_; }
    AdaptiveConcurrencyStore& adaptiveConcurrency() { return adaptiveConcurrency_; }

    // ---- Transcription (any thread but the main one; blocks) ----

    // The transcript of 16 kHz mono samples in the language ("auto": detect it). Fails with
    // notInitialized when no model is loaded (also for an empty recording), with the
    // recognizer's error (also when windows were lost and the others gave no text), or as
    // cancelled.
    platform::core::Expected<LocalTranscript, kit::TranscriptionError> transcribe(
        const std::vector<float>& audioBuffer, const std::string& language,
        const platform::core::CancellationToken& cancel = platform::core::CancellationToken::none());

    // The decoding options of a transcription in the language; with the recognizer's
    // tokenizer, the non-speech symbols are suppressed.
    static murova::DecodingOptions decodingOptions(const std::string& language,
                                                   const murova::WhisperTokenizer* tokenizer = nullptr);
    // The vocabulary prompt: the tokens of " " + words joined with ", ", special tokens
    // removed; none without words or without a tokenizer.
    static std::optional<std::vector<int>> promptTokens(const std::vector<std::string>& wordsInUse,
                                                        const murova::WhisperTokenizer* tokenizer);

    static kit::TranscriptionError notInitializedError();

private:
    struct LoadCall;

    TranscriptionService(std::shared_ptr<VADBox> vadBox, Dependencies dependencies);

    void setState(ServiceState state);
    platform::core::Defaults& defaults() const;
    LoadResult ensureModelsDirectory() const;
    void startLoad(const std::shared_ptr<LoadCall>& call);
    void detectorReady(const std::shared_ptr<LoadCall>& call, std::shared_ptr<murova::VoiceActivityDetector> detector);
    void downloadReturned(const std::shared_ptr<LoadCall>& call,
                          platform::core::Expected<std::filesystem::path, murova::ModelDownloadError> folder);
    void buildRecognizer(const std::shared_ptr<LoadCall>& call, const std::filesystem::path& folder);
    void progressReport(const std::shared_ptr<LoadCall>& call, std::optional<double> fraction);
    void loadSucceeded(const std::shared_ptr<LoadCall>& call, std::shared_ptr<LocalRecognizer> recognizer);
    void loadFailed(const std::shared_ptr<LoadCall>& call, const LocalModelError& error);
    // True once a newer load was asked for than this call.
    bool isSuperseded(const std::shared_ptr<LoadCall>& call) const;
    // Ends a superseded call without touching the recognizer or the state.
    void dropSuperseded(const std::shared_ptr<LoadCall>& call);

    // Transcription steps.
    platform::core::Expected<std::vector<std::shared_ptr<murova::TranscriptionResult>>, kit::TranscriptionError>
    transcribeWithRepair(const std::vector<float>& audio, const murova::DecodingOptions& options, LocalRecognizer& recognizer,
                         LocalTranscript& transcript, const platform::core::CancellationToken& cancel);
    std::vector<std::string> vocabularyWords() const;

    std::string modelRepo_ = defaultModelRepo;
    std::string currentModel_ = defaultModel;
    ServiceState state_ = ServiceState::idle();
    std::shared_ptr<const kit::HallucinationFilter> hallucinationFilter_;
    std::shared_ptr<VADBox> vadBox_;
    std::function<void(const ServiceState&)> onStateChange_;
    std::optional<platform::core::CancellationToken> loadingTask_;
    AdaptiveConcurrencyStore adaptiveConcurrency_;
    std::shared_ptr<RecognizerFactory> recognizers_;
    platform::core::Defaults* defaults_;
    std::uint64_t loadGeneration_ = 0;  // the newest load call

    mutable std::mutex mutex_;  // guards the two fields below
    std::shared_ptr<LocalRecognizer> murova_;
    std::vector<std::string> vocabularyWords_;

    const Vocabulary* vocabulary_ = nullptr;
    platform::core::NotificationCenter::Observer vocabularyObserver_;
};

}  // namespace zeduv
