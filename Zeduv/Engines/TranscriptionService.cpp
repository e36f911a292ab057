/*
 * Manages the local recognizer: chooses a model folder under the documents folder, downloads a
 * missing model, builds the recognizer over it with the Silero detector when one is available, and
 * publishes progress as ServiceState. A load is one LoadCall passed through initialize, startLoad,
 * detectorReady, downloadReturned, buildRecognizer and then loadSucceeded or loadFailed; blocking
 * work runs on detached threads and each later step resumes on the main queue. Each load takes a
 * new generation number, and a call that is no longer the newest finishes without touching the
 * state or the installed recognizer. In this code mutex_ is taken only around the recognizer
 * pointer and the vocabulary words.
 */
#include "Zeduv/Engines/TranscriptionService.h"

#include "Zeduv/Engines/MurovaRecognizerFactory.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Engines/SileroMurovaVAD.h"
#include "Zeduv/Engines/VADBox.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "kit/FileSizeText.h"
#include "kit/ModelInfo.h"
#include "Murova/ModelSupportConfig.h"
#include "OstrelCore/NumberFormat.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"
#include "platform/core/Paths.h"
#include "platform/hub/ListingRecord.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <system_error>

namespace zeduv {

namespace fs = std::filesystem;
using platform::core::Dispatch::detached;
using platform::core::Dispatch::main;
using platform::core::Log::line;

// One load request, shared by the lambdas of every step; the two atomics are written from the
// download's progress callbacks, the other fields are set in initialize or on the main queue.
struct TranscriptionService::LoadCall {
    std::string name;
    std::optional<fs::path> folder;  // the model folder of name (none for a name refused)
    // Taken once in initialize; it chooses between building from disk and downloading, and a
    // cancelled load that was not on disk has its folder removed.
    bool wasOnDisk = false;
    // True from the start of this call's download until it returns successfully: a failure
    // in that span removes what the download left. It belongs to the call, so a failing
    // load of one model never removes another model's folder.
    bool isDownloadingFiles = false;
    platform::core::CancellationToken cancel;
    LoadCompletion completion;
    std::uint64_t generation = 0;
    // Null when no Silero service was available; passed as is into the recognizer's configuration.
    std::shared_ptr<murova::VoiceActivityDetector> detector;
    // Set once the detector is ready, so the logged initialisation time does not include waiting
    // for the detector.
    std::chrono::steady_clock::time_point start;
    // -2 differs from the initial -1, so the first report of unknown size is not taken for a
    // repeat.
    static constexpr int unknownPercent = -2;  // a report without a known share
    // Starts at -1 so the first report, even one at 0 %, passes the repeat check.
    std::atomic<int> lastReportedPercent{-1};  // the download's threads
    // Starts at -1 so the first report between 0 and 24 % logs the 0 % line.
    std::atomic<int> lastLoggedQuarter{-1};    // the console's progress lines: 0, 25, 50, 75, 100 %
};

std::shared_ptr<TranscriptionService> TranscriptionService::create(std::shared_ptr<VADBox> vadBox, Dependencies dependencies) {
    // Hands the service out in a shared_ptr, which the loading steps need for weak_from_this.
    return std::shared_ptr<TranscriptionService>(new TranscriptionService(std::move(vadBox), std::move(dependencies)));
}

TranscriptionService::TranscriptionService(std::shared_ptr<VADBox> vadBox, Dependencies dependencies)
    : hallucinationFilter_(std::move(dependencies.hallucinationFilter)),
      vadBox_(std::move(vadBox)),
      adaptiveConcurrency_(dependencies.defaults),
      recognizers_(std::move(dependencies.recognizers)),
      defaults_(dependencies.defaults) {
    // Without an injected filter, one is built from the bundle's phrase list, or with no list when
    // the bundle is missing.
    if (!hallucinationFilter_) {
        std::optional<fs::path> phrases;
        if (const auto& bundle = ResourceBundle::zeduvResources()) phrases = bundle->url("hallucination-phrases", "json");
        hallucinationFilter_ = std::make_shared<kit::HallucinationFilter>(phrases);
    }
    // Without an injected factory, the Murova factory is used.
    if (!recognizers_) recognizers_ = std::make_shared<MurovaRecognizerFactory>();
}

platform::core::Defaults& TranscriptionService::defaults() const {
    // Without injected defaults, Defaults::standard() is used.
    return defaults_ ? *defaults_ : platform::core::Defaults::standard();
}

// Assigns, then notifies the observer synchronously; no lock is taken, so callers stay on the main
// queue as the loading steps do.
void TranscriptionService::setState(ServiceState state) {
    state_ = std::move(state);
    if (onStateChange_) onStateChange_(state_);
}

bool TranscriptionService::hasRecognizer() const {
    std::lock_guard lock(mutex_);
    return murova_ != nullptr;
}

// Returns a shared reference, so the caller keeps this recognizer alive even if a switch replaces
// it meanwhile.
std::shared_ptr<LocalRecognizer> TranscriptionService::recognizer() const {
    std::lock_guard lock(mutex_);
    return murova_;
}

// ---- Folders ----

bool TranscriptionService::isAcceptableModelName(const std::string& name) {
    // Names from the model table pass without the character check.
    if (kit::ModelInfo::named(name)) return true;
    // Refusing empty names and any "..": "a..b" is refused although every character is plain.
    if (name.empty() || name.find("..") != std::string::npos) return false;
    // Only ASCII letters, digits, '.', '_' and '-' pass, so no '/' or backslash can reach a path.
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

fs::path TranscriptionService::getModelsDirectory() const {
    // The models of the repository all sit one level below this folder.
    return platform::core::Paths::documents() / "huggingface" / "models" / modelRepo_;
}

std::optional<fs::path> TranscriptionService::modelFolder(const std::string& name) const {
    if (!isAcceptableModelName(name)) return std::nullopt;
    // "base" becomes <models directory>/openai_whisper-base.
    return getModelsDirectory() / ("openai_whisper-" + name);
}

// True when any non-hidden direct child has the .mlmodelc extension; a folder that cannot be
// listed counts as having none.
bool TranscriptionService::folderContainsCompiledModel(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    // Iterating with an error code: a failure mid-listing ends the search with false instead of
    // throwing.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        const auto& path = it->path();
        const auto fileName = path.filename().string();
        // Hidden entries are skipped, so ".x.mlmodelc" does not count.
        if (!fileName.empty() && fileName.front() == '.') continue;
        if (path.extension() == ".mlmodelc") return true;
    }
    return false;
}

std::uint64_t TranscriptionService::directorySize(const fs::path& folder) {
    std::error_code ec;
    // Subfolders without permission are skipped rather than failing the whole sum.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    std::uint64_t total = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        // An iteration error stops the walk and returns what was summed so far.
        if (ec) break;
        const auto fileName = it->path().filename().string();
        std::error_code statusError;
        // symlink_status does not follow links, so a linked file fails the regular-file test and
        // adds nothing.
        const auto status = it->symlink_status(statusError);
        if (!fileName.empty() && fileName.front() == '.') {
            // A hidden folder is not descended into, so nothing inside it counts.
            if (fs::is_directory(status)) it.disable_recursion_pending();
            continue;
        }
        if (statusError || !fs::is_regular_file(status)) continue;
        std::error_code sizeError;
        const auto size = it->file_size(sizeError);
        // A file whose size cannot be read adds nothing.
        if (!sizeError) total += size;
    }
    return total;
}

