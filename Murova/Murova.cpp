/*
 * Implements the recognizer's whole life. It builds the pipeline stages from a configuration,
 * finds or downloads a model folder, loads, prewarms and unloads the stages, loads the tokenizer,
 * detects language and transcribes files or sample arrays. Transcription can be split into
 * voice-activity chunks and run in batches of concurrent workers. Two locks share the work:
 * `mutex_` guards each field for the short copy made by the getters and setters, and `lifecycle_`
 * is held exclusively by load and unload and in shared mode by each running transcription. A
 * thread-local marker tells lifecycle calls made from inside a transcription's callbacks apart, so
 * they either refuse or defer instead of waiting on the run that called them. The expected order
 * is setUp (folder or download, optional prewarm, optional load) and then transcription, which
 * loads the models itself when they are not loaded yet.
 */
#include "Murova/Murova.h"

#include "Murova/EnergyVAD.h"
#include "Murova/TextDecoder.h"
#include "Murova/TokenSampler.h"
#include "Murova/WhisperMLModel.h"
#include "OstrelCore/CollectionUtilities.h"
#include "OstrelCore/Logging.h"
#include "OstrelCore/ModelUtilities.h"
#include "OstrelCore/NumberFormat.h"
#include "OstrelCore/ProcessInfo.h"
#include "platform/hub/HubApi.h"
#include "platform/ml/ArrayMemory.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace murova {

using ostrelcore::formatFixed;
using ostrelcore::Logging;
using ostrelcore::ModelState;
using platform::core::unexpected;

