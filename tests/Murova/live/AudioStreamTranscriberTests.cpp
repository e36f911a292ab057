/*
 * Exercises the live loop of AudioStreamTranscriber against a real AudioProcessor that captures
 * from a file source, with each model pass replaced by a scripted task. The loop runs on its own
 * thread and pauses through SteppedSleeper, so the test decides exactly when each iteration runs.
 * start() waits for the first pause and for the captured audio; each feed() then appends samples,
 * releases one pause and waits for the next. ScriptedTask pops one queued Pass per run and records
 * the audio length and clip timestamps it was given, and the tests compare these with the
 * transcriber's published state and change log. One test checks the early-stop rule directly with
 * a small table tokenizer.
 */
#include "Murova/AudioStreamTranscriber.h"

#include "Murova/AudioProcessor.h"
#include "Murova/MurovaTestSupport.h"
#include "TestSupport.h"
#include "platform/audio/FileCaptureSource.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <thread>

using namespace murova;
using murovatest::LogCapture;
using State = AudioStreamTranscriber::State;

namespace {

// A pause the test steps through: each sleep waits until the test lets one pass.
class SteppedSleeper : public LiveLoopSleeper {
public:
    // Counts the pause and wakes any waitForSleeps caller before blocking. A wake ends the sleep
    // with false; otherwise the sleep uses up one step the test allowed and returns true.
    bool sleep(std::chrono::nanoseconds) override {
        std::unique_lock lock(mutex_);
        ++sleeps_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return allowed_ > 0 || woken_; });
        if (woken_) return false;
        --allowed_;
        return true;
    }
    void wake() override {
        std::lock_guard lock(mutex_);
        // woken_ stays set until reset, so every later sleep returns false at once and the loop
        // can leave without more steps.
        woken_ = true;
        changed_.notify_all();
    }
    void reset() override {
        std::lock_guard lock(mutex_);
        woken_ = false;
    }
    // Waits until the loop has paused `count` times in all.
    void waitForSleeps(int count) {
        std::unique_lock lock(mutex_);
        // An ASSERT inside this void helper only returns from the helper on timeout. The 20 s
        // limit keeps a stalled loop from hanging the run.
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] { return sleeps_ >= count; }))
            << "the loop never paused " << count << " times";
    }
    void step() {
        std::lock_guard lock(mutex_);
        // Steps accumulate, so a step given before the loop reaches its pause is not lost.
        ++allowed_;
        changed_.notify_all();
    }
    int sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // sleeps_ counts every pause and is never reset; allowed_ counts steps granted but not yet
    // used by a sleep.
    int sleeps_ = 0;
    int allowed_ = 0;
    bool woken_ = false;
};

TranscriptionSegment segment(float start, float end, std::string text) {
    TranscriptionSegment s;
    s.start = start;
    s.end = end;
    s.text = std::move(text);
    return s;
}

std::vector<TranscriptionSegment> segments(int count, float from = 0.0f) {
    std::vector<TranscriptionSegment> out;
    for (int i = 0; i < count; ++i) out.push_back(segment(from + i, from + i + 1, "s" + std::to_string(i + 1)));
    return out;
}

// What each scripted pass reports and returns.
struct Pass {
    std::vector<TranscriptionSegment> segments;
    std::vector<TranscriptionProgress> reports;
    bool fails = false;
};

struct Script {
    std::mutex mutex;
    std::deque<Pass> passes;
    std::vector<std::vector<float>> clipTimestamps;  // of each pass run
    // Holds the audio length given to each run; its size is the run count.
    std::vector<std::size_t> sampleCounts;
    int runs() {
        std::lock_guard lock(mutex);
        return static_cast<int>(sampleCounts.size());
    }
};

class ScriptedTask : public TranscribeTask {
public:
    ScriptedTask(std::shared_ptr<Script> script, std::shared_ptr<AudioProcessing> processor)
        : TranscribeTask({}, nullptr, std::move(processor), nullptr, nullptr, nullptr, nullptr, nullptr),
          script_(std::move(script)) {}
    TranscribeResult run(std::span<const float> audio, std::optional<DecodingOptions> options, TranscriptionCallback callback,
                         const platform::core::CancellationToken&) override {
        // When the queue is empty, a default Pass is used: no segments, no reports, success.
        Pass pass;
        {
            std::lock_guard lock(script_->mutex);
            script_->clipTimestamps.push_back(options ? options->clipTimestamps : std::vector<float>{});
            script_->sampleCounts.push_back(audio.size());
            if (!script_->passes.empty()) {
                pass = script_->passes.front();
                script_->passes.pop_front();
            }
        }
        // Reports are sent in script order after the lock is released.
        for (const auto& report : pass.reports)
            if (callback) callback(report);
        // A failing pass still sends its reports first, then returns a cancellation error wrapped
        // as a model-stage error.
        if (pass.fails) return platform::core::unexpected(ModelStageError(cancellationError()));
        // Only the segments vary; the text is empty, the language is "en" and the timings are
        // zero.
        return std::make_shared<TranscriptionResult>("", pass.segments, "en", TranscriptionTimings{});
    }

private:
    std::shared_ptr<Script> script_;
};