bool TranscriptionService::isModelDownloaded(const std::string& name) const {
    const auto folder = modelFolder(name);
    std::error_code ec;
    // A folder whose files no longer match what the hub listed (a file cut short) counts as
    // not downloaded: the next load fetches what is missing.
    return folder && fs::exists(*folder, ec) && folderContainsCompiledModel(*folder) &&
           !platform::hub::ListingRecord::differsFromListing(*folder);
}

std::string TranscriptionService::downloadSizeText(const std::string& name) const {
    // The listing kept from an earlier download knows the true size of every file.
    if (const auto folder = modelFolder(name)) {
        if (const auto files = platform::hub::ListingRecord::read(*folder); files && !files->empty()) {
            std::uint64_t total = 0;
            // Files listed without a size count as zero; if none has a size the total stays 0 and
            // the table's size is used.
            for (const auto& file : *files) total += file.size.value_or(0);
            if (total > 0) return kit::ModelInfo::approximateSize(total);
        }
    }
    const auto row = kit::ModelInfo::named(name);
    // Empty for a name outside the table when no listing gave a size.
    return row ? row->size : std::string();
}

std::optional<std::string> TranscriptionService::diskSizeText(const std::string& name) const {
    if (!isModelDownloaded(name)) return std::nullopt;
    // modelFolder cannot be empty here: isModelDownloaded already required it.
    return kit::fileSizeText(directorySize(*modelFolder(name)));
}