namespace {

// Elapsed wall time on the steady clock in fractional seconds; every timing recorded below uses
// it.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wraps a pipeline error in the recognizer's error type, so every method here returns a single
// error type.
MurovaError failure(WhisperError error) { return MurovaError(std::move(error)); }

// The recognizer whose transcription callback runs on this thread, if any.
thread_local const Murova* callbackOwner = nullptr;

// Marks the thread as running one of the recognizer's transcription callbacks.
class CallbackScope {
public:
    // Saves the previous owner and restores it on destruction, so nested callbacks on one thread
    // leave the outer recognizer marked once the inner one returns.
    explicit CallbackScope(const Murova* owner) : previous_(std::exchange(callbackOwner, owner)) {}
    ~CallbackScope() { callbackOwner = previous_; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    const Murova* previous_;
};

// Returned instead of loading from inside a callback: the running transcription holds `lifecycle_`
// in shared mode, so taking it exclusively there would wait on itself.
WhisperError callbackLifecycleError() {
    return WhisperError::modelsUnavailable("Models cannot be loaded from a transcription callback; load them after it returns");
}

}  // namespace

// True only on a thread running one of this recognizer's callbacks; another recognizer's callback
// on the same thread does not count.
bool Murova::insideTranscriptionCallback() const { return callbackOwner == this; }

// ---------------------------------------------------------------- lock

void Murova::LifecycleLock::lock() {
    // Reentrant on the owning thread, which only increases the depth. This lets loadModels call
    // loadTokenizerIfNeeded, and ensureModelsLoaded call loadModels, each taking the lock again
    // without deadlock. Any other thread finds a different id and blocks on the mutex.
    if (owner_.load() == std::this_thread::get_id()) {
        ++depth_;
        return;
    }
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
    depth_ = 1;
}

// Only the outermost unlock releases: for example, lock, lock, unlock leaves a depth of 1 and the
// mutex held. The owner id is cleared before the mutex is released, so a later lock on this thread
// cannot mistake a stale id for ownership. This must be called by the owning thread.
void Murova::LifecycleLock::unlock() {
    if (--depth_ == 0) {
        owner_.store(std::thread::id());
        mutex_.unlock();
    }
}

// ---------------------------------------------------------------- construction

std::string Murova::deviceName() { return ostrelcore::ProcessInfo::hwModel(); }

std::filesystem::path detectModelURL(const std::filesystem::path& inFolder, const std::string& named) {
    return ostrelcore::ModelUtilities::detectModelURL(inFolder, named);
}

// Each stage comes from the configuration when it gives one, else a default implementation. The
// logits filters are applied to whichever decoder results, including one supplied by the caller.
// The tokenizer folder falls back to the download base. The voice activity detector may stay null,
// and chunked transcription then makes an energy-based one. Logging is switched off unless verbose
// is set.
Murova::Murova(const MurovaConfig& config) : progress_(std::make_shared<Progress>()) {
    modelCompute_ = config.computeOptions().value_or(ModelComputeOptions());
    audioInputConfig_ = config.audioInputConfig().value_or(AudioInputConfig());
    audioProcessor_ = config.audioProcessor() ? config.audioProcessor() : std::make_shared<AudioProcessor>();
    featureExtractor_ = config.featureExtractor() ? config.featureExtractor() : std::make_shared<FeatureExtractor>();
    audioEncoder_ = config.audioEncoder() ? config.audioEncoder() : std::make_shared<AudioEncoder>();
    textDecoder_ = config.textDecoder() ? config.textDecoder() : std::make_shared<TextDecoder>();
    if (config.logitsFilters()) textDecoder_->setLogitsFilters(*config.logitsFilters());
    segmentSeeker_ = config.segmentSeeker() ? config.segmentSeeker() : std::make_shared<SegmentSeeker>();
    voiceActivityDetector_ = config.voiceActivityDetector();
    tokenizerFolder_ = config.tokenizerFolder() ? config.tokenizerFolder() : config.downloadBase();
    useBackgroundDownloadSession_ = config.useBackgroundDownloadSession();
    Logging::shared().setLogLevel(config.verbose() ? config.logLevel() : ostrelcore::LogLevel::none);
}

// Only stops any recording; loaded models are not unloaded here.
Murova::~Murova() {
    if (audioProcessor_) audioProcessor_->stopRecording();
}

// Steps run in order and the first failure is returned at once. A folder or download comes first,
// then prewarming only when asked, then loading when asked or, if unspecified, only when a model
// folder was configured.
MurovaResult<void> Murova::setUp(const MurovaConfig& config) {
    const std::string endpoint = config.modelEndpoint().value_or(Constants::defaultRemoteEndpoint());
    if (auto ready = setupModels(config.model(), config.downloadBase(), config.modelRepo(), config.modelToken(),
                                 config.modelFolder(), config.download(), std::string(Constants::defaultRemoteConfigName),
                                 endpoint);
        !ready) {
        return ready;
    }
    if (config.prewarm().value_or(false)) {
        Logging::info("Prewarming models...");
        if (auto prewarmed = prewarmModels(); !prewarmed) return prewarmed;
    }
    // Only a configured folder triggers the load when the configuration does not say.
    if (config.load().value_or(config.modelFolder().has_value())) {
        Logging::info("Loading models...");
        if (auto loaded = loadModels(false); !loaded) return loaded;
    }
    return {};
}

// ---------------------------------------------------------------- properties

#define MUROVA_LOCKED_GET(Type, name, field) \
    Type Murova::name() const {              \
        std::lock_guard lock(mutex_);        \
        return field;                        \
    }
// Each generated setter and getter takes `mutex_` only for the single assignment or copy. A getter
// therefore returns a snapshot, and a stage it returns may be replaced right after.
#define MUROVA_LOCKED_SET(Type, name, field) \
    void Murova::name(Type value) {          \
        std::lock_guard lock(mutex_);        \
        field = std::move(value);            \
    }

MUROVA_LOCKED_GET(ModelVariant, modelVariant, modelVariant_)
MUROVA_LOCKED_GET(ModelState, modelState, modelState_)
MUROVA_LOCKED_GET(ModelComputeOptions, modelCompute, modelCompute_)
MUROVA_LOCKED_SET(ModelComputeOptions, setModelCompute, modelCompute_)
MUROVA_LOCKED_GET(AudioInputConfig, audioInputConfig, audioInputConfig_)
MUROVA_LOCKED_SET(AudioInputConfig, setAudioInputConfig, audioInputConfig_)
MUROVA_LOCKED_GET(std::shared_ptr<WhisperTokenizer>, tokenizer, tokenizer_)
MUROVA_LOCKED_GET(std::shared_ptr<AudioProcessing>, audioProcessor, audioProcessor_)
MUROVA_LOCKED_SET(std::shared_ptr<AudioProcessing>, setAudioProcessor, audioProcessor_)
MUROVA_LOCKED_GET(std::shared_ptr<FeatureExtracting>, featureExtractor, featureExtractor_)
MUROVA_LOCKED_SET(std::shared_ptr<FeatureExtracting>, setFeatureExtractor, featureExtractor_)
MUROVA_LOCKED_GET(std::shared_ptr<AudioEncoding>, audioEncoder, audioEncoder_)
MUROVA_LOCKED_SET(std::shared_ptr<AudioEncoding>, setAudioEncoder, audioEncoder_)
MUROVA_LOCKED_GET(std::shared_ptr<TextDecoding>, textDecoder, textDecoder_)
MUROVA_LOCKED_SET(std::shared_ptr<TextDecoding>, setTextDecoder, textDecoder_)
MUROVA_LOCKED_GET(std::shared_ptr<SegmentSeeking>, segmentSeeker, segmentSeeker_)
MUROVA_LOCKED_SET(std::shared_ptr<SegmentSeeking>, setSegmentSeeker, segmentSeeker_)
MUROVA_LOCKED_GET(std::shared_ptr<VoiceActivityDetector>, voiceActivityDetector, voiceActivityDetector_)
MUROVA_LOCKED_SET(std::shared_ptr<VoiceActivityDetector>, setVoiceActivityDetector, voiceActivityDetector_)
MUROVA_LOCKED_GET(TranscriptionTimings, currentTimings, currentTimings_)
MUROVA_LOCKED_GET(std::shared_ptr<Progress>, progress, progress_)
MUROVA_LOCKED_GET(std::optional<std::filesystem::path>, modelFolder, modelFolder_)
MUROVA_LOCKED_SET(std::optional<std::filesystem::path>, setModelFolder, modelFolder_)
MUROVA_LOCKED_GET(std::optional<std::filesystem::path>, tokenizerFolder, tokenizerFolder_)
MUROVA_LOCKED_SET(std::optional<std::filesystem::path>, setTokenizerFolder, tokenizerFolder_)
MUROVA_LOCKED_GET(bool, useBackgroundDownloadSession, useBackgroundDownloadSession_)
MUROVA_LOCKED_GET(SegmentDiscoveryCallback, segmentDiscoveryCallback, segmentDiscoveryCallback_)
MUROVA_LOCKED_SET(SegmentDiscoveryCallback, setSegmentDiscoveryCallback, segmentDiscoveryCallback_)
MUROVA_LOCKED_GET(ModelStateCallback, modelStateCallback, modelStateCallback_)
MUROVA_LOCKED_SET(ModelStateCallback, setModelStateCallback, modelStateCallback_)
MUROVA_LOCKED_GET(TranscriptionStateCallback, transcriptionStateCallback, transcriptionStateCallback_)
MUROVA_LOCKED_SET(TranscriptionStateCallback, setTranscriptionStateCallback, transcriptionStateCallback_)

#undef MUROVA_LOCKED_GET
#undef MUROVA_LOCKED_SET

void Murova::setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) {
    // The tokenizer is stored under the mutex and handed to the decoder after the lock is
    // released, so the recognizer and its decoder share the same tokenizer object.
    std::shared_ptr<TextDecoding> decoder;
    {
        std::lock_guard lock(mutex_);
        tokenizer_ = tokenizer;
        decoder = textDecoder_;
    }
    if (decoder) decoder->setTokenizer(std::move(tokenizer));
}

// The state is swapped under the mutex, and the callback is then invoked outside it with the
// previous and new state. A callback can therefore read the getters, which take `mutex_`, without
// blocking.
void Murova::setModelState(ModelState state) {
    ModelState previous;
    ModelStateCallback callback;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(modelState_, state);
        callback = modelStateCallback_;
    }
    if (callback) callback(previous, state);
}

// The feature extractor's own window length, falling back to the default constant when there is no
// extractor or it reports none.
int Murova::windowSamples() const {
    auto extractor = featureExtractor();
    auto samples = extractor ? extractor->windowSamples() : std::nullopt;
    return samples.value_or(Constants::defaultWindowSamples);
}

// ---------------------------------------------------------------- lifecycle

