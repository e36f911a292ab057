#pragma once
// Runs dictations from the press of the push-to-talk key to the text at the caret: the
// readiness gate, then the recorder, then the cue sounds, ducking and the Escape watch at the
// start (the microphone opens first and closes first at the stop, so the recording is the
// key's hold however long the rest takes);
// with the cloud engine a warm-up of its connection and a pump that feeds the chunked
// transcriber every second; at the stop a dictation task that obtains the transcript
// (the chunked run, the transcribe callback or the local service), cleans it, fits it to
// the caret, rewrites it with the active AI style when one applies, stores it in the
// history, counts it, records its timings and delivers it.
//
// Main thread only. Slow steps (transcription, the rewrite, the cloud warm-up) run off it
// and come back through the main queue, so several dictations can be in flight while a new
// one records. Each dictation carries its own Escape flag from the start of its recording
// to its delivery: Escape marks every dictation not yet delivered, and a later start does
// not unmark them, so a dictation the user cancelled never pastes.
//
// Make it with create(); it holds its services strongly and its callbacks hold their
// owner weakly.
#include "Zeduv/Audio/AudioDucker.h"
#include "Zeduv/Audio/AudioRecorder.h"
#include "Zeduv/Engines/ChunkedTranscriber.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Dictation/DictationCancellation.h"
#include "Zeduv/Dictation/DictationOverlay.h"
#include "Zeduv/Rewriting/FormattingService.h"
#include "Zeduv/Engines/LocalModelSource.h"
#include "Zeduv/Dictation/TextInserter.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "kit/AIStyle.h"
#include "kit/DictationProbe.h"
#include "kit/EngineAttribution.h"
#include "kit/InsertionPlan.h"
#include "kit/TimingLog.h"
#include "kit/TranscriptPostProcessor.h"
#include "kit/TranscriptionHistory.h"
#include "kit/TranscriptionRouter.h"
#include "platform/core/CancellationToken.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

class RecordingCoordinator : public std::enable_shared_from_this<RecordingCoordinator> {
public:
    using Action = std::function<void()>;
    using TranscribeCompletion = std::function<void(kit::TranscriptionRouter::Result)>;
    // Transcribes one recording (samples, language, vocabulary words) and calls the
    // completion once, from any thread, with the outcome or the error.
    using Transcribe =
        std::function<void(kit::AudioSamples, std::string, kit::Vocabulary, TranscribeCompletion)>;

    // The desktop around a dictation: the caret reader (FocusedFieldReader::plan) and the
    // Escape key monitor (EscapeKeyMonitor::start). A missing entry is skipped: no caret
    // reader gives the plan of an unknown field, no monitor no Escape.
    struct Desktop {
        std::function<kit::InsertionPlan()> caretPlan;
        // Installs a global watch of the Escape key; dropping the handle removes it. Null
        // when no watch can be installed.
        std::function<std::shared_ptr<void>(Action)> watchEscape;
    };

    static constexpr const char* soundsEnabledKey = "recordingSoundsEnabled";
    static constexpr const char* soundsVolumeKey = "recordingSoundsVolume";
    static constexpr const char* chunkSecondsKey = "transcriptionChunkSeconds";
    static constexpr const char* noneStyleID = "builtin.none";
    static constexpr const char* styleModelName = "Groq";
    static constexpr double sampleRate = 16000;
    static constexpr std::chrono::milliseconds chunkPumpInterval{1000};
    static constexpr std::chrono::milliseconds statusResetDelay{2000};
    static constexpr std::chrono::milliseconds applyingIndicatorDelay{250};

    static std::shared_ptr<RecordingCoordinator> create(std::shared_ptr<AudioRecorder> audioRecorder,
                                                        std::shared_ptr<LocalModelSource> transcriptionService,
                                                        std::shared_ptr<kit::TranscriptionHistory> transcriptionHistory,
                                                        std::shared_ptr<TextInserter> textInserter,
                                                        std::shared_ptr<DictationOverlay> overlayWindow,
                                                        std::shared_ptr<AudioDucker> audioDucker, Desktop desktop);
    ~RecordingCoordinator();
    RecordingCoordinator(const RecordingCoordinator&) = delete;
    RecordingCoordinator& operator=(const RecordingCoordinator&) = delete;