TranscriptionService::LoadResult TranscriptionService::ensureModelsDirectory() const {
    const auto directory = getModelsDirectory();
    // Every level it makes is private (0700), like the application's other folders.
    if (auto made = platform::core::Paths::ensureDirectory(directory); !made) {
        return platform::core::unexpected(
            LocalModelError{LocalModelError::Kind::noModelsFolder, directory.string() + ": " + made.error().message});
    }
    return {};
}

TranscriptionService::LoadResult TranscriptionService::deleteModel(const std::string& name) {
    const auto folder = modelFolder(name);
    if (!folder) return platform::core::unexpected(LocalModelError{LocalModelError::Kind::invalidModelName, name});
    std::error_code ec;
    // symlink_status makes a dangling link at the path count as existing, so it is removed too; a
    // missing folder is a success.
    if (!fs::exists(fs::symlink_status(*folder, ec))) return {};
    // remove_all removes a link itself rather than what it points to.
    fs::remove_all(*folder, ec);
    if (ec) return platform::core::unexpected(LocalModelError{LocalModelError::Kind::deleteFailed, ec.message()});
    line("🗑️ Deleted model: " + name);
    return {};
}

RecognizerConfig TranscriptionService::recognizerConfig(const std::string& model, const fs::path& folder,
                                                        std::shared_ptr<murova::VoiceActivityDetector> detector) {
    RecognizerConfig config;
    config.model = model;
    config.modelFolder = folder;
    config.voiceActivityDetector = std::move(detector);
    config.verbose = true;
    config.logLevel = ostrelcore::Logging::LogLevel::info;
    config.prewarm = true;
    // The recognizer itself never downloads: the factory's download call fetches the folder before
    // this configuration is built.
    config.load = std::nullopt;
    config.download = false;
    config.useBackgroundDownloadSession = false;
    return config;
}

void TranscriptionService::setVocabulary(const Vocabulary* vocabulary) {
    // The vocabulary is not owned; it must outlive the time it is set here.
    vocabulary_ = vocabulary;
    // refresh captures this; the observer runs it only after weak.lock() finds the service still
    // alive.
    auto refresh = [this] {
        std::lock_guard lock(mutex_);
        vocabularyWords_ = vocabulary_ ? vocabulary_->words() : std::vector<std::string>{};
    };
    refresh();
    // The previous observer is dropped first, so switching vocabularies leaves at most one
    // observer.
    vocabularyObserver_.reset();
    // A null vocabulary clears the words and leaves no observer.
    if (!vocabulary) return;
    std::weak_ptr<TranscriptionService> weak = weak_from_this();
    vocabularyObserver_ = platform::core::NotificationCenter::shared().addObserver(
        Vocabulary::didChangeNotification, [weak, refresh](const platform::core::Json&) {
            if (weak.lock()) refresh();
        });
}

std::vector<std::string> TranscriptionService::vocabularyWords() const {
    std::lock_guard lock(mutex_);
    return vocabularyWords_;
}