MurovaResult<void> Murova::setupModels(std::optional<std::string> model, std::optional<std::filesystem::path> downloadBase,
                                       std::optional<std::string> modelRepo, std::optional<std::string> modelToken,
                                       std::optional<std::string> modelFolder, bool download, std::string remoteConfigName,
                                       std::string endpoint) {
    // A given folder wins outright and nothing is downloaded. With no folder and download off,
    // success is returned with no folder set, and a later loadModels then fails with "Model folder
    // is not set."
    if (modelFolder) {
        setModelFolder(std::filesystem::path(*modelFolder));
        return {};
    }
    if (!download) return {};
    const std::string repository = modelRepo.value_or(std::string(Constants::defaultModelRepository));
    std::string variant;
    // An explicit model name is used as is; otherwise the repository's support table is fetched
    // and this device's default variant is taken.
    if (model) {
        variant = *model;
    } else {
        const auto config =
            ModelCatalogue::fetchModelSupportConfig(repository, downloadBase, modelToken, remoteConfigName, endpoint);
        variant = ModelCatalogue::modelSupportForThisDevice(config).defaultModel;
    }
    // On success the downloaded folder becomes the model folder; the download error is folded into
    // the message text.
    auto folder = ModelCatalogue::download(variant, downloadBase, useBackgroundDownloadSession(), repository, modelToken,
                                           endpoint);
    if (!folder) {
        return unexpected(failure(WhisperError::modelsUnavailable(
            "Model not found. Please check the model or repo name and try again.\nError: " + murova::describe(folder.error()))));
    }
    setModelFolder(*folder);
    return {};
}

MurovaResult<void> Murova::prewarmModels() { return loadModels(true); }

// Refuses from inside a transcription callback, then holds `lifecycle_` exclusively for the whole
// load. Stages load in this order: feature extractor, optional prefill, text decoder, audio
// encoder. Only stages that are WhisperMLModel instances are loaded, and custom stages are left
// alone. Prewarm mode stops after the encoder and sets the prewarmed state without a tokenizer. A
// full load goes on to the tokenizer and a warm-up of decoder inputs.
MurovaResult<void> Murova::loadModels(bool prewarmMode) {
    if (insideTranscriptionCallback()) return unexpected(failure(callbackLifecycleError()));
    std::lock_guard lifecycle(lifecycle_);
    setModelState(prewarmMode ? ModelState::prewarming : ModelState::loading);
    auto result = [&]() -> MurovaResult<void> {
        const auto start = std::chrono::steady_clock::now();
        const auto folder = modelFolder();
        if (!folder) return unexpected(failure(WhisperError::modelsUnavailable("Model folder is not set.")));
        Logging::debug("Loading models from " + folder->string() + " with prewarmMode: " + (prewarmMode ? "true" : "false"));
        auto files = locateModelFiles(*folder);
        if (!files) return unexpected(failure(files.error()));
        const ModelComputeOptions compute = modelCompute();
        // Turns a stage's load error into the recognizer's error type; `prewarmMode` is forwarded
        // so the stage itself decides what prewarming does.
        auto loadStage = [&](WhisperMLModel& stage, const std::filesystem::path& file, MLComputeUnits units) -> MurovaResult<void> {
            if (auto loaded = stage.loadModel(file, units, prewarmMode); !loaded) return unexpected(MurovaError(loaded.error()));
            return {};
        };

        // The mel stage is loaded untimed; only the decoder and encoder record their times.
        if (auto* mel = dynamic_cast<WhisperMLModel*>(featureExtractor().get())) {
            Logging::debug("Loading feature extractor");
            if (auto loaded = loadStage(*mel, files->melSpectrogram, compute.melCompute); !loaded) return loaded;
            Logging::debug("Loaded feature extractor");
        }
        const auto decoder = textDecoder();
        if (files->textDecoderContextPrefill) {
            // The prefill stage is optional: one the runtime cannot load leaves the folder
            // usable, and the decoder fills its cache by forcing the prompt tokens.
            Logging::debug("Loading text decoder prefill data");
            auto prefill = std::make_shared<TextDecoderContextPrefill>();
            // Only a prefill that loaded is attached to the decoder; a failure is logged and the
            // load continues.
            if (auto loaded = loadStage(*prefill, *files->textDecoderContextPrefill, compute.prefillCompute); loaded) {
                decoder->setPrefillData(prefill);
                Logging::debug("Loaded text decoder prefill data");
            } else {
                Logging::debug("Skipping text decoder prefill data: " + describe(loaded.error()));
            }
        }
        // Loads a stage and records how long it took as its prewarm or load time.
        auto loadTimedStage = [&](WhisperMLModel& stage, const std::string& name, const std::filesystem::path& file,
                                  MLComputeUnits units, double TranscriptionTimings::*prewarmTime,
                                  double TranscriptionTimings::*loadTime) -> MurovaResult<void> {
            Logging::debug("Loading " + name);
            const auto began = std::chrono::steady_clock::now();
            if (auto loaded = loadStage(stage, file, units); !loaded) return loaded;
            const double seconds = secondsSince(began);
            {
                std::lock_guard lock(mutex_);
                // The member pointer picks the field: in prewarm mode the time goes to the
                // specialization field, otherwise to the load field. For example, a 1.5 s decoder
                // load in prewarm mode sets `decoderSpecializationTime` to 1.5.
                currentTimings_.*(prewarmMode ? prewarmTime : loadTime) = seconds;
            }
            Logging::debug("Loaded " + name + " in " + formatFixed(seconds, 2) + "s");
            return {};
        };
        // The decoder is loaded before the encoder; either one failing ends the load with its
        // error, and the failure path below releases what was already loaded.
        if (auto* model = dynamic_cast<WhisperMLModel*>(decoder.get())) {
            if (auto loaded = loadTimedStage(*model, "text decoder", files->textDecoder, compute.textDecoderCompute,
                                             &TranscriptionTimings::decoderSpecializationTime,
                                             &TranscriptionTimings::decoderLoadTime);
                !loaded)
                return loaded;
        }
        if (auto* encoder = dynamic_cast<WhisperMLModel*>(audioEncoder().get())) {
            if (auto loaded = loadTimedStage(*encoder, "audio encoder", files->audioEncoder, compute.audioEncoderCompute,
                                             &TranscriptionTimings::encoderSpecializationTime,
                                             &TranscriptionTimings::encoderLoadTime);
                !loaded)
                return loaded;
        }
        // Prewarming ends here: its total time is kept in `prewarmLoadTime` so a later full load
        // can add it in.
        if (prewarmMode) {
            {
                std::lock_guard lock(mutex_);
                currentTimings_.prewarmLoadTime = secondsSince(start);
            }
            setModelState(ModelState::prewarmed);
            return {};
        }
        // Reenters `lifecycle_` on this thread, which the reentrant lock allows; an existing
        // tokenizer is kept.
        if (auto tokenizerLoaded = loadTokenizerIfNeeded(); !tokenizerLoaded) return tokenizerLoaded;
        // A decoder state made and let go: the memory of its arrays (megabytes of caches) is
        // kept for the next arrays of their sizes with its pages in, so the first
        // transcription after the load does not pay for fresh pages.
        (void)textDecoder()->prepareDecoderInputs({});
        double loading = 0;
        {
            std::lock_guard lock(mutex_);
            // The reported load time includes any earlier prewarm still recorded. For example, a
            // 4.0 s prewarm followed by a 1.2 s load reports 5.2 s, until clearState resets the
            // timings.
            currentTimings_.modelLoading = secondsSince(start) + currentTimings_.prewarmLoadTime;
            loading = currentTimings_.modelLoading;
        }
        setModelState(ModelState::loaded);
        Logging::info("Loaded models for whisper size: " + std::string(description(modelVariant())) + " in " +
                      formatFixed(loading, 2) + "s");
        return {};
    }();
    // A failed load is not still loading: nothing usable is loaded, so nothing stays in
    // memory either.
    if (!result) {
        // Any error from the steps above, including a missing folder, leaves the stages unloaded
        // and the state unloaded rather than loading or prewarming.
        releaseStages();
        setModelState(ModelState::unloaded);
    }
    return result;
}