TranscriptionProgress report(std::string text, double fallbacks) {
    TranscriptionProgress p;
    p.text = std::move(text);
    p.timings.totalDecodingFallbacks = fallbacks;
    return p;
}

const std::filesystem::path speechFile = testsupport::sharedData("speech/silero_test.wav");

// The recorded speech the live tests feed, or nothing when the shared data lacks it.
const std::vector<float>& testSpeech() {
    // Loaded once on first use. A failed load leaves it empty, which SetUp reports as a clear
    // failure instead of letting feed read out of range.
    static const std::vector<float> speech =
        AudioProcessor::loadAudioAsFloatArray(speechFile.string()).valueOr(std::vector<float>{});
    return speech;
}

// The live tests need a few seconds of recorded speech to feed.
class LiveTranscription : public ::testing::Test {
protected:
    void SetUp() override {
        // 4 s at 16 kHz is 64000 samples, more than the 51202 samples the longest test records
        // (3200 + 16000 + 16001 + 16001).
        ASSERT_GE(testSpeech().size(), 16000u * 4) << "the live tests need " << speechFile << " (the shared test data)";
    }
};

// The real audio processor capturing from a file source, a transcriber over it with
// scripted passes, and the live loop on a thread of its own.
struct Live {
    std::vector<float> speech;  // silero_test.wav at 16 kHz
    // Points at the most recent source made; the capture side owns it, and each start replaces it.
    platform::audio::FileCaptureSource* source = nullptr;
    // Applies to the source made at the next capture start.
    bool failNextStart = false;
    std::vector<float> captured;  // what the source plays on each start
    std::shared_ptr<AudioProcessor> processor;
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<SteppedSleeper> sleeper = std::make_shared<SteppedSleeper>();
    std::mutex changesMutex;
    std::vector<std::pair<State, State>> changes;
    std::unique_ptr<AudioStreamTranscriber> transcriber;
    std::thread loop;
    std::optional<platform::core::Expected<void, AudioStreamTranscriberError>> outcome;

    explicit Live(bool useVAD = false, int required = 2) : speech(testSpeech()) {
        // The factory reads captured each time it makes a source, so a test may replace captured
        // before start().
        captured.assign(speech.begin(), speech.begin() + 3200);  // two whole 0.1 s buffers
        // Runs on every capture start, so a restart plays captured again from its beginning.
        processor = std::make_shared<AudioProcessor>([this]() -> std::unique_ptr<platform::audio::CaptureSource> {
            auto made = std::make_unique<platform::audio::FileCaptureSource>(platform::audio::PcmAudio{captured, 16000, 1});
            if (failNextStart) made->failNextStart(platform::audio::AudioError{});
            source = made.get();
            return made;
        });
        DecodingOptions options;
        transcriber = std::make_unique<AudioStreamTranscriber>(
            nullptr, nullptr, nullptr, nullptr, nullptr, processor, options, required, 0.3f, 10, useVAD,
            [this](const State& before, const State& after) {
                std::lock_guard lock(changesMutex);
                changes.emplace_back(before, after);
            });
        // Both replacements go in before any start, so no real pause or model pass ever happens.
        transcriber->setSleeper(sleeper);
        transcriber->setTranscribeTaskFactory([s = script, p = processor] { return std::make_shared<ScriptedTask>(s, p); });
    }
    ~Live() {
        // Stops the session, then joins the loop thread so it ends before the members it uses are
        // destroyed.
        transcriber->stopStreamTranscription();
        join();
    }
    void start() {
        // Counting pauses beforehand makes a restart wait for a new pause, not one left from the
        // earlier session.
        const int before = sleeper->sleeps();
        loop = std::thread([this] { outcome = transcriber->startStreamTranscription(); });
        sleeper->waitForSleeps(before + 1);
        // Waits for the new source to deliver captured, so the processor already holds those
        // samples when start returns.
        ASSERT_TRUE(source && source->waitUntilDelivered(std::chrono::seconds(10)));
    }
    void join() {
        if (loop.joinable()) loop.join();
    }
    // Adds recorded audio as the capture would, then lets the paused loop go on to its
    // next pause.
    void feed(std::size_t samples, bool silence = false) {
        // Fed speech continues from the current sample count, so it lines up with the recording;
        // from + samples must stay within speech.
        const std::size_t from = processor->audioSamples().size();
        std::vector<float> buffer = silence ? std::vector<float>(samples, 0.0f)
                                            : std::vector<float>(speech.begin() + static_cast<std::ptrdiff_t>(from),
                                                                 speech.begin() + static_cast<std::ptrdiff_t>(from + samples));
        processor->processBuffer(buffer);
        // A single step releases exactly one pause, so each feed runs one loop iteration and
        // returns at the next pause.
        const int before = sleeper->sleeps();
        sleeper->step();
        sleeper->waitForSleeps(before + 1);
    }
    std::vector<std::pair<State, State>> changeLog() {
        std::lock_guard lock(changesMutex);
        return changes;
    }
};

}  // namespace

