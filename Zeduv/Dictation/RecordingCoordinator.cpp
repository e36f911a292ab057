/*
 * Runs each dictation from key press to history on the main queue. startRecording opens the
 * microphone, then plays the cue, ducks other audio and starts the Escape watch, plus a chunk pump
 * when the cloud engine is active and a chunk length is set. stopRecordingAndTranscribe moves the
 * samples into a Dictation and queues runDictation, which uses the chunker, the transcribe hook or
 * the local service on a detached thread, and every result comes back on the main queue.
 * transcribed either rewrites the text with the active style or formats it directly; finish files
 * it in the history, records timings and hands it to the inserter. A Dictation is settled once,
 * and results that arrive later only balance the in-flight count.
 */
#include "Zeduv/Dictation/RecordingCoordinator.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "kit/CaretFormatting.h"
#include "kit/DictationTiming.h"
#include "platform/audio/SystemSound.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <charconv>
#include <utility>

namespace zeduv {

namespace Log = platform::core::Log;
namespace Emoji = platform::core::Emoji;
using platform::core::CancellationToken;
using platform::core::Defaults;
namespace Dispatch = platform::core::Dispatch;

namespace {

// "%.1f" whatever the process locale.
std::string fixed1(double value) {
    char buffer[64];
    // One fixed decimal in the C locale, so 3.14159 gives "3.1" even under a locale that uses a
    // comma.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // A value too long for the buffer, such as 1e100 in fixed notation, fails with value_too_large
    // and prints as "?".
    if (ec != std::errc()) return "?";
    return std::string(buffer, end);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    // Elapsed steady-clock time in seconds as a double.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the completion's result on the main queue, whichever thread gives it.
RecordingCoordinator::TranscribeCompletion onMain(std::function<void(kit::TranscriptionRouter::Result)> then) {
    // The completion may be called on any thread; the result is moved into a task queued on the
    // main queue.
    return [then = std::move(then)](kit::TranscriptionRouter::Result result) {
        Dispatch::main().async([then, result = std::move(result)]() mutable { then(std::move(result)); });
    };
}

}  // namespace

// Per-dictation state held by shared_ptr, so the engine, chunker and formatting callbacks keep it
// alive until they return.
struct RecordingCoordinator::Dictation {
    kit::AudioSamples samples;
    std::string language;
    // Epoch of the chunk run started with this recording; runDictation uses the chunker only while
    // it equals chunkRunEpoch_.
    std::optional<std::int64_t> chunkRun;
    // Cancellation flag taken at startRecording; release finishes it.
    DictationCancelFlag flag;
    Clock::time_point start;
    std::vector<std::string> words;
    std::optional<kit::TranscriptionOutcome> outcome;
    std::string cleaned;
    double transcriptionSeconds = 0;
    kit::InsertionPlan caret = kit::InsertionPlan::unknown;
    std::string finalText;
    // What the history entry records beyond the text.
    std::optional<std::string> rawText;
    std::optional<std::string> formattedByModel;
    std::optional<std::string> formattedByStyle;
    std::optional<bool> formattingFailed;
    bool styled = false;
    // Stays "none" in the timing log unless a style rewrite finishes.
    std::string stylingText = "none";
    std::optional<double> styleMs;
    // Run after the inserter completes the paste, e.g. the prompt-too-long alert.
    Action afterPaste;
    // In the history (or found empty); results that come later change nothing.
    bool settled = false;
};

std::shared_ptr<RecordingCoordinator> RecordingCoordinator::create(
    std::shared_ptr<AudioRecorder> audioRecorder, std::shared_ptr<LocalModelSource> transcriptionService,
    std::shared_ptr<kit::TranscriptionHistory> transcriptionHistory, std::shared_ptr<TextInserter> textInserter,
    std::shared_ptr<DictationOverlay> overlayWindow, std::shared_ptr<AudioDucker> audioDucker, Desktop desktop) {
    // Always owned by a shared_ptr, so the shared_from_this and weak_from_this calls in the
    // callbacks find an owner.
    return std::shared_ptr<RecordingCoordinator>(new RecordingCoordinator(
        std::move(audioRecorder), std::move(transcriptionService), std::move(transcriptionHistory),
        std::move(textInserter), std::move(overlayWindow), std::move(audioDucker), std::move(desktop)));
}

RecordingCoordinator::RecordingCoordinator(std::shared_ptr<AudioRecorder> audioRecorder,
                                           std::shared_ptr<LocalModelSource> transcriptionService,
                                           std::shared_ptr<kit::TranscriptionHistory> transcriptionHistory,
                                           std::shared_ptr<TextInserter> textInserter,
                                           std::shared_ptr<DictationOverlay> overlayWindow,
                                           std::shared_ptr<AudioDucker> audioDucker, Desktop desktop)
    : cuePlayer(&RecordingCoordinator::playBundleSound),
      audioRecorder_(std::move(audioRecorder)),
      transcriptionService_(std::move(transcriptionService)),
      transcriptionHistory_(std::move(transcriptionHistory)),
      textInserter_(std::move(textInserter)),
      overlayWindow_(std::move(overlayWindow)),
      audioDucker_(std::move(audioDucker)),
      desktop_(std::move(desktop)) {}

RecordingCoordinator::~RecordingCoordinator() {
    // Queued pump ticks check this token, so none of them runs after destruction.
    if (chunkPump_) chunkPump_->cancel();
}

// ---- Settings ----

bool RecordingCoordinator::soundsEnabled() {
    auto& d = Defaults::standard();
    // Missing setting: sounds are on.
    return d.object(soundsEnabledKey) ? d.boolValue(soundsEnabledKey) : true;
}

float RecordingCoordinator::soundsVolume() {
    auto& d = Defaults::standard();
    // Missing setting: volume 0.7.
    return d.object(soundsVolumeKey) ? static_cast<float>(d.doubleValue(soundsVolumeKey)) : 0.7f;
}

double RecordingCoordinator::chunkSecondsSetting() {
    auto& d = Defaults::standard();
    // Missing setting gives 0, which keeps the chunk pump off.
    return d.object(chunkSecondsKey) ? d.doubleValue(chunkSecondsKey) : 0;
}

void RecordingCoordinator::playSound(const std::string& name) {
    // Silent when sounds are off or the player has been cleared.
    if (!soundsEnabled() || !cuePlayer) return;
    cuePlayer(name, soundsVolume());
}

void RecordingCoordinator::playBundleSound(const std::string& name, float volume) {
    const auto& bundle = ResourceBundle::zeduvResources();
    // Plays "<name>.caf" from the bundle; a missing bundle, file or sound ends it quietly.
    if (!bundle) return;
    auto url = bundle->url(name, "caf");
    if (!url) return;
    auto sound = platform::audio::SystemSound::fromFile(*url);
    if (!sound) return;
    sound->setVolume(volume);
    sound->play();
}

// ---- Formatting ----

std::string RecordingCoordinator::formatTranscription(const std::string& text, const kit::InsertionPlan& caret) {
    return kit::CaretFormatting::formatTranscription(text, caret);
}

std::string RecordingCoordinator::applyPostLLM(const std::string& text, const std::optional<std::string>& rawTranscript,
                                               const kit::AIStyle& style, const kit::InsertionPlan& caret) {
    return kit::CaretFormatting::applyPostLLM(text, rawTranscript, style.rewriteStyle(), caret);
}

std::string RecordingCoordinator::engineLabel(const kit::EngineAttribution& attribution) {
    // A local engine shows its model, a cloud attempt that fell back to local shows "cloud→" and
    // the model, and a cloud result shows "cloud".
    switch (attribution.kind()) {
        case kit::EngineAttribution::Kind::local:
            return attribution.model();
        case kit::EngineAttribution::Kind::cloudFailedLocal:
            return "cloud→" + attribution.model();
        case kit::EngineAttribution::Kind::cloud:
            break;
    }
    return "cloud";
}

// ---- Start ----

void RecordingCoordinator::status(const std::string& key) {
    // The status text is passed on already localised.
    if (onStatusChange) onStatusChange(L(key));
}

void RecordingCoordinator::startRecording(bool handsFree) {
    // A press while a recording runs is ignored.
    if (isRecording_) return;

    auto loading = transcriptionService_ ? transcriptionService_->loading() : std::nullopt;
    // Ready needs a service with a recogniser that is not still loading.
    bool ready = transcriptionService_ && transcriptionService_->hasRecognizer() && !loading;
    if (!ready) {
        Log::event(Emoji::warning, "Model not ready yet");
        // The not-ready hook runs only when no load is under way; loading is read again afterwards
        // so the overlay can show the load it may have just begun.
        if (!loading && onModelNotReady) {
            onModelNotReady();
            loading = transcriptionService_ ? transcriptionService_->loading() : std::nullopt;
        }
        if (overlayWindow_) {
            overlayWindow_->pulseSpinner();
            if (loading) overlayWindow_->showLoading(loading->model, loading->progress);
        }
        // isRecording_ stays false, so the next press tries again.
        return;
    }

    isRecording_ = true;
    isHandsFree_ = handsFree;
    // Every path must later finish this flag: the start failure below, discardRecording, or
    // release of the dictation.
    recordingFlag_ = cancellation_.begin();

    // The microphone opens first thing: the recording begins at the key press, and whatever
    // the cue, the status and the overlay take comes after it, not out of the first word.
    std::weak_ptr<RecordingCoordinator> weak = weak_from_this();
    // A weak capture, so the level callback does not keep the coordinator alive.
    audioRecorder_->setOnAudioLevel([weak](float level) {
        auto self = weak.lock();
        if (self && self->overlayWindow_) self->overlayWindow_->setAudioLevel(level);
    });
    if (dictationProbe) dictationProbe->reset();
    auto micStart = Clock::now();
    auto started = audioRecorder_->startRecording();
    if (!started) {
        Log::frame();
        Log::event(Emoji::failure, "Failed to start recording: " + describe(started.error()));
        Log::frame();
        isRecording_ = false;
        // Nothing was shown, played or ducked yet; the state goes to the delegate all the same,
        // so the hot-key manager leaves a hands-free press behind.
        if (onRecordingStateChange) onRecordingStateChange(false);
        status("status.micError");
        audioRecorder_->setOnAudioLevel(nullptr);
        // Finished here so the in-flight count holds no dictation that never existed.
        cancellation_.finish(*recordingFlag_);
        recordingFlag_.reset();
        cancelChunkPump();
        pendingChunkRun_.reset();
        return;
    }
    // Time to open the microphone, in milliseconds.
    if (dictationProbe) dictationProbe->noteMic(secondsSince(micStart) * 1000);

    playSound("recording_start");
    // Other audio goes down once the microphone runs: asking the sound server first would
    // clip the first word.
    if (audioDucker_) audioDucker_->duck();
    if (onRecordingStateChange) onRecordingStateChange(true);
    status("status.recording");
    if (overlayWindow_) overlayWindow_->show(handsFree);
    // Escape is watched from the start, so it can cancel the paste of this dictation while the
    // recording still runs.
    startEscapeMonitor();
    Log::frame();
    Log::event(Emoji::recording, "Recording started");
    warmCloudSessionIfCloud();
    startChunkPumpIfCloud();
}

void RecordingCoordinator::warmCloudSessionIfCloud() {
    // Needs the engine check, a cloud engine and the warm-up hook; the warm-up runs on a detached
    // thread, off the main queue.
    if (!isCloudEngineActive || !isCloudEngineActive() || !warmCloudSession) return;
    Dispatch::detached(warmCloudSession);
}

std::vector<std::string> RecordingCoordinator::vocabularyWords() const {
    return vocabulary ? vocabulary->wordsInUse() : std::vector<std::string>{};
}

void RecordingCoordinator::cancelChunkPump() {
    if (chunkPump_) chunkPump_->cancel();
    chunkPump_.reset();
}

void RecordingCoordinator::startChunkPumpIfCloud() {
    // Any earlier pump is cancelled and the pending run cleared first, so a recording without
    // chunking leaves pendingChunkRun_ empty and its dictation goes to the engines.
    cancelChunkPump();
    pendingChunkRun_.reset();
    if (!chunker || !currentLanguage) return;
    double seconds = chunkSecondsSetting();
    // !(seconds > 0) also rejects a NaN setting.
    if (!isCloudEngineActive || !isCloudEngineActive() || !(seconds > 0)) return;
    chunker->start(currentLanguage(), vocabularyWords());
    // A new epoch for each pump run, which the dictation compares against at stop.
    ++chunkRunEpoch_;
    pendingChunkRun_ = chunkRunEpoch_;
    CancellationToken token;
    chunkPump_ = token;
    scheduleChunkPump(token);
}

void RecordingCoordinator::scheduleChunkPump(CancellationToken token) {
    std::weak_ptr<RecordingCoordinator> weak = weak_from_this();
    // One tick after chunkPumpInterval; the token both cancels the scheduled task and is checked
    // inside it.
    Dispatch::main().asyncAfter(
        chunkPumpInterval,
        [weak, token] {
            if (token.isCancelled()) return;
            if (auto self = weak.lock()) self->pumpChunks(token);
        },
        token);
}

void RecordingCoordinator::pumpChunks(CancellationToken token) {
    // Once the recording has ended, the pump stops rescheduling and dies.
    if (!isRecording_ || !chunker) return;
    auto sent = chunker->sentSamples();
    auto captured = static_cast<std::int64_t>(audioRecorder_->capturedSampleCount());
    // No new samples, e.g. 16000 sent and 16000 captured: wait one more interval.
    if (captured <= sent) {
        scheduleChunkPump(token);
        return;
    }
    // Only samples past those already sent go out: 16000 sent and 24000 captured send the 8000 new
    // ones. The next tick is scheduled from offer's completion, so one offer is out at a time.
    auto samples = audioRecorder_->samplesFrom(static_cast<std::size_t>(sent));
    std::weak_ptr<RecordingCoordinator> weak = weak_from_this();
    chunker->offer(std::move(samples), sent, [weak, token] {
        if (token.isCancelled()) return;
        if (auto self = weak.lock()) self->scheduleChunkPump(token);
    });
}

// ---- Escape ----

void RecordingCoordinator::startEscapeMonitor() {
    // Any earlier watch is dropped first, so only one is active.
    stopEscapeMonitor();
    if (!desktop_.watchEscape) return;
    std::weak_ptr<RecordingCoordinator> weak = weak_from_this();
    escapeWatch_ = desktop_.watchEscape([weak] {
        // The watch may fire on another thread; handling hops to the main queue.
        Dispatch::main().async([weak] {
            if (auto self = weak.lock()) self->handleEscape();
        });
    });
}

void RecordingCoordinator::stopEscapeMonitor() { escapeWatch_.reset(); }

void RecordingCoordinator::handleEscape() {
    if (isRecording_) {
        // During a recording, every in-flight flag is cancelled, so this dictation is transcribed
        // and filed but not pasted; no more chunks are sent.
        cancellation_.cancelAllInFlight();
        cancelChunkPump();
        Log::event(Emoji::escape, "Escape during recording — will transcribe but not paste");
        if (onEscapeDuringRecording) onEscapeDuringRecording();
        return;
    }
    // Dictations past their recording, transcribing or being rewritten.
    if (cancellation_.inFlightCount() > 0) {
        // After the recording, only dictations still in flight are cancelled, and the watch ends
        // with them.
        cancellation_.cancelAllInFlight();
        stopEscapeMonitor();
        Log::event(Emoji::escape, "Paste cancelled by Escape");
    }
}

void RecordingCoordinator::release(const std::shared_ptr<Dictation>& dictation) {
    cancellation_.finish(dictation->flag);
}

// ---- Stop and the dictation task ----

void RecordingCoordinator::stopRecordingAndTranscribe(const std::string& language) {
    // Without a running recording there is nothing to stop, and recordingFlag_ is not read.
    if (!isRecording_) return;
    // The microphone closes first thing: the recording ends at the key release, before the
    // volume comes back and the stop cue plays, so neither is in it.
    if (dictationProbe) dictationProbe->markKeyUp();
    // The level callback is cleared before the samples are taken from the recorder.
    audioRecorder_->setOnAudioLevel(nullptr);
    auto dictation = std::make_shared<Dictation>();
    dictation->samples = audioRecorder_->stopRecording();

    isRecording_ = false;
    isHandsFree_ = false;
    cancelChunkPump();
    // Volume comes back immediately after the microphone closes, then the stop cue plays.
    if (audioDucker_) audioDucker_->restoreImmediately();
    playSound("recording_stop");
    if (onRecordingStateChange) onRecordingStateChange(false);
    status("status.transcribing");
    if (overlayWindow_) overlayWindow_->showTranscribing();

    // The chunk run moves to the dictation and the pending one is cleared, so the next recording
    // starts without it.
    dictation->chunkRun = pendingChunkRun_;
    pendingChunkRun_.reset();
    dictation->language = language;
    // Always set while isRecording_ was true, since startRecording takes it on every successful
    // start.
    dictation->flag = *recordingFlag_;
    recordingFlag_.reset();
    // Seconds are samples divided by sampleRate, e.g. 24000 samples at a rate of 16000 give
    // "1.5s".
    Log::event(Emoji::recording, "Recording stopped, " +
                                     fixed1(static_cast<double>(dictation->samples.size()) / sampleRate) +
                                     "s of audio, language: " + language);

    // An empty recording releases its flag and is neither counted nor filed.
    if (dictation->samples.empty()) {
        release(dictation);
        hideOverlayIfIdle();
        return;
    }
    // Counted before the task is queued, so hideOverlayIfIdle does not hide the overlay meanwhile;
    // unfiled_ lets keepUnfinishedDictations find it.
    ++transcriptionsInFlight_;
    unfiled_.push_back(dictation);
    auto self = shared_from_this();
    Dispatch::main().async([self, dictation] {
        // Skipped when keepUnfinishedDictations already filed the dictation before this task ran.
        if (!dictation->settled) self->runDictation(dictation);
    });
}

void RecordingCoordinator::discardRecording() {
    if (!isRecording_) return;
    isRecording_ = false;
    isHandsFree_ = false;
    cancelChunkPump();
    pendingChunkRun_.reset();
    if (audioDucker_) audioDucker_->restoreImmediately();
    if (onRecordingStateChange) onRecordingStateChange(false);
    audioRecorder_->setOnAudioLevel(nullptr);
    (void)audioRecorder_->stopRecording();
    cancellation_.finish(*recordingFlag_);
    recordingFlag_.reset();
    Log::event(Emoji::recording, "Recording discarded: the push-to-talk key was part of a shortcut");
    Log::frame();
    hideOverlayIfIdle();
}

void RecordingCoordinator::runDictation(const std::shared_ptr<Dictation>& dictation) {
    // The timer starts here, so transcriptionSeconds also covers the chunker's finish.
    dictation->start = Clock::now();
    dictation->words = vocabularyWords();

    // The chunker is used only when this dictation's run is still the latest; a pump started for a
    // newer recording bumps the epoch and sends this dictation to the engines.
    if (dictation->chunkRun && *dictation->chunkRun == chunkRunEpoch_ && chunker) {
        auto self = shared_from_this();
        // A missing chunker text falls back to the engines with the whole recording.
        chunker->finish(dictation->samples, [self, dictation](std::optional<std::string> text) {
            if (text) {
                self->transcribed(dictation, kit::TranscriptionOutcome(std::move(*text), kit::EngineAttribution::cloud()));
            } else {
                self->transcribeWithEngines(dictation);
            }
        });
        return;
    }
    transcribeWithEngines(dictation);
}

void RecordingCoordinator::transcribeWithEngines(const std::shared_ptr<Dictation>& dictation) {
    auto self = shared_from_this();
    auto then = [self, dictation](kit::TranscriptionRouter::Result result) {
        if (result) {
            self->transcribed(dictation, std::move(*result));
        } else {
            self->transcriptionFailed(dictation, result.error());
        }
    };
    // An installed transcribe hook takes precedence over the local service; its result reaches the
    // main queue through onMain.
    if (transcribe) {
        transcribe(dictation->samples, dictation->language, dictation->words, onMain(then));
        return;
    }
    if (!transcriptionService_) {
        // With no service, the failure is reported at once on the calling thread.
        then(platform::core::unexpected(kit::TranscriptionError{"local", 1, "no local transcription service"}));
        return;
    }
    auto service = transcriptionService_;
    // The model label is read before the thread starts and attributed to its result.
    auto model = service->modelLabel();
    auto completion = onMain(then);
    Dispatch::detached([service, model, dictation, completion] {
        auto text = service->transcribe(dictation->samples, dictation->language);
        if (text) {
            completion(kit::TranscriptionOutcome(std::move(*text), kit::EngineAttribution::local(model)));
        } else {
            completion(platform::core::unexpected(text.error()));
        }
    });
}

void RecordingCoordinator::transcribed(const std::shared_ptr<Dictation>& d, kit::TranscriptionOutcome outcome) {
    // A late result for a settled dictation only balances the in-flight count.
    if (d->settled) {
        --transcriptionsInFlight_;
        return;
    }
    d->outcome = std::move(outcome);
    d->cleaned = postProcessor ? postProcessor->process(d->outcome->text) : d->outcome->text;
    if (onEngineOutcome) onEngineOutcome(d->outcome->engine);
    d->transcriptionSeconds = secondsSince(d->start);
    Log::event(Emoji::timing, "Whisper transcription: " + fixed1(d->transcriptionSeconds) + "s");
    // Decremented before noSpeech or finish, so their hideOverlayIfIdle can see zero.
    --transcriptionsInFlight_;
    // Text that the post-processor leaves empty counts as no speech and is not filed.
    if (d->cleaned.empty()) {
        noSpeech(d);
        return;
    }

    // The caret plan is read once the text is known, not at key release.
    d->caret = desktop_.caretPlan ? desktop_.caretPlan() : kit::InsertionPlan::unknown;
    std::optional<kit::AIStyle> style;
    if (stylesService) style = stylesService->activeStyle();
    // The style whose id is noneStyleID counts as no style.
    if (style && style->id == noneStyleID) style.reset();
    bool fullAccess = formattingHasFullAccess && formattingHasFullAccess();
    // A rewrite needs full access, an active style and a formatting service; otherwise the text is
    // formatted directly.
    if (fullAccess && style && formattingService) {
        rewrite(d, *style);
        return;
    }
    d->finalText = formatTranscription(d->cleaned, d->caret);
    finish(d);
}

void RecordingCoordinator::rewrite(const std::shared_ptr<Dictation>& d, const kit::AIStyle& style) {
    status("status.formatting");
    std::weak_ptr<RecordingCoordinator> weak = weak_from_this();
    CancellationToken indicator;
    // The applying indicator shows only if formatting outlasts applyingIndicatorDelay; the
    // completion cancels the token.
    Dispatch::main().asyncAfter(
        applyingIndicatorDelay,
        [weak] {
            auto self = weak.lock();
            if (self && self->cloudAvailability) self->cloudAvailability->setApplying(true);
        },
        indicator);
    auto styleStart = Clock::now();
    auto self = shared_from_this();
    formattingService->format(d->cleaned, [self, d, style, indicator, styleStart](kit::FormattingResult result) {
        double styleSeconds = secondsSince(styleStart);
        indicator.cancel();
        if (self->cloudAvailability) {
            // The indicator is always turned off; the soft error follows whether this formatting
            // failed.
            self->cloudAvailability->setApplying(false);
            self->cloudAvailability->setSoftError(!result.hasValue());
        }
        // e.g. 1.234 s of styling gives "1.2s" and 1234 ms.
        d->stylingText = fixed1(styleSeconds) + "s";
        d->styleMs = styleSeconds * 1000;
        // The engine's own words, before dash typography and replacement rules.
        d->rawText = d->outcome->text;
        if (result) {
            // The model's output is finished by applyPostLLM, with the cleaned transcript as the
            // raw reference.
            d->finalText = applyPostLLM(*result, d->cleaned, style, d->caret);
            d->formattedByModel = styleModelName;
            d->formattedByStyle = style.name;
            d->styled = true;
        } else {
            if (result.error() == kit::FormattingCloudError::promptTooLong) {
                Log::event(Emoji::warning, "Style '" + style.name + "' prompt exceeds " +
                                               std::to_string(FormattingService::maxPromptLength) +
                                               " chars, pasting raw transcript");
                std::weak_ptr<RecordingCoordinator> weakSelf = self;
                // The alert runs after the paste and holds the coordinator only weakly.
                d->afterPaste = [weakSelf, name = style.name, id = style.id] {
                    auto owner = weakSelf.lock();
                    if (owner && owner->showPromptTooLongAlert) owner->showPromptTooLongAlert(name, id);
                };
            } else {
                Log::event(Emoji::warning,
                           "LLM formatting failed, using basic format: " + std::string(kit::name(result.error())));
            }
            // On any formatting error the plain formatted transcript is pasted and the entry is
            // marked as a failed rewrite.
            d->finalText = formatTranscription(d->cleaned, d->caret);
            d->formattingFailed = true;
        }
        self->finish(d);
    });
}

void RecordingCoordinator::finish(const std::shared_ptr<Dictation>& d) {
    // A dictation already filed, e.g. by keepUnfinishedDictations while its rewrite was out, is
    // not filed again.
    if (d->settled) return;
    const auto& engine = d->outcome->engine;
    auto label = engineLabel(engine);
    // Stored before the paste is tried: a paste that fails loses nothing.
    std::optional<bool> incomplete;
    // The check uses the engine's own text, not the formatted final text.
    if (isIncompleteTranscript && isIncompleteTranscript(d->outcome->text)) {
        incomplete = true;
        Log::event(Emoji::warning, "Dictation filed as incomplete: part of the recording could not be transcribed");
    }
    transcriptionHistory_->add(d->finalText, d->samples, d->rawText, d->formattedByModel, d->formattedByStyle, label,
                               d->formattingFailed, incomplete);
    // Settling removes it from unfiled_.
    settled(d);
    if (onDictationCounted) onDictationCounted(engine.didUseCloud(), d->styled);
    double totalSeconds = secondsSince(d->start);
    Log::event(Emoji::timing, "transcription " + fixed1(d->transcriptionSeconds) + "s (" + label + ") · styling " +
                                  d->stylingText + " · total " + fixed1(totalSeconds) + "s");

    kit::DictationTiming timing;
    // Wall-clock seconds since the epoch.
    timing.at = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    timing.audio = static_cast<double>(d->samples.size()) / sampleRate;
    timing.engine = engine.logName();
    // Probe timings are copied only when a probe is installed.
    if (dictationProbe) {
        auto probe = dictationProbe->snapshot();
        timing.provider = probe.provider;
        timing.micMs = probe.micMs;
        timing.vadMs = probe.vadMs;
        timing.sessionWarmMs = probe.sessionWarmMs;
        timing.sessionBlockingMs = probe.sessionBlockingMs;
    }
    timing.language = d->language;
    timing.words = kit::DictationTiming::wordCount(d->finalText);
    timing.transcribeMs = d->transcriptionSeconds * 1000;
    timing.styleMs = d->styleMs;
    timing.totalMs = totalSeconds * 1000;
    (timingLog ? *timingLog : kit::TimingLog::shared()).record(std::move(timing));

    // A pending cloud-key alert is folded in so it runs after this paste.
    auto afterPaste = foldPendingCloudKeyAlert(std::move(d->afterPaste));
    // The flag is finished before delivery, while deliver still receives d->flag for its
    // cancellation check.
    release(d);
    deliver(d->finalText, d->flag, std::move(afterPaste));
    Log::frame();
    hideOverlayIfIdle();
}

void RecordingCoordinator::noSpeech(const std::shared_ptr<Dictation>& d) {
    // Settled with no history entry.
    settled(d);
    Log::event(Emoji::warning, "No speech detected");
    Log::frame();
    release(d);
    hideOverlayIfIdle();
    // No paste follows, so a pending cloud-key alert runs now.
    if (pendingCloudKeyAlert) std::exchange(pendingCloudKeyAlert, nullptr)();
    // A recording that started meanwhile keeps its status.
    if (isRecording_) return;
    status("status.noSpeech");
    resetStatusLater("status.ready");
}

void RecordingCoordinator::transcriptionFailed(const std::shared_ptr<Dictation>& d,
                                               const kit::TranscriptionError& error) {
    // Decremented before the settled check, as in transcribed, so every result balances the
    // increment.
    --transcriptionsInFlight_;
    if (d->settled) return;
    Log::event(Emoji::failure, "Transcription failed: " + error.description());
    // The recording is all there is of the dictation: it waits in the history for a retry.
    keepRecording(d);
    Log::frame();
    release(d);
    hideOverlayIfIdle();
    if (pendingCloudKeyAlert) std::exchange(pendingCloudKeyAlert, nullptr)();
    // Told now, or once the recording that runs meanwhile and its dictation are done.
    if (isRecording_) {
        // hideOverlayIfIdle shows the notice once everything is idle.
        failureNoticePending_ = true;
        return;
    }
    status("status.transcriptionKept");
    resetStatusLater("status.ready");
}

void RecordingCoordinator::settled(const std::shared_ptr<Dictation>& d) {
    d->settled = true;
    std::erase(unfiled_, d);
}

void RecordingCoordinator::keepRecording(const std::shared_ptr<Dictation>& d) {
    transcriptionHistory_->addUntranscribed(d->samples);
    settled(d);
    Log::event(Emoji::recording, "Recording of " + fixed1(static_cast<double>(d->samples.size()) / sampleRate) +
                                     "s kept in the history, not transcribed: retry it from its card");
}

std::size_t RecordingCoordinator::keepUnfinishedDictations() {
    // Iterates over a copy, since settled erases entries from unfiled_.
    auto unfiled = unfiled_;
    for (const auto& d : unfiled) {
        // An outcome means the transcription is done and only its style rewrite is still out.
        if (d->outcome) {
            // Transcribed, its style rewrite still out: the plain text goes in, marked as a
            // rewrite that did not happen.
            transcriptionHistory_->add(formatTranscription(d->cleaned, d->caret), d->samples, d->outcome->text,
                                       std::nullopt, std::nullopt, engineLabel(d->outcome->engine), true);
            settled(d);
            Log::event(Emoji::warning, "Dictation kept in the history without its style rewrite");
        } else {
            keepRecording(d);
        }
        release(d);
    }
    // The number of dictations filed by this call.
    return unfiled.size();
}

void RecordingCoordinator::resetStatusLater(const std::string& key) {
    std::weak_ptr<RecordingCoordinator> weak = weak_from_this();
    // The delayed status is dropped if a recording is running by then.
    Dispatch::main().asyncAfter(statusResetDelay, [weak, key] {
        auto self = weak.lock();
        if (self && !self->isRecording_) self->status(key);
    });
}

void RecordingCoordinator::deliver(const std::string& text, const DictationCancelFlag& flag, Action afterPaste) {
    Log::event(Emoji::transcribed, "Transcribed: " + text);
    ++pastesInFlight_;
    std::weak_ptr<RecordingCoordinator> weak = weak_from_this();
    textInserter_->deliver(text, flag, [weak, afterPaste = std::move(afterPaste)] {
        // The count drops only while the coordinator is alive; afterPaste runs either way.
        if (auto self = weak.lock()) --self->pastesInFlight_;
        if (afterPaste) afterPaste();
    });
}

void RecordingCoordinator::hideOverlayIfIdle() {
    // Idle means no recording and no transcription counted in flight.
    if (isRecording_ || transcriptionsInFlight_ > 0) return;
    // A dictation still being rewritten keeps the Escape watch until it is delivered.
    if (cancellation_.inFlightCount() == 0) stopEscapeMonitor();
    if (overlayWindow_) overlayWindow_->hide();
    // Without a pending failure notice the status goes straight to ready.
    if (!failureNoticePending_) {
        status("status.ready");
        return;
    }
    failureNoticePending_ = false;
    status("status.transcriptionKept");
    resetStatusLater("status.ready");
}

RecordingCoordinator::Action RecordingCoordinator::foldPendingCloudKeyAlert(Action into) {
    // Returns into when no alert is pending, the alert alone when into is empty, and otherwise
    // both, with into running first.
    if (!pendingCloudKeyAlert) return into;
    auto alert = std::exchange(pendingCloudKeyAlert, nullptr);
    if (!into) return alert;
    return [into = std::move(into), alert = std::move(alert)] {
        into();
        alert();
    };
}

}  // namespace zeduv