// Unloads only the stages that are WhisperMLModel instances; other stage implementations keep
// whatever they hold.
void Murova::releaseStages() {
    if (auto* mel = dynamic_cast<WhisperMLModel*>(featureExtractor().get())) mel->unloadModel();
    if (auto* encoder = dynamic_cast<WhisperMLModel*>(audioEncoder().get())) encoder->unloadModel();
    if (auto* decoder = dynamic_cast<WhisperMLModel*>(textDecoder().get())) decoder->unloadModel();
}

// Refuses from inside a callback and holds `lifecycle_` (reentrant when called from loadModels).
// It does nothing when a tokenizer is already set. Otherwise it needs both the decoder's logits
// size and the encoder's embedding size, which exist only once those stages are loaded, and fails
// with tokenizerUnavailable without them.
MurovaResult<void> Murova::loadTokenizerIfNeeded() {
    if (insideTranscriptionCallback()) return unexpected(failure(callbackLifecycleError()));
    std::lock_guard lifecycle(lifecycle_);
    if (tokenizer()) {
        Logging::debug("Tokenizer already exists on Murova, skipping load");
        return {};
    }
    const auto decoder = textDecoder();
    const auto encoder = audioEncoder();
    const auto logitsSize = decoder->logitsSize();
    const auto embedSize = encoder->embedSize();
    if (!logitsSize || !embedSize) return unexpected(failure(WhisperError::tokenizerUnavailable("Tokenizer is unavailable")));
    // A logits size of exactly 51864 marks the model as not multilingual; any other size marks it
    // multilingual. detectLangauge relies on this flag.
    decoder->setIsModelMultilingual(*logitsSize != 51864);
    // The variant is stored before the tokenizer loads, so it stays set even if the tokenizer load
    // fails below.
    const ModelVariant variant = ModelUtilities::detectVariant(*logitsSize, *embedSize);
    {
        std::lock_guard lock(mutex_);
        modelVariant_ = variant;
    }
    Logging::debug("Loading tokenizer for " + std::string(description(variant)));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::filesystem::path> searchPaths;
    // Search paths exist only with a model folder: the folder itself, then the hub's local
    // location for the variant's tokenizer repository under that folder.
    if (const auto folder = modelFolder()) {
        searchPaths.push_back(*folder);
        platform::hub::HubApi::Options options;
        options.downloadBase = *folder;
        searchPaths.push_back(platform::hub::HubApi(options).localRepoLocation(ModelUtilities::tokenizerNameForVariant(variant)));
    }
    // The tokenizer folder and the search paths are passed on as they are; the load time is
    // recorded only on success.
    auto loaded = ModelUtilities::loadTokenizer(variant, tokenizerFolder(), searchPaths, useBackgroundDownloadSession());
    if (!loaded) return unexpected(failure(loaded.error()));
    const double seconds = secondsSince(start);
    {
        std::lock_guard lock(mutex_);
        currentTimings_.tokenizerLoadTime = seconds;
    }
    setTokenizer(*loaded);
    Logging::debug("Loaded tokenizer in " + formatFixed(seconds, 2) + "s");
    return {};
}

// From inside a callback the request is only flagged, and runTranscribeTask performs it after
// releasing its shared hold. Otherwise it waits for `lifecycle_` exclusively, then unloads every
// stage and clears the shared array memory.
void Murova::unloadModels() {
    if (insideTranscriptionCallback()) {
        // The transcription that called back holds the models until it returns; waiting for
        // it here would never end. It unloads them as it returns.
        unloadRequested_.store(true);
        Logging::debug("Unload asked from a transcription callback: the models unload when the transcription returns");
        return;
    }
    // Exclusive hold: the state passes through unloading to unloaded while no load can run.
    std::lock_guard lifecycle(lifecycle_);
    setModelState(ModelState::unloading);
    releaseStages();
    platform::ml::ArrayMemory::shared().clear();  // what the windows' arrays kept goes with the models
    setModelState(ModelState::unloaded);
    Logging::info("Unloaded all models");
}

// Stops recording and resets every timing, including the kept prewarm time; loaded models and the
// tokenizer stay.
void Murova::clearState() {
    if (auto processor = audioProcessor()) processor->stopRecording();
    std::lock_guard lock(mutex_);
    currentTimings_ = TranscriptionTimings();
}