TEST_F(LiveTranscription, APassNeedsMoreThanOneSecondOfNewAudio) {
    Live live;
    live.start();
    // The first pause comes after the 3200 captured samples. A pass needs strictly more than 16000
    // samples beyond the size recorded at the last pass: 3200 + 12800 is not enough, but one more
    // sample is.
    EXPECT_EQ(live.processor->audioSamples().size(), 3200u);
    EXPECT_EQ(live.transcriber->state().currentText, AudioStreamTranscriber::waitingText);
    live.feed(16000 - 3200);  // exactly 1.0 s
    EXPECT_EQ(live.script->runs(), 0);
    live.feed(1);  // 16 001 samples
    ASSERT_EQ(live.script->runs(), 1);
    EXPECT_EQ(live.script->sampleCounts[0], 16001u);
    EXPECT_EQ(live.transcriber->state().lastBufferSize, 16001);
    // After the pass at 16001 samples, another 16000 samples is again exactly one second, so no
    // second pass runs.
    live.feed(16000);
    EXPECT_EQ(live.script->runs(), 1) << "measured from the last pass";
}

TEST_F(LiveTranscription, SilenceSkipsPassesWithoutMovingTheBufferMark) {
    LogCapture log;
    Live live(/*useVAD=*/true);
    // Silence replaces the captured audio before start, because the source is only made when
    // capture starts.
    live.captured.assign(3200, 0.0f);
    live.start();
    live.feed(16000, /*silence=*/true);
    EXPECT_EQ(live.script->runs(), 0);
    const auto state = live.transcriber->state();
    EXPECT_EQ(state.currentText, AudioStreamTranscriber::waitingText);
    EXPECT_EQ(state.lastBufferSize, 0);
    EXPECT_FALSE(state.bufferEnergy.empty()) << "each captured buffer posts its energy";
    EXPECT_TRUE(log.contains("No voice detected, skipping transcribe"));
    // Skipped passes leave lastBufferSize at 0, so after 8000 samples of speech the check counts
    // 3200 + 16000 + 8000 = 27200 new samples, and that pass gets all of them.
    live.feed(8000);  // speech now: the new audio is still measured from sample 0
    EXPECT_EQ(live.script->runs(), 1);
    EXPECT_EQ(live.transcriber->state().lastBufferSize, 27200);
}