    // ---- Optional services, set after construction ----
    std::shared_ptr<FormattingService> formattingService;
    std::shared_ptr<AIStylesService> stylesService;
    std::shared_ptr<Vocabulary> vocabulary;
    std::shared_ptr<kit::TranscriptPostProcessor> postProcessor;
    std::shared_ptr<ChunkedTranscriber> chunker;
    std::shared_ptr<kit::DictationProbe> dictationProbe;
    std::shared_ptr<CloudAvailability> cloudAvailability;
    // Where timing records go; null: kit::TimingLog::shared().
    std::shared_ptr<kit::TimingLog> timingLog;
    // Plays a cue sound (resource name, volume); by default the bundle's CAF files.
    std::function<void(const std::string&, float)> cuePlayer;

    // ---- Callbacks, all optional; one that should give a Bool counts as false when absent ----
    std::function<void(const std::string&)> onStatusChange;
    std::function<void(bool)> onRecordingStateChange;
    Action onEscapeDuringRecording;
    // A press found no model loaded and none loading (a load failed): the owner may try again.
    Action onModelNotReady;
    Transcribe transcribe;
    std::function<void(const kit::EngineAttribution&)> onEngineOutcome;
    std::function<void(bool cloud, bool styled)> onDictationCounted;
    // Whether the engine's text is a partial transcript (some of the recording could not
    // be transcribed); asked once per dictation before it is filed in the history.
    std::function<bool(const std::string& engineText)> isIncompleteTranscript;
    // Warms the cloud connection; blocks (the coordinator runs it off the main thread).
    Action warmCloudSession;
    std::function<bool()> isCloudEngineActive;
    std::function<std::string()> currentLanguage;
    std::function<bool()> formattingHasFullAccess;
    // The once-per-style alert about a style prompt that is too long (style name, id).
    std::function<void(const std::string&, const std::string&)> showPromptTooLongAlert;
    // A cloud-key alert waiting to be shown after the next dictation's delivery.
    Action pendingCloudKeyAlert;

    // ---- Operations ----
    void startRecording(bool handsFree);
    void stopRecordingAndTranscribe(const std::string& language);
    // Ends the running recording without a trace: the push-to-talk key was part of a
    // shortcut (Right Control + C). No stop cue, no transcription, no history entry; other
    // audio comes back at once.
    void discardRecording();
    // The Escape watch's handler.
    void handleEscape();
    // Pasted, or only put on the clipboard when Escape marked the dictation's flag.
    void deliver(const std::string& text, const DictationCancelFlag& flag, Action afterPaste);
    void hideOverlayIfIdle();
    // The given action followed by the pending cloud-key alert (which is taken).
    Action foldPendingCloudKeyAlert(Action into);
    void playSound(const std::string& name);

    // Caret-fitted formatting of a plain transcript and of a style's rewrite.
    static std::string formatTranscription(const std::string& text, const kit::InsertionPlan& caret);
    static std::string applyPostLLM(const std::string& text, const std::optional<std::string>& rawTranscript,
                                    const kit::AIStyle& style, const kit::InsertionPlan& caret);

    // Settings read at each use.
    static bool soundsEnabled();
    static float soundsVolume();
    static double chunkSecondsSetting();
    // Plays a CAF resource of the bundle without waiting; a missing file plays nothing.
    static void playBundleSound(const std::string& name, float volume);

    // The engine label of the history and the console: the model, "cloud→" + model, "cloud".
    static std::string engineLabel(const kit::EngineAttribution& attribution);

    // ---- Quitting ----
    // Dictations not yet filed in the history, or delivered texts whose paste has not
    // settled. The owner stops a running recording and runs the main queue while this holds,
    // for a bounded time, before the process ends.
    bool hasUnfinishedWork() const { return !unfiled_.empty() || pastesInFlight_ > 0; }
    // Files every dictation not yet in the history: an untranscribed entry with its
    // recording (for a retry from its card), or the plain text of one whose style rewrite is
    // still out. Later results of those dictations are dropped. Gives how many were kept.
    std::size_t keepUnfinishedDictations();