void Murova::loggingCallback(std::optional<std::function<void(const std::string&)>> callback) {
    Logging::shared().setLoggingCallback(std::move(callback));
}

// Double-checked: the first check avoids the lock when models are loaded. The second check, after
// taking `lifecycle_`, skips a load another thread finished while this one waited.
MurovaResult<void> Murova::ensureModelsLoaded() {
    if (modelState() == ModelState::loaded) return {};
    std::lock_guard lifecycle(lifecycle_);
    // loadModels takes `lifecycle_` again on this thread, which the reentrant lock allows.
    if (modelState() == ModelState::loaded) return {};  // another caller loaded them meanwhile
    return loadModels(false);
}

// Swaps in a fresh progress object when forced or when the current one is finished; anyone holding
// the old pointer keeps the old object.
void Murova::replaceProgressIfFinished(bool always) {
    std::lock_guard lock(mutex_);
    if (always || progress_->isFinished()) progress_ = std::make_shared<Progress>();
}

// This method and the ones below only forward to the model utilities and the catalogue, with no
// recognizer state involved.
std::vector<std::string> Murova::formatModelFiles(const std::vector<std::string>& modelFiles) {
    return ModelUtilities::formatModelFiles(modelFiles);
}

ModelSupport Murova::recommendedModels() { return ModelCatalogue::recommendedModels(); }

ModelSupport Murova::recommendedRemoteModels(const std::string& from, const std::optional<std::filesystem::path>& downloadBase,
                                             const std::optional<std::string>& token, const std::string& remoteConfigName,
                                             const std::string& endpoint) {
    return ModelCatalogue::recommendedRemoteModels(from, downloadBase, token, remoteConfigName, endpoint);
}

ModelSupportConfig Murova::fetchModelSupportConfig(const std::string& from, const std::optional<std::filesystem::path>& downloadBase,
                                                   const std::optional<std::string>& token, const std::string& remoteConfigName,
                                                   const std::string& endpoint) {
    return ModelCatalogue::fetchModelSupportConfig(from, downloadBase, token, remoteConfigName, endpoint);
}

std::vector<std::string> Murova::fetchAvailableModels(const std::string& from, const std::vector<std::string>& matching,
                                                      const std::optional<std::filesystem::path>& downloadBase,
                                                      const std::optional<std::string>& token,
                                                      const std::string& remoteConfigName, const std::string& endpoint) {
    return ModelCatalogue::fetchAvailableModels(from, matching, downloadBase, token, remoteConfigName, endpoint);
}

platform::core::Expected<std::filesystem::path, ModelDownloadError> Murova::download(
    const std::string& variant, const std::optional<std::filesystem::path>& downloadBase, bool useBackgroundSession,
    const std::string& repository, const std::optional<std::string>& token, const std::string& endpoint,
    const ModelDownloadProgressCallback& progressCallback) {
    return ModelCatalogue::download(variant, downloadBase, useBackgroundSession, repository, token, endpoint, progressCallback);
}

// ---------------------------------------------------------------- transcription

MurovaResult<LanguageDetection> Murova::detectLanguage(const std::string& audioPath) {
    // Only the first 30 seconds are read, with all channels summed into one before conversion to
    // samples.
    auto file = AudioFileReader::open(audioPath);
    if (!file) return unexpected(failure(file.error()));
    // The span of 0.0 to 30.0 seconds limits what is decoded; a shorter file yields fewer samples,
    // which padOrTrim later pads to one window.
    auto buffer = AudioProcessor::loadAudio(**file, ChannelMode::sumChannels(), 0.0, 30.0, std::nullopt);
    if (!buffer) return unexpected(failure(buffer.error()));
    const auto samples = AudioProcessor::convertBufferToArray(*buffer, 1024);
    return detectLangauge(samples);
}

// Loads the models if needed, then holds `lifecycle_` in shared mode while the stages are used.
// The audio is padded or trimmed to one window, turned into a mel spectrogram and encoded. The
// decoder then picks the language from inputs that hold only the start-of-transcript token.
MurovaResult<LanguageDetection> Murova::detectLangauge(std::span<const float> audioArray) {
    if (auto loaded = ensureModelsLoaded(); !loaded) return unexpected(loaded.error());
    std::shared_lock running(lifecycle_);
    const auto decoder = textDecoder();
    // The multilingual flag set in loadTokenizerIfNeeded decides this; an English-only model fails
    // with decodingFailed.
    if (!decoder->isModelMultilingual()) {
        return unexpected(failure(WhisperError::decodingFailed("Language detection not supported for this model")));
    }
    const auto currentTokenizer = tokenizer();
    if (!currentTokenizer) return unexpected(failure(WhisperError::tokenizerUnavailable("Tokenizer is unavailable")));
    DecodingOptions options;
    options.verbose = Logging::shared().logLevel() != ostrelcore::LogLevel::none;
    const auto& special = currentTokenizer->specialTokens();
    auto inputs = decoder->prepareDecoderInputs({special.startOfTranscriptToken});
    if (!inputs) return unexpected(inputs.error());
    auto samples = audioProcessor()->padOrTrim(audioArray, 0, windowSamples());
    if (!samples) return unexpected(failure(WhisperError::transcriptionFailed("Audio samples are nil")));
    auto mel = featureExtractor()->logMelSpectrogram(*samples);
    if (!mel) return unexpected(mel.error());
    // The outer result carries a stage error and the inner pointer may still be empty; each case
    // gets its own message.
    if (!*mel) return unexpected(failure(WhisperError::transcriptionFailed("Mel output is nil")));
    auto encoded = audioEncoder()->encodeFeatures(**mel);
    if (!encoded) return unexpected(encoded.error());
    if (!*encoded) return unexpected(failure(WhisperError::transcriptionFailed("Encoder output is nil")));
    // A greedy sampler that stops at the tokenizer's end token.
    GreedyTokenSampler sampler(Float16(0.0f), special.endToken, options);
    auto detected = decoder->detectLanguage(**encoded, **inputs, sampler, options, Float16(0.0f));
    if (!detected) return unexpected(failure(WhisperError::decodingFailed("Language detection failed")));
    return LanguageDetection{detected->language, detected->languageProbs};
}