// ---- Loading ----

void TranscriptionService::initialize(std::optional<std::string> model, LoadCompletion completion,
                                      platform::core::CancellationToken cancel) {
    // Every call, a refused name included, takes a new generation, which makes any load still
    // running superseded.
    auto call = std::make_shared<LoadCall>();
    // Without a name, the current model is reloaded.
    call->name = model.value_or(currentModel_);
    call->folder = modelFolder(call->name);
    call->cancel = std::move(cancel);
    call->completion = std::move(completion);
    call->generation = ++loadGeneration_;
    if (!call->folder) {
        // A name that is not a model name never becomes a path (it is removed on failure).
        line("❌ Not a model name: \"" + call->name + "\"");
        std::weak_ptr<TranscriptionService> weak = weak_from_this();
        // Reported later on the main queue, so the completion never runs inside initialize, as on
        // every other path.
        main().async([weak, call] {
            if (auto self = weak.lock()) self->loadFailed(call, {LocalModelError::Kind::invalidModelName, call->name});
        });
        return;
    }
    // Checked once here: a folder that exists but differs from the hub's listing counts as absent
    // and is downloaded again.
    call->wasOnDisk = isModelDownloaded(call->name);
    line("🔧 Initializing Murova...");
    line("   Model: " + call->name);
    line(std::string("   Needs download: ") + (call->wasOnDisk ? "false" : "true"));
    startLoad(call);
}

void TranscriptionService::startLoad(const std::shared_ptr<LoadCall>& call) {
    std::weak_ptr<TranscriptionService> weak = weak_from_this();
    auto box = vadBox_;
    // Waiting for the detector's background load blocks: on a thread of its own.
    detached([weak, call, box] {
        // value() may block until the detector's background load ends; null there means Silero is
        // unavailable.
        std::shared_ptr<SileroVADService> service = box ? box->value() : nullptr;
        std::shared_ptr<murova::VoiceActivityDetector> detector;
        // Wraps the box's frame detector for the recognizer's splitter.
        if (service) detector = std::make_shared<SileroMurovaVAD>(service->detector());
        main().async([weak, call, service, detector] {
            auto self = weak.lock();
            if (!self) return;
            line(std::string("🎙️ Murova VAD: ") + (service ? "Silero" : "none (Silero unavailable)"));
            self->detectorReady(call, detector);
        });
    });
}

void TranscriptionService::detectorReady(const std::shared_ptr<LoadCall>& call,
                                         std::shared_ptr<murova::VoiceActivityDetector> detector) {
    call->detector = std::move(detector);
    call->start = std::chrono::steady_clock::now();
    // A model on disk skips the download and shows loading without a fraction.
    if (call->wasOnDisk) {
        line("✅ Model found locally");
        line("📂 Loading model from disk...");
        setState(ServiceState::loading(call->name, std::nullopt));
        buildRecognizer(call, *call->folder);
        return;
    }
    line("📥 Model not found locally, will download from Hugging Face...");
    line("   Repository: " + modelRepo_);
    // Starts at 0 so the state shows 0 % before the first report arrives.
    setState(ServiceState::loading(call->name, 0.0));
    if (auto folder = ensureModelsDirectory(); !folder) {
        loadFailed(call, folder.error());
        return;
    }
    // Set before the download thread starts, so any failure from here on removes the partly
    // downloaded folder.
    call->isDownloadingFiles = true;
    std::weak_ptr<TranscriptionService> weak = weak_from_this();
    auto factory = recognizers_;
    const std::string repository = defaultModelRepo;
    detached([weak, call, factory, repository] {
        auto progress = [weak, call](const platform::hub::HubProgress& report) {
            // A file the hub lists without a size leaves the share unknown: the state then
            // shows no percentage, and the console says so once.
            const std::optional<double> fraction = report.knownFraction();
            // The hub reports every few kilobytes: pass on whole percents only.
            const int percent = fraction ? static_cast<int>(*fraction * 100.0) : LoadCall::unknownPercent;
            // exchange stores the new value and returns the old in one step, so two threads with
            // the same percent cannot both pass.
            if (call->lastReportedPercent.exchange(percent) == percent) return;
            main().async([weak, call, fraction] {
                if (auto self = weak.lock()) self->progressReport(call, fraction);
            });
            // Repeats of -2 were filtered above, so this line prints only when the share turns
            // unknown.
            if (!fraction) {
                line("📥 Download size unknown: no progress percentage");
                return;
            }
            // The console gets a few lines, one per quarter, not one per percent.
            const int quarter = percent / 25;
            int logged = call->lastLoggedQuarter.load();
            // Raises lastLoggedQuarter only upward: a failed compare reloads logged, and the loop
            // ends once this or a later quarter is recorded.
            while (quarter > logged && !call->lastLoggedQuarter.compare_exchange_weak(logged, quarter)) {
            }
            // Only the thread whose compare succeeded logs the line.
            if (quarter > logged) line("📥 Download progress: " + std::to_string(quarter * 25) + "%");
        };
        // Blocks this detached thread for the whole download; cancelling goes through the call's
        // token.
        auto folder = factory->download(call->name, repository, murova::Constants::defaultRemoteEndpoint(), progress,
                                        call->cancel);
        // The mutable lambda lets the result be moved on into downloadReturned.
        main().async([weak, call, folder = std::move(folder)]() mutable {
            if (auto self = weak.lock()) self->downloadReturned(call, std::move(folder));
        });
    });
}