    // ---- State ----
    bool isRecording() const { return isRecording_; }
    bool isHandsFree() const { return isHandsFree_; }
    int transcriptionsInFlight() const { return transcriptionsInFlight_; }
    // Dictations started and not yet delivered, failed or found empty.
    std::size_t dictationsUndelivered() const { return cancellation_.inFlightCount(); }
    bool hasEscapeWatch() const { return escapeWatch_ != nullptr; }
    bool hasChunkPump() const { return chunkPump_.has_value(); }
    std::int64_t chunkRunEpoch() const { return chunkRunEpoch_; }
    std::optional<std::int64_t> pendingChunkRun() const { return pendingChunkRun_; }

private:
    struct Dictation;
    using Clock = std::chrono::steady_clock;

    RecordingCoordinator(std::shared_ptr<AudioRecorder> audioRecorder,
                         std::shared_ptr<LocalModelSource> transcriptionService,
                         std::shared_ptr<kit::TranscriptionHistory> transcriptionHistory,
                         std::shared_ptr<TextInserter> textInserter, std::shared_ptr<DictationOverlay> overlayWindow,
                         std::shared_ptr<AudioDucker> audioDucker, Desktop desktop);

    void status(const std::string& key);
    void warmCloudSessionIfCloud();
    void startChunkPumpIfCloud();
    void cancelChunkPump();
    void scheduleChunkPump(platform::core::CancellationToken token);
    void pumpChunks(platform::core::CancellationToken token);
    void startEscapeMonitor();
    void stopEscapeMonitor();
    std::vector<std::string> vocabularyWords() const;
    void release(const std::shared_ptr<Dictation>& dictation);

    // The dictation task.
    void runDictation(const std::shared_ptr<Dictation>& dictation);
    void transcribeWithEngines(const std::shared_ptr<Dictation>& dictation);
    void transcribed(const std::shared_ptr<Dictation>& dictation, kit::TranscriptionOutcome outcome);
    void transcriptionFailed(const std::shared_ptr<Dictation>& dictation, const kit::TranscriptionError& error);
    void noSpeech(const std::shared_ptr<Dictation>& dictation);
    // The dictation has reached the history or needs nothing filed.
    void settled(const std::shared_ptr<Dictation>& dictation);
    // Files the dictation's recording as an untranscribed history entry.
    void keepRecording(const std::shared_ptr<Dictation>& dictation);
    void rewrite(const std::shared_ptr<Dictation>& dictation, const kit::AIStyle& style);
    void finish(const std::shared_ptr<Dictation>& dictation);
    void resetStatusLater(const std::string& key);

    std::shared_ptr<AudioRecorder> audioRecorder_;
    std::shared_ptr<LocalModelSource> transcriptionService_;
    std::shared_ptr<kit::TranscriptionHistory> transcriptionHistory_;
    std::shared_ptr<TextInserter> textInserter_;
    std::shared_ptr<DictationOverlay> overlayWindow_;
    std::shared_ptr<AudioDucker> audioDucker_;
    Desktop desktop_;

    bool isRecording_ = false;
    bool isHandsFree_ = false;
    int transcriptionsInFlight_ = 0;
    std::shared_ptr<void> escapeWatch_;
    std::optional<platform::core::CancellationToken> chunkPump_;
    std::int64_t chunkRunEpoch_ = 0;
    std::optional<std::int64_t> pendingChunkRun_;
    // The running recording's Escape flag; every dictation keeps its flag until delivery.
    std::optional<DictationCancelFlag> recordingFlag_;
    DictationCancellation cancellation_;
    // Dictations stopped and not yet filed in the history (or found empty), oldest first.
    std::vector<std::shared_ptr<Dictation>> unfiled_;
    int pastesInFlight_ = 0;
    // A failure ended while a recording ran: told once nothing is recording or in flight.
    bool failureNoticePending_ = false;
};

}  // namespace zeduv