// Same order as the paths; any failure, loading or transcribing, becomes an empty entry and loses
// its error.
std::vector<std::optional<TranscriptionResults>> Murova::transcribe(const std::vector<std::string>& audioPaths,
                                                                    std::optional<DecodingOptions> decodeOptions,
                                                                    TranscriptionCallback callback) {
    std::vector<std::optional<TranscriptionResults>> answer;
    for (auto& outcome : transcribeWithResults(audioPaths, std::move(decodeOptions), std::move(callback))) {
        answer.push_back(outcome ? std::optional<TranscriptionResults>(*outcome) : std::nullopt);
    }
    return answer;
}

// Loads every file first, timing the whole load, then transcribes only the arrays that loaded.
// Outcomes are mapped back by position: loads of [ok, fail, ok] give two arrays, and the answer is
// [outcome 0, load error, outcome 1].
std::vector<TranscriptionOutcome> Murova::transcribeWithResults(const std::vector<std::string>& audioPaths,
                                                                std::optional<DecodingOptions> decodeOptions,
                                                                TranscriptionCallback callback) {
    const auto stateCallback = transcriptionStateCallback();
    if (stateCallback) stateCallback(TranscriptionState::convertingAudio);
    const auto start = std::chrono::steady_clock::now();
    auto loads = AudioProcessor::loadAudio(audioPaths, audioInputConfig().channelMode);
    const double seconds = secondsSince(start);
    {
        std::lock_guard lock(mutex_);
        currentTimings_.audioLoading = seconds;
    }
    Logging::debug({"Total Audio Loading and Converting Time:", seconds});
    if (stateCallback) stateCallback(TranscriptionState::transcribing);

    // Successful loads keep their relative order, which the mapping loop below relies on when it
    // takes the next outcome.
    std::vector<std::vector<float>> arrays;
    for (auto& load : loads) {
        if (load) arrays.push_back(std::move(*load));
    }
    auto transcribed = transcribeWithResults(arrays, std::move(decodeOptions), std::move(callback));
    std::vector<TranscriptionOutcome> answer;
    std::size_t next = 0;
    // An entry that loaded but has no matching outcome gets a transcriptionFailed error, so the
    // answer always has one entry per path.
    for (const auto& load : loads) {
        if (!load) {
            answer.emplace_back(unexpected(failure(load.error())));
        } else if (next < transcribed.size()) {
            answer.push_back(std::move(transcribed[next++]));
        } else {
            answer.emplace_back(unexpected(failure(WhisperError::transcriptionFailed("No transcription result for this audio"))));
        }
    }
    if (stateCallback) stateCallback(TranscriptionState::finished);
    return answer;
}

std::vector<std::optional<TranscriptionResults>> Murova::transcribe(const std::vector<std::vector<float>>& audioArrays,
                                                                    std::optional<DecodingOptions> decodeOptions,
                                                                    TranscriptionCallback callback) {
    std::vector<std::optional<TranscriptionResults>> answer;
    for (auto& outcome : transcribeWithResults(audioArrays, std::move(decodeOptions), std::move(callback))) {
        answer.push_back(outcome ? std::optional<TranscriptionResults>(*outcome) : std::nullopt);
    }
    return answer;
}

// Each array gets the same options, no seek offsets and the default cancellation.
std::vector<TranscriptionOutcome> Murova::transcribeWithResults(const std::vector<std::vector<float>>& audioArrays,
                                                                std::optional<DecodingOptions> decodeOptions,
                                                                TranscriptionCallback callback) {
    return transcribeWithOptions(audioArrays, std::vector<std::optional<DecodingOptions>>(audioArrays.size(), decodeOptions),
                                 std::nullopt, std::move(callback));
}

// Validates that the lists are balanced, then runs the arrays in batches. The batch size comes
// from the highest `concurrentWorkerCount` among the options, where an absent option counts as 0.
// Each array in a batch runs on its own asynchronous thread, and the whole batch is awaited before
// the next one starts. Outcomes are appended in position order.
std::vector<TranscriptionOutcome> Murova::transcribeWithOptions(const std::vector<std::vector<float>>& audioArrays,
                                                                const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
                                                                std::optional<std::vector<std::int64_t>> seekOffsets,
                                                                TranscriptionCallback callback,
                                                                const platform::core::CancellationToken& cancellation) {
    // An unbalanced call fails for every array, so a caller reading the list by position
    // never takes one array's outcome for another's.
    auto everyItemFails = [&](const char* message) {
        std::vector<TranscriptionOutcome> answer;
        // At least one failure is returned, so the caller also sees the error when no arrays were
        // given.
        for (std::size_t i = 0; i < std::max<std::size_t>(audioArrays.size(), 1); ++i) {
            answer.emplace_back(unexpected(failure(WhisperError::transcriptionFailed(message))));
        }
        return answer;
    };
    // This check comes before any work, so a mismatch never starts a transcription.
    if (audioArrays.size() != decodeOptionsArray.size()) {
        return everyItemFails("The number of audio arrays and decoding options must be balanced.");
    }
    if (seekOffsets && seekOffsets->size() != audioArrays.size()) {
        return everyItemFails("The number of audio arrays and seek offset indexes must be balanced.");
    }
    long workers = 0;
    // For example, options with 2, absent and 4 workers give batches of 4.
    for (const auto& options : decodeOptionsArray) workers = std::max<long>(workers, options ? options->concurrentWorkerCount : 0);

    // Positions 0 to n-1 are batched rather than the arrays themselves, so each task knows its
    // index for window ids and seek offsets.
    std::vector<std::size_t> positions(audioArrays.size());
    for (std::size_t k = 0; k < positions.size(); ++k) positions[k] = k;
    const auto objectSegmentCallback = segmentDiscoveryCallback();
    std::vector<TranscriptionOutcome> answer;
    // The batching of `positions` by `workers` is left to `batched`; no extra handling here
    // depends on the worker count.
    for (const auto& batch : ostrelcore::batched(positions, workers)) {
        std::vector<std::future<TranscriptionOutcome>> running;
        for (std::size_t k : batch) {
            TranscriptionCallback progressWrapper;
            if (callback) {
                // Progress reports carry the array's position as their window id, so a caller can
                // tell concurrent arrays apart.
                progressWrapper = [callback, k](const TranscriptionProgress& progress) {
                    TranscriptionProgress copy = progress;
                    copy.windowId = static_cast<int>(k);
                    return callback(copy);
                };
            }
            SegmentDiscoveryCallback segmentCallback = objectSegmentCallback;
            if (seekOffsets) {
                const std::int64_t offset = (*seekOffsets)[k];
                // Shifts each segment's seek by the array's offset. For example, a chunk at offset
                // 480000 reporting seek 100 reaches the recognizer's callback as 480100.
                segmentCallback = [objectSegmentCallback, offset](const std::vector<TranscriptionSegment>& segments) {
                    if (!objectSegmentCallback) return;
                    auto shifted = segments;
                    for (auto& segment : shifted) segment.seek += offset;
                    objectSegmentCallback(shifted);
                };
            }
            // The task captures the arrays, options and cancellation by reference; this holds
            // because every future is awaited below before the function returns.
            running.push_back(std::async(std::launch::async, [this, &audioArrays, &decodeOptionsArray, &cancellation, k,
                                                              progressWrapper, segmentCallback]() -> TranscriptionOutcome {
                return transcribe(std::span<const float>(audioArrays[k]), decodeOptionsArray[k], progressWrapper,
                                  segmentCallback, cancellation);
            }));
        }
        // `get` blocks until each task in the batch is done, in submission order, which keeps the
        // answer aligned with the positions.
        for (auto& task : running) answer.push_back(task.get());
    }
    return answer;
}

