// The start of a dictation (readiness gate, cue settings, a microphone that fails, the
// chunk pump) and Escape, which sends a dictation to the clipboard instead of the focused
// application.
#include "CoordinatorTestSupport.h"
#include "Zeduv/Engines/ChunkedTranscriber.h"

using namespace coordtest;
using zeduv::LocalModelSource;
using zeduv::L;

// Each case sets up a state that startRecording must refuse. The checks confirm that nothing past
// the gate ran: no capture source was created, and there is no cue, no status and no Escape watch.
// The overlay only pulses and, while a model loads, shows a loading indicator that names it.
TEST_F(Road, TheReadinessGateRefusesWhileNoModelIsReady) {
    struct Case {
        const char* name;
        bool recognizer;
        // When set, a model is loading. The second member is its progress fraction, or nullopt
        // when the progress is unknown.
        std::optional<LocalModelSource::Loading> loading;
        // These are the exact overlay calls, in order. Progress is written as a whole percent, so
        // 0.25 appears as "loading(base,25)", and unknown progress appears as "-".
        std::vector<std::string> overlay;
    };
    const std::vector<Case> cases = {
        {"no model loaded", false, std::nullopt, {"pulse"}},
        {"first model downloading", false, LocalModelSource::Loading{"base", 0.25}, {"pulse", "loading(base,25)"}},
        {"switching models", true, LocalModelSource::Loading{"medium", std::nullopt}, {"pulse", "loading(medium,-)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        local->recognizer = c.recognizer;
        local->loadingModel = c.loading;
        // The overlay log is cleared for each case so that each case's calls are compared alone.
        // Cues and statuses are not cleared, because no case may add any.
        overlay->calls.clear();
        coordinator->startRecording(false);
        EXPECT_FALSE(coordinator->isRecording());
        EXPECT_EQ(overlay->calls, c.overlay);
        EXPECT_TRUE(cues.empty());
        EXPECT_TRUE(statuses.empty());
        EXPECT_EQ(lastSource, nullptr) << "the microphone stays closed";
        EXPECT_EQ(escapeWatches, 0);
    }
    // This is checked once after the loop, so it proves that some refusal logged the warning, not
    // that every one did.
    EXPECT_TRUE(logged("⚠️ Model not ready yet"));

    // A loaded model whose last load failed (state error, not loading) may record.
    local->recognizer = true;
    local->loadingModel.reset();
    // With a recognizer and nothing loading, the same coordinator now starts, which shows that the
    // refused attempts left no state behind.
    coordinator->startRecording(false);
    EXPECT_TRUE(coordinator->isRecording());
}

// The cue volume is 0.7 when no setting exists. A stored volume applies to both the start and the
// stop cue, and a disabled setting silences both, even with a volume stored.
TEST_F(Road, CueSoundsFollowTheirSettings) {
    struct Case {
        const char* name;
        std::optional<bool> enabled;
        std::optional<double> volume;
        std::vector<std::string> cues;
    };
    const std::vector<Case> cases = {
        {"settings absent", std::nullopt, std::nullopt, {"recording_start@0.7", "recording_stop@0.7"}},
        {"quieter", true, 0.3, {"recording_start@0.3", "recording_stop@0.3"}},
        {"turned off", false, 0.3, {}},
    };
    // Every case runs a full dictation through this engine, so both the start cue and the stop cue
    // sound.
    routeThrough(std::make_shared<FakeEngine>("hello"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = platform::core::Defaults::standard();
        // Both keys are removed before each case so that a value stored by an earlier case cannot
        // leak into a case that expects the setting to be absent.
        d.remove(zeduv::RecordingCoordinator::soundsEnabledKey);
        d.remove(zeduv::RecordingCoordinator::soundsVolumeKey);
        if (c.enabled) d.setBool(zeduv::RecordingCoordinator::soundsEnabledKey, *c.enabled);
        if (c.volume) d.setDouble(zeduv::RecordingCoordinator::soundsVolumeKey, *c.volume);
        cues.clear();
        record();
        // This waits for the dictation to finish, so the stop cue is already recorded when the
        // cues are compared.
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(cues, c.cues);
    }
}

// A stop while idle must emit nothing. A second start while recording is ignored: it adds no
// second cue, status or Escape watch, and it does not change the mode.
TEST_F(Road, StartWhileRecordingAndStopWhileIdleDoNothing) {
    coordinator->stopRecordingAndTranscribe("en");
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(cues.empty());

    coordinator->startRecording(false);
    coordinator->startRecording(true);
    // The second call asked for hands-free. isHandsFree staying false shows that the call returned
    // before the first recording's mode was touched.
    EXPECT_FALSE(coordinator->isHandsFree()) << "the second start changed nothing";
    EXPECT_EQ(cues.size(), 1u);
    EXPECT_EQ(statuses.size(), 1u);
    EXPECT_EQ(escapeWatches, 1);
}

TEST_F(Road, AMicrophoneThatFailsToStartLeavesTheCoordinatorIdleAndReady) {
    failNextStart = true;
    std::vector<bool> states;
    // The listener is installed before the start so that the single false report from the failed
    // start is captured.
    coordinator->onRecordingStateChange = [&](bool recording) { states.push_back(recording); };
    coordinator->startRecording(true);

    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_EQ(states, (std::vector<bool>{false})) << "the hot-key manager hears that nothing records";
    EXPECT_EQ(statuses, std::vector<std::string>{L("status.micError")});
    EXPECT_TRUE(overlay->calls.empty()) << "the microphone opens before anything is shown";
    EXPECT_TRUE(cues.empty()) << "no start cue for a recording that never started";
    EXPECT_EQ(escapeWatches, 0);
    // No level callback remains after the failure, so a later buffer cannot feed a meter for a
    // recording that never ran.
    EXPECT_FALSE(recorder->hasAudioLevelCallback());
    EXPECT_TRUE(logged("❌ Failed to start recording: "));
    // Queued main-thread work runs for 50 ms, so any ducking deferred by the failed start would
    // have happened before the volume is read. The volume must still be at its untouched 0.8.
    Dispatch::main().runFor(50ms);
    EXPECT_EQ(volume->volume.load(), 0.8f) << "other audio was never lowered";

    // The next press records.
    routeThrough(std::make_shared<FakeEngine>("second try"));
    // record() makes a full press-and-release cycle. The pasted "Second try. " is the engine's
    // text, capitalized, with a period and a trailing space.
    record();
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(board->pasted, std::vector<std::string>{"Second try. "});
}

// The recording's bounds are the key's: the microphone opens before the cue, the ducking,
// the status and the pill at the press, and closes before them at the release, however long
// they take (a cue player that blocks, a slow overlay).
TEST_F(Road, TheMicrophoneOpensAtThePressAndClosesAtTheReleaseBeforeTheSlowSteps) {
    // Main thread only; shared, as the fakes outlive the test's body in the fixture.
    auto log = std::make_shared<std::vector<std::string>>();
    // This is a plain reference for the checks. The fakes hold the shared pointer, so the vector
    // stays alive while they do.
    auto& events = *log;
    // This capture source logs its start. At stop it hands the handler one last buffer before
    // logging "microphone off", so the log shows both the order of the stop and the tail of audio
    // that is kept.
    struct Microphone : platform::audio::CaptureSource {
        explicit Microphone(std::shared_ptr<std::vector<std::string>> events) : events(std::move(events)) {}
        platform::core::Expected<void, platform::audio::AudioError> selectDevice(const std::string&) override { return {}; }
        platform::audio::CaptureFormat format() const override { return {16000, 1}; }
        void setBufferHandler(BufferHandler h) override { handler = std::move(h); }
        platform::core::Expected<void, platform::audio::AudioError> prepare() override { return {}; }
        platform::core::Expected<void, platform::audio::AudioError> start() override {
            events->push_back("microphone on");
            return {};
        }
        void stop() override {
            // What was heard up to the release.
            std::vector<float> heard(1600, 0.1f);
            // 1600 samples at the declared 16000 Hz format are 0.1 s of audio, which the
            // "Recording stopped" log line later reports.
            if (handler) handler(heard.data(), heard.size());
            events->push_back("microphone off");
        }
        std::shared_ptr<std::vector<std::string>> events;
        BufferHandler handler;
    };
    // The pill and the spinner each take 150 ms and are logged only after sleeping, so any step
    // that waits for them lands after them in the log.
    struct SlowOverlay : FakeOverlay {
        explicit SlowOverlay(std::shared_ptr<std::vector<std::string>> events) : events(std::move(events)) {}
        void show(bool) override { slowly("pill"); }
        void showTranscribing() override { slowly("spinner"); }
        void slowly(const std::string& what) {
            std::this_thread::sleep_for(150ms);
            events->push_back(what);
        }
        std::shared_ptr<std::vector<std::string>> events;
    };
    // This logs each volume read, marking the moment ducking asks for the current level.
    struct WatchedVolume : FakeVolume {
        explicit WatchedVolume(std::shared_ptr<std::vector<std::string>> events) : events(std::move(events)) {}
        std::optional<float> read() override {
            events->push_back("volume read");
            return FakeVolume::read();
        }
        std::shared_ptr<std::vector<std::string>> events;
    };
    // The factory captures the log by value, so each Microphone it makes shares the same event
    // list.
    recorder = std::make_shared<zeduv::AudioRecorder>([log] { return std::make_unique<Microphone>(log); });
    overlay = std::make_shared<SlowOverlay>(log);
    ducker = std::make_shared<zeduv::AudioDucker>(std::make_shared<WatchedVolume>(log));
    // The coordinator is rebuilt only after the recorder, overlay and ducker are replaced, because
    // it takes them when it is made.
    makeCoordinator();
    routeThrough(std::make_shared<FakeEngine>("on time"));
    // The cue player is set after the coordinator is made. It blocks for 150 ms and logs the cue
    // name without its volume.
    coordinator->cuePlayer = [log](const std::string& name, float) {
        std::this_thread::sleep_for(150ms);  // a player that waits for its sound
        log->push_back(name);
    };
    // Only the recording and transcribing statuses are logged, so any other status cannot disturb
    // the expected order.
    coordinator->onStatusChange = [log](const std::string& text) {
        if (text == L("status.recording") || text == L("status.transcribing")) log->push_back(text);
    };

    coordinator->startRecording(false);
    ASSERT_TRUE(coordinator->isRecording());
    // The microphone comes first, then the start cue, the ducking's volume read, the status and
    // finally the slow pill.
    EXPECT_EQ(events, (std::vector<std::string>{"microphone on", "recording_start", "volume read", L("status.recording"),
                                                "pill"}));
    events.clear();
    coordinator->stopRecordingAndTranscribe("en");
    // At release the microphone closes before the stop cue, the transcribing status and the slow
    // spinner.
    EXPECT_EQ(events, (std::vector<std::string>{"microphone off", "recording_stop", L("status.transcribing"), "spinner"}));
    EXPECT_TRUE(logged("🎤 Recording stopped, 0.1s of audio")) << "what was heard up to the release is kept";
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(board->pasted, std::vector<std::string>{"On time. "});
}

// This source accepts a handler but never calls it. The stop must still close the dictation: both
// cues sound, the status returns to ready, the overlay hides and the Escape watch is released.
// Nothing reaches the engine, the history or the timing log.
TEST_F(Road, ARecordingWithoutSamplesEndsAtTheStop) {
    // A microphone that starts and never delivers a buffer.
    struct Mute : platform::audio::CaptureSource {
        platform::core::Expected<void, platform::audio::AudioError> selectDevice(const std::string&) override { return {}; }
        platform::audio::CaptureFormat format() const override { return {16000, 1}; }
        void setBufferHandler(BufferHandler) override {}
        platform::core::Expected<void, platform::audio::AudioError> prepare() override { return {}; }
        platform::core::Expected<void, platform::audio::AudioError> start() override { return {}; }
        void stop() override {}
    };
    recorder = std::make_shared<zeduv::AudioRecorder>([] { return std::make_unique<Mute>(); });
    makeCoordinator();
    auto engine = std::make_shared<FakeEngine>("never asked");
    routeThrough(engine);

    coordinator->startRecording(false);
    ASSERT_TRUE(coordinator->isRecording());
    coordinator->stopRecordingAndTranscribe("en");
    // There is no transcription to wait for, so a short run of the main queue is enough for the
    // stop's queued work to finish.
    Dispatch::main().runFor(50ms);

    EXPECT_EQ(cues, (std::vector<std::string>{"recording_start@0.7", "recording_stop@0.7"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{L("status.recording"), L("status.transcribing"), L("status.ready")}));
    EXPECT_EQ(overlay->calls.back(), "hide");
    // An expired weak pointer means the Escape watch object has been released.
    EXPECT_TRUE(liveWatch.expired());
    EXPECT_EQ(coordinator->dictationsUndelivered(), 0u);
    EXPECT_EQ(engine->calls, 0);
    EXPECT_TRUE(history->allEntries().empty());
    EXPECT_TRUE(timingLines().empty());
}

// The recording starts hands-free. The test's onEscapeDuringRecording hook ends it with
// stopRecordingAndTranscribe, so Escape both stops the recording and marks the dictation for the
// clipboard.
TEST_F(Road, EscapeDuringARecordingStopsItAndLeavesTheTextOnTheClipboard) {
    routeThrough(std::make_shared<FakeEngine>("keep this for later"));
    coordinator->onEscapeDuringRecording = [this] { coordinator->stopRecordingAndTranscribe("en"); };
    int alerts = 0;
    // This counts alert requests. Exactly one is expected, even though the text went to the
    // clipboard instead of a paste.
    coordinator->pendingCloudKeyAlert = [&] { ++alerts; };
    coordinator->startRecording(true);
    // The test waits until the source has delivered audio, so the stopped dictation has samples to
    // transcribe.
    ASSERT_TRUE(lastSource->waitUntilDelivered(10s));
    ASSERT_TRUE(escapeHandler);
    escapeHandler();  // the key monitor's report

    ASSERT_TRUE(waitSettled());
    EXPECT_TRUE(board->pasted.empty());
    EXPECT_EQ(board->copied, std::vector<std::string>{"Keep this for later. "});
    EXPECT_EQ(history->allEntries().size(), 1u) << "stored all the same";
    EXPECT_TRUE(logged("⎋ Escape during recording — will transcribe but not paste"));
    EXPECT_TRUE(logged("📋 Copied to clipboard (paste cancelled by Escape)"));
    // The alert follows the delivery on the main queue, so the test polls for it for up to a
    // second.
    EXPECT_TRUE(Dispatch::main().runUntil([&] { return alerts == 1; }, 1s)) << "the alert still follows the delivery";
}

// The first transcription is held on a latch while Escape cancels its paste. A second dictation
// then pastes normally. When the latch opens, the first one's text goes to the clipboard and not
// over the new paste.
TEST_F(Road, EscapeForADictationInFlightHoldsWhenANewRecordingStarts) {
    auto engine = std::make_shared<FakeEngine>("");
    auto slow = std::make_shared<Latch>();
    // The first engine call waits on this latch. The texts are answered in call order: the
    // cancelled dictation gets the first text and the new one gets the second.
    engine->latches = {slow};
    engine->texts = {"cancelled one", "new one"};
    routeThrough(engine);

    record();
    // Escape is sent only once the engine is inside the first call, so it hits a dictation in
    // flight rather than a recording.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return engine->calls == 1; }, 5s));
    escapeHandler();
    // The main queue runs for 20 ms so that the Escape is handled before anything else happens.
    Dispatch::main().runFor(20ms);
    EXPECT_TRUE(logged("⎋ Paste cancelled by Escape"));
    EXPECT_TRUE(liveWatch.expired()) << "the watch is gone: a second Escape does nothing more";

    // A new dictation starts and ends before the cancelled one delivers.
    record();
    // The second dictation is pasted while the first is still held by the latch.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return board->pasted.size() == 1; }, 10s));
    // Opening the latch lets the cancelled first dictation finish. Its text must reach the
    // clipboard, leaving the paste of the newer one alone.
    slow->open();
    ASSERT_TRUE(waitSettled());

    EXPECT_EQ(board->pasted, std::vector<std::string>{"New one. "});
    EXPECT_EQ(board->copied, std::vector<std::string>{"Cancelled one. "});
    // Both dictations are stored in the history, the cancelled one included.
    EXPECT_EQ(history->allEntries().size(), 2u);
}

TEST_F(Road, EscapeWithNothingInFlightDoesNothing) {
    // The log is emptied so that any line handleEscape writes would show. With no recording and no
    // dictation, it writes none.
    lines.clear();
    coordinator->handleEscape();
    EXPECT_TRUE(lines.empty());
}

// While recording, the pump feeds captured audio to the chunk engine. At the stop the tail
// follows. The two answers, joined, become the pasted text, and the local engine is never asked.
TEST_F(Road, TheChunkPumpFeedsTheCloudRunWhoseTextBecomesTheDictation) {
    // The cloud engine of the chunks answers by the chunk's length: the first chunk is cut
    // at the pause at 7 s, the tail follows at the stop.
    auto chunkEngine = std::make_shared<FakeEngine>("");
    // It answers by sample count. More than 100000 samples, which is 6.25 s at 16 kHz, gets the
    // first half of the sentence. Anything shorter, such as the tail, gets the second half.
    struct ByLength : kit::TranscriptionEngine {
        std::atomic<int> calls{0};
        kit::TranscriptionResult transcribe(const kit::AudioSamples& s, const std::string&, const kit::Vocabulary&,
                                            const platform::core::CancellationToken&) override {
            ++calls;
            return std::string(s.size() > 100000 ? "Ask not what your country" : "can do for you");
        }
    };
    auto cloudChunks = std::make_shared<ByLength>();
    // This returns one value for each 1600-sample frame. Frame k is centred at 0.1k + 0.05 s, so
    // frame 70 is centred at 7.05 s. Only frames centred from 7.0 s up to 7.5 s get 0.1, where the
    // pause lies, and every other frame gets 0.9.
    auto pauseAt7s = [](const kit::AudioSamples& window) {
        std::vector<float> p;
        for (std::size_t k = 0; k < window.size() / 1600; ++k) {
            double middle = 0.1 * static_cast<double>(k) + 0.05;
            p.push_back(middle >= 7.0 && middle < 7.5 ? 0.1f : 0.9f);
        }
        return p;
    };
    coordinator->chunker = std::make_shared<zeduv::ChunkedTranscriber>(
        cloudChunks, kit::ChunkPlanner{6, 16000}, pauseAt7s, [](const kit::AudioSamples&) { return true; });
    // A cloud engine and a nonzero chunk setting are both needed before a chunked run starts.
    coordinator->isCloudEngineActive = [] { return true; };
    std::atomic<int> warmUps{0};
    // This counts warm-ups. Exactly one is expected after the dictation ends.
    coordinator->warmCloudSession = [&] { ++warmUps; };
    auto localEngine = std::make_shared<FakeEngine>("the local engine");
    routeThrough(localEngine);
    platform::core::Defaults::standard().setDouble(zeduv::RecordingCoordinator::chunkSecondsKey, 6);

    coordinator->startRecording(false);
    ASSERT_TRUE(lastSource->waitUntilDelivered(10s));
    // Once audio flows, one chunked run is pending for this recording.
    EXPECT_EQ(coordinator->pendingChunkRun(), 1);
    // The first chunk is sent while the key is still held.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return cloudChunks->calls == 1; }, 5s)) << "the pump offered the audio";
    coordinator->stopRecordingAndTranscribe("en");
    // The stop tears down both the pump and the pending run before it returns.
    EXPECT_FALSE(coordinator->hasChunkPump());
    EXPECT_FALSE(coordinator->pendingChunkRun());
    ASSERT_TRUE(waitSettled());

    EXPECT_EQ(board->pasted, std::vector<std::string>{"Ask not what your country can do for you. "});
    // Exactly two chunk calls are made, the first chunk and the tail, so no chunk was transcribed
    // twice.
    EXPECT_EQ(cloudChunks->calls, 2);
    EXPECT_EQ(localEngine->calls, 0);
    EXPECT_EQ(history->allEntries().at(0).engine, "cloud");
    // The first flag is set for this chunked cloud dictation. The second, which the styled tests
    // set, stays false.
    EXPECT_EQ(counted, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_TRUE(Dispatch::main().runUntil([&] { return warmUps == 1; }, 1s));
}

// A second recording starts its own chunked run before the first dictation's task runs. The first
// dictation must then be transcribed whole by the local engine.
TEST_F(Road, ADictationWhoseChunkedRunWasOvertakenTakesTheOrdinaryRoad) {
    struct Never : kit::TranscriptionEngine {
        kit::TranscriptionResult transcribe(const kit::AudioSamples&, const std::string&, const kit::Vocabulary&,
                                            const platform::core::CancellationToken&) override {
            return std::string("chunk");
        }
    };
    // This chunk engine's text never reaches the paste, and its predictor returns no frames.
    coordinator->chunker = std::make_shared<zeduv::ChunkedTranscriber>(
        std::make_shared<Never>(), kit::ChunkPlanner{6, 16000}, [](const kit::AudioSamples&) { return std::vector<float>{}; },
        [](const kit::AudioSamples&) { return true; });
    coordinator->isCloudEngineActive = [] { return true; };
    auto localEngine = std::make_shared<FakeEngine>("ordinary road");
    routeThrough(localEngine);
    platform::core::Defaults::standard().setDouble(zeduv::RecordingCoordinator::chunkSecondsKey, 6);

    coordinator->startRecording(false);
    ASSERT_TRUE(lastSource->waitUntilDelivered(10s));
    coordinator->stopRecordingAndTranscribe("en");
    // A new recording begins its own chunked run before the first dictation's task runs.
    coordinator->startRecording(false);
    // Each started chunked run raises the epoch, so two starts give 2 and the first dictation's
    // run is no longer current.
    EXPECT_EQ(coordinator->chunkRunEpoch(), 2);
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return board->pasted.size() == 1; }, 10s));
    EXPECT_EQ(board->pasted[0], "Ordinary road. ");
    EXPECT_EQ(localEngine->calls, 1);
    // The entry names the local model, not the cloud, so the fallback is recorded as well.
    EXPECT_EQ(history->allEntries().at(0).engine, "Base");
}

// Three cases each block the chunked run: the chunk setting is absent, the setting is 0, or the
// engine is local.
TEST_F(Road, NoChunkedRunWithoutTheSettingOrTheCloud) {
    coordinator->chunker = std::make_shared<zeduv::ChunkedTranscriber>(
        std::make_shared<FakeEngine>("x"), kit::ChunkPlanner{6, 16000},
        [](const kit::AudioSamples&) { return std::vector<float>{}; }, [](const kit::AudioSamples&) { return true; });
    struct Case {
        const char* name;
        std::optional<double> seconds;
        bool cloud;
    };
    for (const Case& c : {Case{"setting absent", std::nullopt, true}, Case{"setting 0", 0.0, true},
                          Case{"local engine", 6.0, false}}) {
        SCOPED_TRACE(c.name);
        auto& d = platform::core::Defaults::standard();
        // The key is removed before each case so that the previous case's value cannot carry over.
        d.remove(zeduv::RecordingCoordinator::chunkSecondsKey);
        if (c.seconds) d.setDouble(zeduv::RecordingCoordinator::chunkSecondsKey, *c.seconds);
        coordinator->isCloudEngineActive = [cloud = c.cloud] { return cloud; };
        coordinator->startRecording(false);
        EXPECT_FALSE(coordinator->pendingChunkRun());
        EXPECT_FALSE(coordinator->hasChunkPump());
        coordinator->stopRecordingAndTranscribe("en");
        ASSERT_TRUE(waitSettled());
    }
    // An epoch still at 0 after all three cases shows that no chunked run ever began.
    EXPECT_EQ(coordinator->chunkRunEpoch(), 0);
}

// The push-to-talk key was part of a shortcut: the recording ends without a stop cue, a
// transcription, a history entry or a paste, other audio comes back at once, and the next
// press records as usual.
TEST_F(Road, ADiscardedRecordingLeavesNoTrace) {
    auto engine = std::make_shared<FakeEngine>("never asked");
    routeThrough(engine);
    coordinator->startRecording(false);
    ASSERT_TRUE(coordinator->isRecording());
    // A stored original volume shows that ducking took place once the microphone ran.
    EXPECT_TRUE(ducker->originalVolume()) << "ducked once the microphone runs";
    coordinator->discardRecording();
    EXPECT_FALSE(coordinator->isRecording());
    // The volume is checked before the main queue runs, so the restore happened inside
    // discardRecording itself.
    EXPECT_EQ(volume->volume.load(), 0.8f) << "the volume is back at once";
    EXPECT_FALSE(ducker->originalVolume());
    // Queued work runs for 100 ms, so a late stop cue, entry or paste would have shown up.
    Dispatch::main().runFor(100ms);
    EXPECT_EQ(cues, std::vector<std::string>{"recording_start@0.7"});
    EXPECT_TRUE(history->allEntries().empty());
    EXPECT_TRUE(board->pasted.empty());
    EXPECT_EQ(coordinator->transcriptionsInFlight(), 0);
    EXPECT_EQ(coordinator->dictationsUndelivered(), 0u);
    EXPECT_TRUE(liveWatch.expired());
    EXPECT_EQ(statuses.back(), L("status.ready"));

    routeThrough(std::make_shared<FakeEngine>("next one"));
    record();
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(board->pasted, std::vector<std::string>{"Next one. "});
}

// The microphone starts before the sound server is asked for the volume: a slow server
// (or a slow disk under the settings) cannot clip the first word.
TEST_F(Road, TheMicrophoneStartsBeforeDucking) {
    struct Watching : FakeVolume {
        std::function<void()> onRead;
        std::optional<float> read() override {
            if (onRead) onRead();
            return FakeVolume::read();
        }
    };
    auto watching = std::make_shared<Watching>();
    std::optional<bool> recorderRunning;
    // Only the first volume read is recorded: it notes whether the current source had already
    // started by then, and later reads leave the answer alone.
    watching->onRead = [&] {
        if (!recorderRunning) recorderRunning = lastSource && lastSource->startCount() > 0;
    };
    ducker = std::make_shared<zeduv::AudioDucker>(watching);
    makeCoordinator();
    coordinator->startRecording(false);
    // First this checks that a volume read happened at all, then what it saw.
    ASSERT_TRUE(recorderRunning);
    EXPECT_TRUE(*recorderRunning);
    // The recording is discarded at the end so that the ducked volume is restored.
    coordinator->discardRecording();
}