TEST_F(LiveTranscription, NewestSegmentsStayUnconfirmedAndTheNextPassStartsAfterTheConfirmed) {
    Live live;
    // The first pass's five segments leave the newest two unconfirmed and confirm s1 to s3, which
    // end at 3.0 s.
    live.script->passes = {Pass{segments(5)}, Pass{segments(2, 3.0f)}, Pass{segments(3, 1.0f)}};
    live.start();
    live.feed(16000);
    auto state = live.transcriber->state();
    ASSERT_EQ(state.confirmedSegments.size(), 3u);
    EXPECT_EQ(state.confirmedSegments.back().text, "s3");
    ASSERT_EQ(state.unconfirmedSegments.size(), 2u);
    EXPECT_EQ(state.unconfirmedSegments[0].text, "s4");
    EXPECT_FLOAT_EQ(state.lastConfirmedSegmentEndSeconds, 3.0f);

    live.feed(16001);  // two segments: nothing confirmed
    state = live.transcriber->state();
    EXPECT_EQ(state.confirmedSegments.size(), 3u);
    EXPECT_EQ(state.unconfirmedSegments, segments(2, 3.0f));

    // The third pass returns segments 1–2, 2–3 and 3–4. Its only candidate for confirmation ends
    // at 2.0, before the stored 3.0, so it is dropped and two segments stay unconfirmed.
    live.feed(16001);  // its confirmed segment ends before the stored end: nothing added
    state = live.transcriber->state();
    EXPECT_EQ(state.confirmedSegments.size(), 3u);
    EXPECT_EQ(state.unconfirmedSegments.size(), 2u);
    EXPECT_FLOAT_EQ(state.lastConfirmedSegmentEndSeconds, 3.0f);

    ASSERT_EQ(live.script->clipTimestamps.size(), 3u);
    // Each pass starts decoding at the last confirmed end: 0 before anything is confirmed, then
    // 3.0.
    EXPECT_EQ(live.script->clipTimestamps[0], std::vector<float>{0.0f});
    EXPECT_EQ(live.script->clipTimestamps[1], std::vector<float>{3.0f});
}

TEST_F(LiveTranscription, ProgressMovesOvertakenTextAndEachWriteIsOneCallback) {
    LogCapture log;
    Live live;
    // A single pass sends three reports. The text shrinks from "hello world" to "hello" at
    // fallback level 0, then "hel" arrives with 2 fallbacks.
    live.script->passes = {Pass{segments(1), {report("hello world", 0), report("hello", 0), report("hel", 2)}}};
    live.start();
    live.feed(16001);
    ASSERT_EQ(live.script->runs(), 1);
    EXPECT_TRUE(log.contains("Fallback occured: 2"));
    const auto changes = live.changeLog();
    bool moved = false;
    // Scans every recorded change for the longer text moved into unconfirmedText, and checks that
    // no callback changes more than one field.
    for (const auto& [before, after] : changes) {
        moved = moved || after.unconfirmedText == std::vector<std::string>{"hello world"};
        // One field per callback.
        int differing = (before.isRecording != after.isRecording) + (before.currentFallbacks != after.currentFallbacks) +
                        (before.lastBufferSize != after.lastBufferSize) +
                        (before.lastConfirmedSegmentEndSeconds != after.lastConfirmedSegmentEndSeconds) +
                        (before.bufferEnergy != after.bufferEnergy) + (before.currentText != after.currentText) +
                        (before.confirmedSegments != after.confirmedSegments) +
                        (before.unconfirmedSegments != after.unconfirmedSegments) +
                        (before.unconfirmedText != after.unconfirmedText);
        EXPECT_LE(differing, 1);
    }
    EXPECT_TRUE(moved) << "the longer text overtaken within one fall-back level is kept (not the placeholder)";
    const auto state = live.transcriber->state();
    EXPECT_TRUE(state.unconfirmedText.empty()) << "cleared after the pass";
    EXPECT_EQ(state.currentFallbacks, 2);
}

// Ids 0..99 read as numbers, id 100 reads " the"; the special tokens begin at 50257.
class NumberTokenizer : public murovatest::TableTokenizer {
public:
    // Leaves the special tokens at their defaults and fills ids 0–99 and 100 as the class comment
    // says.
    NumberTokenizer() : TableTokenizer(murova::SpecialTokens{}, {}) {
        for (int i = 0; i < 100; ++i) names_[i] = " " + std::to_string(i * 7919 % 100003);
        names_[100] = " the";
    }
};