// The first result of the file's transcription, or null when it produced none.
MurovaResult<std::shared_ptr<TranscriptionResult>> Murova::transcribeFirstResult(const std::string& audioPath,
                                                                                 std::optional<DecodingOptions> decodeOptions,
                                                                                 TranscriptionCallback callback) {
    auto results = transcribe(audioPath, std::move(decodeOptions), std::move(callback));
    if (!results) return unexpected(results.error());
    return results->empty() ? nullptr : results->front();
}

// Reports the state stages around the load and the transcription. The loading time is recorded
// even when loading fails, and a load failure returns before the transcribing state. The finished
// state is reported whether or not the transcription succeeded.
MurovaResult<TranscriptionResults> Murova::transcribe(const std::string& audioPath, std::optional<DecodingOptions> decodeOptions,
                                                      TranscriptionCallback callback) {
    const auto stateCallback = transcriptionStateCallback();
    if (stateCallback) stateCallback(TranscriptionState::convertingAudio);
    const auto start = std::chrono::steady_clock::now();
    auto samples = AudioProcessor::loadAudioAsFloatArray(audioPath, audioInputConfig().channelMode, 0.0, std::nullopt);
    const double seconds = secondsSince(start);
    {
        std::lock_guard lock(mutex_);
        currentTimings_.audioLoading = seconds;
    }
    Logging::debug({"Audio loading and convert time:", seconds});
    Logging::logCurrentMemoryUsage("Audio Loading and Convert");
    // The error is returned after timing and logging, so a failed load still shows its loading
    // time.
    if (!samples) return unexpected(failure(samples.error()));
    if (stateCallback) stateCallback(TranscriptionState::transcribing);
    auto results = transcribe(std::span<const float>(*samples), std::move(decodeOptions), std::move(callback), {});
    // The finished state follows any transcription outcome, success or error.
    if (stateCallback) stateCallback(TranscriptionState::finished);
    return results;
}

MurovaResult<std::shared_ptr<TranscriptionResult>> Murova::transcribeFirstResult(std::span<const float> audioArray,
                                                                                 std::optional<DecodingOptions> decodeOptions,
                                                                                 TranscriptionCallback callback) {
    auto results = transcribe(audioArray, std::move(decodeOptions), std::move(callback), {});
    if (!results) return unexpected(results.error());
    return results->empty() ? nullptr : results->front();
}

MurovaResult<TranscriptionResults> Murova::transcribe(std::span<const float> audioArray,
                                                      std::optional<DecodingOptions> decodeOptions,
                                                      TranscriptionCallback callback, SegmentDiscoveryCallback segmentCallback,
                                                      const platform::core::CancellationToken& cancellation) {
    // Chunking happens only when the audio is longer than one window and the options ask for
    // voice-activity chunking; otherwise the whole array is transcribed in one run.
    const int window = windowSamples();
    const bool chunked = static_cast<std::int64_t>(window) < static_cast<std::int64_t>(audioArray.size()) && decodeOptions &&
                         decodeOptions->chunkingStrategy == ChunkingStrategy::vad;
    TranscriptionResults results;
    if (chunked) {
        auto detector = voiceActivityDetector();
        // Without a configured detector, a default energy-based one at 16000 Hz is made.
        if (!detector) detector = std::make_shared<EnergyVAD>(16000, 1600, 0, 0.02f);
        VADAudioChunker chunker(16000, detector);
        auto chunks = chunker.chunkAll(audioArray, window, decodeOptions);
        if (!chunks) return unexpected(failure(chunks.error()));
        Logging::debug("Found " + std::to_string(chunks->size()) + " VAD chunks");
        {
            auto parent = progress();
            parent->setTotalUnitCount(std::max<std::int64_t>(parent->totalUnitCount(), static_cast<std::int64_t>(chunks->size())));
        }
        // Each chunk is transcribed with chunking off, so the recursive call through
        // transcribeWithOptions does not chunk again. Clip timestamps are cleared because they
        // refer to the whole clip, not to a chunk.
        DecodingOptions perChunk = *decodeOptions;
        perChunk.clipTimestamps.clear();
        // A clip's last chunk may run a little past one window; it is transcribed as it is.
        perChunk.chunkingStrategy = ChunkingStrategy::none;
        std::vector<std::vector<float>> arrays;
        std::vector<std::int64_t> offsets;
        for (const auto& chunk : *chunks) {
            arrays.push_back(chunk.audioSamples);
            offsets.push_back(chunk.seekOffsetIndex);
        }
        // Each chunk's seek offset is passed along, so segments reported through the recognizer's
        // own callback are shifted into whole-clip positions. The `segmentCallback` argument is
        // not used on this path.
        auto outcomes = transcribeWithOptions(arrays, std::vector<std::optional<DecodingOptions>>(arrays.size(), perChunk),
                                              offsets, std::move(callback), cancellation);
        // Chunks that failed because the caller cancelled do not make an empty success.
        if (cancellation.isCancelled()) {
            replaceProgressIfFinished(true);
            return unexpected(MurovaError(cancellationError()));
        }
        // The chunk outcomes are merged into results placed by each chunk's seek offset.
        results = AudioChunking::updateSeekOffsetsForResults(outcomes, *chunks);
    } else {
        // Only when no callback is given does the recognizer's own segment callback take its
        // place.
        if (!segmentCallback) segmentCallback = segmentDiscoveryCallback();
        auto whole = runTranscribeTask(audioArray, decodeOptions, std::move(callback), std::move(segmentCallback), cancellation);
        if (!whole) return unexpected(whole.error());
        results = std::move(*whole);
    }
    if (decodeOptions && decodeOptions->verbose) {
        Logging::info("Total Transcription Results: " + std::to_string(results.size()));
        for (std::size_t i = 0; i < results.size(); ++i) {
            Logging::debug("[Result " + std::to_string(i) + "]");
            results[i]->logSegments();
        }
    }
    return results;
}