void TranscriptionService::progressReport(const std::shared_ptr<LoadCall>& call, std::optional<double> fraction) {
    // A report that arrives after its download returned, or while a newer load runs, must
    // not put the state back to loading.
    if (!call->isDownloadingFiles || call->generation != loadGeneration_) return;
    setState(ServiceState::loading(call->name, fraction));
}

void TranscriptionService::downloadReturned(const std::shared_ptr<LoadCall>& call,
                                            platform::core::Expected<fs::path, murova::ModelDownloadError> folder) {
    if (!folder) {
        const auto& error = folder.error();
        // A cancel signalled on the token counts as cancellation even when the downloader reported
        // another error.
        if (murova::isCancellation(error) || call->cancel.isCancelled()) {
            // isDownloadingFiles is still true, so loadFailed removes the partial folder.
            loadFailed(call, {LocalModelError::Kind::cancelled, murova::describe(error)});
        } else {
            loadFailed(call, {LocalModelError::Kind::downloadFailed, murova::describe(error)});
        }
        return;
    }
    // Cleared first, so a later failure that is not a cancel keeps the downloaded files, and late
    // progress reports are ignored.
    call->isDownloadingFiles = false;
    line("✅ Model downloaded to: " + folder->string());
    if (isSuperseded(call)) {
        dropSuperseded(call);  // the folder stays for later; the state is the newer load's
        return;
    }
    setState(ServiceState::loading(call->name, std::nullopt));
    // Builds from the folder the factory returned, not from call->folder.
    buildRecognizer(call, *folder);
}

void TranscriptionService::buildRecognizer(const std::shared_ptr<LoadCall>& call, const fs::path& folder) {
    std::weak_ptr<TranscriptionService> weak = weak_from_this();
    auto factory = recognizers_;
    auto config = recognizerConfig(call->name, folder, call->detector);
    // Loading runs on a detached thread; its result goes back to the main queue.
    detached([weak, call, factory, config] {
        auto recognizer = factory->load(config, call->cancel);
        main().async([weak, call, recognizer = std::move(recognizer)] {
            auto self = weak.lock();
            if (!self) return;
            if (recognizer) self->loadSucceeded(call, recognizer.value());
            else self->loadFailed(call, recognizer.error());
        });
    });
}

bool TranscriptionService::isSuperseded(const std::shared_ptr<LoadCall>& call) const {
    // E.g. a call with generation 3 is superseded once another initialize has raised
    // loadGeneration_ to 4.
    return call->generation != loadGeneration_;
}