TEST(AudioStreamTranscriber, EarlyStopTest) {
    const NumberTokenizer tokenizer;
    DecodingOptions options;
    options.compressionRatioThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    TranscriptionProgress repetitive;
    // Forty " the" tokens compress far past 2.4. With a window of 20 there are more tokens than
    // the window, and the check returns false.
    repetitive.tokens.assign(40, 100);
    EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(repetitive, options, 20, &tokenizer), std::optional<bool>(false));
    // Forty tokens against a window of 40 are not more than the window, so nothing is decided.
    EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(repetitive, options, 40, &tokenizer), std::nullopt)
        << "not more than the window";
    // Sixty different numbers: text that does not repeat, although its small ids, written
    // as 32-bit integers, compress well past the threshold.
    TranscriptionProgress varied;
    for (int i = 0; i < 60; ++i) varied.tokens.push_back(i);
    varied.tokens.push_back(SpecialTokens{}.endToken);
    EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(varied, options, 60, &tokenizer), std::nullopt) << "the text is measured";
    TranscriptionProgress timestamps;
    // Only timestamp tokens give no text to measure.
    timestamps.tokens.assign(40, SpecialTokens{}.timeTokenBegin);
    EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(timestamps, options, 20, &tokenizer), std::nullopt) << "no text, no loop";
    EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(repetitive, options, 20, nullptr), std::nullopt) << "no tokenizer, no text";
    options.compressionRatioThreshold.reset();
    EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(repetitive, options, 20, &tokenizer), std::nullopt)
        << "no threshold, no check";
    // unsure has no tokens, so only the average log probability counts. -1.5 is below -1.0 and
    // gives false; -0.5 gives nothing; and with the threshold reset even -5.0 gives nothing.
    TranscriptionProgress unsure;
    unsure.avgLogprob = -1.5f;
    EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(unsure, options, 20, &tokenizer), std::optional<bool>(false));
    unsure.avgLogprob = -0.5f;
    EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(unsure, options, 20, &tokenizer), std::nullopt);
    options.logProbThreshold.reset();
    unsure.avgLogprob = -5.0f;
    EXPECT_EQ(AudioStreamTranscriber::shouldStopEarly(unsure, options, 20, &tokenizer), std::nullopt);
}

TEST_F(LiveTranscription, ARestartIsACleanSession) {
    Live live;
    live.script->passes = {Pass{segments(5)}, Pass{segments(1)}};
    live.start();
    live.feed(16000);
    ASSERT_EQ(live.script->runs(), 1);
    // Stopping ends the loop with success and closes the capture.
    live.transcriber->stopStreamTranscription();
    live.join();
    ASSERT_TRUE(live.outcome && *live.outcome);
    EXPECT_FALSE(live.processor->isRecording());

    // A second start makes a fresh source that plays the 3200 captured samples again, with state
    // reset.
    live.start();
    auto state = live.transcriber->state();
    EXPECT_TRUE(state.isRecording);
    EXPECT_TRUE(state.confirmedSegments.empty());
    EXPECT_EQ(state.lastBufferSize, 0);
    // 3200 + 12801 = 16001 samples is just over a second from the new start. The clip goes back to
    // 0 even though the first session confirmed up to 3.0.
    live.feed(16001 - 3200);  // a new recording from sample 0: a pass after just over a second
    ASSERT_EQ(live.script->runs(), 2);
    EXPECT_EQ(live.script->clipTimestamps[1], std::vector<float>{0.0f}) << "decoding starts at the new recording's start";
}

TEST_F(LiveTranscription, FailuresEndTheLoopAndStopRecording) {
    LogCapture log;
    {
        Live live;  // a refused microphone
        // A refused permission fails synchronously, so no loop thread is started.
        live.transcriber->setPermissionRequest([] { return false; });
        auto refused = live.transcriber->startStreamTranscription();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, AudioStreamTranscriberError::Kind::microphoneAccessDenied);
        EXPECT_TRUE(log.contains("Microphone access was not granted."));
        EXPECT_FALSE(live.transcriber->state().isRecording);
    }
    {
        Live live;  // capture cannot start
        // The source made at this start fails, and startStreamTranscription returns captureFailed
        // at once.
        live.failNextStart = true;
        auto refused = live.transcriber->startStreamTranscription();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, AudioStreamTranscriberError::Kind::captureFailed);
        EXPECT_FALSE(live.transcriber->state().isRecording);
    }
    {
        Live live;  // a pass fails
        live.script->passes = {Pass{{}, {}, true}};
        live.start();
        // The failing pass ends the loop instead of pausing again. So the test appends audio and
        // steps directly, then joins; feed() would wait for a pause that never comes. 3200 + 16000
        // = 19200 samples is enough to trigger the pass.
        live.processor->processBuffer(std::vector<float>(live.speech.begin(), live.speech.begin() + 16000));
        live.sleeper->step();
        live.join();
        ASSERT_TRUE(live.outcome);
        ASSERT_FALSE(*live.outcome);
        EXPECT_EQ(live.outcome->error().kind, AudioStreamTranscriberError::Kind::transcriptionFailed);
        EXPECT_FALSE(live.transcriber->state().isRecording);
        EXPECT_FALSE(live.processor->isRecording()) << "the microphone is closed";
        EXPECT_TRUE(log.contains("Error: "));
    }
}