// Builds a fresh task for each run from snapshots of the timings and the stages; the run works on
// its own copies of these.
std::unique_ptr<TranscribeTask> Murova::setupTranscribeTask(TranscriptionTimings currentTimings, std::shared_ptr<Progress> progress,
                                                            std::shared_ptr<AudioProcessing> audioProcessor,
                                                            std::shared_ptr<AudioEncoding> audioEncoder,
                                                            std::shared_ptr<FeatureExtracting> featureExtractor,
                                                            std::shared_ptr<SegmentSeeking> segmentSeeker,
                                                            std::shared_ptr<TextDecoding> textDecoder,
                                                            std::shared_ptr<WhisperTokenizer> tokenizer) {
    return std::make_unique<TranscribeTask>(std::move(currentTimings), std::move(progress), std::move(audioProcessor),
                                            std::move(audioEncoder), std::move(featureExtractor), std::move(segmentSeeker),
                                            std::move(textDecoder), std::move(tokenizer));
}

// Loads the models if needed and holds `lifecycle_` in shared mode for the whole run. It fails
// before starting if there is no tokenizer or the run is already cancelled. The run gets its own
// child progress under the recognizer's progress, and its callbacks are marked so that lifecycle
// calls from them refuse or defer. After the run it releases the hold and performs any unload that
// was requested from a callback.
MurovaResult<TranscriptionResults> Murova::runTranscribeTask(std::span<const float> audioArray,
                                                             std::optional<DecodingOptions> decodeOptions,
                                                             TranscriptionCallback callback,
                                                             SegmentDiscoveryCallback segmentCallback,
                                                             const platform::core::CancellationToken& cancellation) {
    // Load when needed, then hold the models for the run; an unload that slipped in between
    // sends the run back to load once more.
    std::shared_lock<LifecycleLock> running(lifecycle_, std::defer_lock);
    // Up to three tries: if an unload ran between loading and taking the shared hold, the state is
    // no longer loaded, so the hold is dropped and the load is tried again. On the third miss this
    // fails with modelsUnavailable.
    for (int attempt = 0;; ++attempt) {
        if (auto loaded = ensureModelsLoaded(); !loaded) return unexpected(loaded.error());
        running.lock();
        if (modelState() == ModelState::loaded) break;
        running.unlock();
        if (attempt == 2) return unexpected(failure(WhisperError::modelsUnavailable("Models were unloaded during transcription")));
    }
    // The shared hold is released by the lock's destructor on each early return below.
    const auto currentTokenizer = tokenizer();
    if (!currentTokenizer) return unexpected(failure(WhisperError::tokenizerUnavailable("Tokenizer is unavailable")));
    // A cancellation seen before starting also replaces the progress, so the next run does not
    // inherit a cancelled one.
    if (cancellation.isCancelled()) {
        replaceProgressIfFinished(true);
        return unexpected(MurovaError(cancellationError()));
    }
    // Each run adds a child with a pending unit count of 1.
    auto child = std::make_shared<Progress>();
    {
        auto parent = progress();
        // The parent total is at least 1. With voice-activity chunking it was already raised to
        // the chunk count, so five chunks give a total of 5 and five children of one unit each.
        parent->setTotalUnitCount(std::max<std::int64_t>(1, parent->totalUnitCount()));
        parent->addChild(child, 1);
    }
    auto task = setupTranscribeTask(currentTimings(), child, audioProcessor(), audioEncoder(), featureExtractor(),
                                    segmentSeeker(), textDecoder(), currentTokenizer);
    // Callbacks run while this run holds the models: lifecycle calls made from them must
    // know it (see unloadModels and loadModels).
    if (segmentCallback) {
        // The wrappers mark this thread for the duration of each callback; the marker is restored
        // on return, even if the callback throws.
        segmentCallback = [this, inner = std::move(segmentCallback)](const std::vector<TranscriptionSegment>& segments) {
            CallbackScope scope(this);
            inner(segments);
        };
    }
    if (callback) {
        callback = [this, inner = std::move(callback)](const TranscriptionProgress& progress) {
            CallbackScope scope(this);
            return inner(progress);
        };
    }
    task->setSegmentDiscoveryCallback(std::move(segmentCallback));
    auto result = task->run(audioArray, decodeOptions, std::move(callback), cancellation);
    // The hold is released first, so the deferred unload can take `lifecycle_` exclusively on this
    // same thread.
    running.unlock();
    // The flag is cleared as it is read, so one callback request leads to exactly one unload,
    // whatever the run's outcome.
    if (unloadRequested_.exchange(false)) unloadModels();
    if (!result) {
        // Only a cancellation replaces the progress; other errors leave the current progress in
        // place.
        if (isCancellation(result.error())) replaceProgressIfFinished(true);
        return unexpected(result.error());
    }
    if (decodeOptions && decodeOptions->verbose) (*result)->logTimings();
    // On success the progress is replaced only once it has finished, so a parent still waiting on
    // other chunks keeps its count.
    replaceProgressIfFinished(false);
    return TranscriptionResults{*result};
}

}  // namespace murova