void TranscriptionService::dropSuperseded(const std::shared_ptr<LoadCall>& call) {
    line("⚠️ Dropped the load of " + call->name + ": a newer model load replaced it");
    // The caller still learns of the drop, as a cancellation.
    if (call->completion) call->completion(platform::core::unexpected(LocalModelError::cancelled()));
}

void TranscriptionService::loadSucceeded(const std::shared_ptr<LoadCall>& call, std::shared_ptr<LocalRecognizer> recognizer) {
    // A load that finishes after a newer one was asked for must not replace what the newer
    // one installs: its recognizer is dropped and the state is left to the newer load.
    if (isSuperseded(call)) {
        dropSuperseded(call);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Written under the same lock that recognizer() and hasRecognizer() read under.
        murova_ = recognizer;
    }
    currentModel_ = call->name;
    // Remembers the choice under selectedModelKey.
    defaults().setString(selectedModelKey, call->name);
    // Measured from detectorReady, so it covers the download, if any, and the build.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - call->start).count();
    line("✅ Murova initialized in " + ostrelcore::formatFixed(seconds, 1) + "s");
    line("📊 Model info:");
    const auto path = recognizer->modelFolder();
    line("   - Model path: " + (path ? path->string() : std::string("unknown")));
    setState(ServiceState::ready());
    if (call->completion) call->completion(LoadResult{});
}

void TranscriptionService::loadFailed(const std::shared_ptr<LoadCall>& call, const LocalModelError& error) {
    // Cancellation is read from the token, not from the error's kind.
    const bool cancelled = call->cancel.isCancelled();
    const bool superseded = isSuperseded(call);
    // The folder goes when a download was in progress or a cancelled load had not found it on
    // disk; a model already on disk is never removed by a failed build.
    if (call->folder && (call->isDownloadingFiles || (!call->wasOnDisk && cancelled))) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(*call->folder, ec))) {
            fs::remove_all(*call->folder, ec);
            if (ec) line("⚠️ Failed to clean up incomplete download: " + ec.message());
            else line("🗑 Removed incomplete download for " + call->name);
        }
        // Cleared so late progress reports cannot set the state back to loading.
        call->isDownloadingFiles = false;
    }
    // The state belongs to the newest load.
    if (!superseded) {
        // A cancel ends in idle rather than an error.
        if (cancelled) setState(ServiceState::idle());
        else setState(ServiceState::error(error.localizedDescription()));
    }
    if (call->completion) call->completion(platform::core::unexpected(error));
}

void TranscriptionService::switchModel(const std::string& name, LoadCompletion completion,
                                       platform::core::CancellationToken cancel) {
    line("🔄 Switching model to: " + name);
    // The current recognizer and name are kept so a failed switch can put them back.
    auto previous = recognizer();
    auto previousModel = currentModel_;
    std::weak_ptr<TranscriptionService> weak = weak_from_this();
    // Matches the generation initialize is about to give, since initialize raises loadGeneration_
    // by one before anything else.
    const std::uint64_t generation = loadGeneration_ + 1;  // the one initialize() gives this load
    initialize(
        name,
        [weak, previous, previousModel, generation, completion = std::move(completion)](const LoadResult& result) {
            auto self = weak.lock();
            if (!self) return;
            // Restoring the previous model is the newest load's business only.
            if (!result && generation == self->loadGeneration_) {
                {
                    std::lock_guard lock(self->mutex_);
                    self->murova_ = previous;
                }
                self->currentModel_ = previousModel;
                // This runs after loadFailed set idle or error, so it overrides that state: ready
                // with a previous model, otherwise an error even for a cancel.
                if (previous) {
                    self->setState(ServiceState::ready());
                    line("⚠️ Model switch failed, restored previous model: " + previousModel);
                } else {
                    self->setState(ServiceState::error(result.error().localizedDescription()));
                }
            }
            if (completion) completion(result);
        },
        std::move(cancel));
}

}  // namespace zeduv
