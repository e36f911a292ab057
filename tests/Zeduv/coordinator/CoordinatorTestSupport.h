/*
 * Runs one RecordingCoordinator against a recorder that replays a WAV file, scripted engines, an
 * overlay that logs calls, a volume stub and an in-memory clipboard whose paste is read back on
 * the main queue. Road::SetUp first installs process-wide state: it adopts the main queue thread
 * and sets in-memory defaults, the localization bundle, a log sink and the pasteboard backend. It
 * then builds the services that makeCoordinator hands to the coordinator. Tests drive a recording,
 * then pump the main queue with waitSettled until nothing is recording, in flight, undelivered or
 * pasting. TearDown drains that work before it clears the global sink and backend.
 */
#pragma once
// The dictation road without a desktop: a recorder fed from a file, engines that answer
// from a script, the real history, timing log, clean-up, router and text inserter, and a
// fake clipboard whose "receiver" reads what is pasted.
#include "TestSupport.h"
#include "Zeduv/Audio/AudioDucker.h"
#include "Zeduv/Audio/AudioRecorder.h"
#include "Zeduv/Dictation/DictationOverlay.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Engines/LocalModelSource.h"
#include "Zeduv/Dictation/PasteboardHelper.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "platform/audio/OutputVolume.h"
#include "Zeduv/Dictation/RecordingCoordinator.h"
#include "Zeduv/Dictation/RouterTranscription.h"
#include "Zeduv/Dictation/TemporaryPaste.h"
#include "Zeduv/Dictation/TextInserter.h"
#include "kit/DictationTiming.h"
#include "kit/TimingLog.h"
#include "kit/TranscriptionHistory.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/FileCaptureSource.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace coordtest {

using namespace std::chrono_literals;
namespace Dispatch = platform::core::Dispatch;
using platform::audio::PcmAudio;

// Reads the shared speech file once per process and returns the same buffer every time. Because of
// .value(), an unreadable file fails here instead of yielding empty audio.
inline const PcmAudio& jfk() {
    static PcmAudio pcm = platform::audio::readAudioFile(testsupport::sharedData("speech/jfk_16k_mono.wav")).value();
    return pcm;
}

// Mono zeros at 16000 Hz. The count truncates: silence(0.5) gives 8000 samples, and
// silence(0.00001) gives none.
inline PcmAudio silence(double seconds) {
    return PcmAudio{std::vector<float>(static_cast<std::size_t>(seconds * 16000), 0.0f), 16000, 1};
}

// Raw bytes of the string, the form clipboard snapshots hold per type.
inline std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A gate the test opens: work that waits on it blocks until then.
class Latch {
public:
    // The flag is set under the lock before notifying, so a waiter cannot miss it; opening twice
    // does no harm.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // Gives up after 20 s even if never opened, so a forgotten open stalls a test instead of
        // hanging it. The predicate also absorbs spurious wakeups.
        changed_.wait_for(lock, 20s, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// An engine that answers from a script; each call may wait for a latch.
class FakeEngine : public kit::TranscriptionEngine {
public:
    explicit FakeEngine(std::string text) : text(std::move(text)) {}
    kit::TranscriptionResult transcribe(const kit::AudioSamples& samples, const std::string& language,
                                        const kit::Vocabulary& vocabulary,
                                        const platform::core::CancellationToken&) override {
        std::shared_ptr<Latch> waitFor;
        std::string answer;
        std::optional<kit::TranscriptionError> fails;
        {
            // The answer is chosen when the call comes in, so calls keep their answers
            // whatever order they finish in.
            std::lock_guard lock(mutex);
            ++calls;
            lastSamples = samples.size();
            lastLanguage = language;
            lastVocabulary = vocabulary;
            // Each call takes at most one latch, first in first out: with two queued, the first
            // call waits on the first latch.
            if (!latches.empty()) {
                waitFor = latches.front();
                latches.erase(latches.begin());
            }
            fails = failure;
            answer = text;
            // Scripted answers are used up in order, then `text` repeats. With texts {"a","b"} and
            // text "c", calls return a, b, c, c.
            if (!texts.empty()) {
                answer = texts.front();
                texts.erase(texts.begin());
            }
        }
        // Waits outside the mutex, so other calls and the test can read the counters while this
        // call is held.
        if (waitFor) waitFor->wait();
        // A set failure is not used up: every call fails until it is cleared, and each still takes
        // a latch and a scripted answer.
        if (fails) return platform::core::unexpected(*fails);
        return answer;
    }
    std::mutex mutex;
    std::string text;
    std::vector<std::string> texts;  // answers of the next calls, before `text`
    std::vector<std::shared_ptr<Latch>> latches;  // the next calls wait for these
    std::optional<kit::TranscriptionError> failure;
    int calls = 0;
    std::size_t lastSamples = 0;
    std::string lastLanguage;
    kit::Vocabulary lastVocabulary;
};

// The local service: ready with the model "Base" unless told otherwise.
class FakeLocal : public zeduv::LocalModelSource {
public:
    bool hasRecognizer() const override { return recognizer; }
    std::optional<Loading> loading() const override { return loadingModel; }
    std::string modelLabel() const override { return "Base"; }
    // Passes an empty vocabulary and a never-cancelled token, so after a local call lastVocabulary
    // is empty and engine.calls counts the service's uses.
    kit::TranscriptionResult transcribe(const kit::AudioSamples& samples, const std::string& language) override {
        return engine.transcribe(samples, language, {}, platform::core::CancellationToken::none());
    }
    bool recognizer = true;
    std::optional<Loading> loadingModel;
    FakeEngine engine{"local service text"};
};

// The pill and the orb: a log of what they were asked to show.
class FakeOverlay : public zeduv::DictationOverlay {
public:
    void show(bool handsFree) override { calls.push_back(handsFree ? "show(handsFree)" : "show"); }
    void showTranscribing() override { calls.push_back("transcribing"); }
    void hide() override { calls.push_back("hide"); }
    void showLoading(const std::string& model, std::optional<double> progress) override {
        // Progress shows as whole percent, truncated: 0.456 gives "loading(Base,45)", and no
        // progress gives "loading(Base,-)".
        calls.push_back("loading(" + model + "," + (progress ? std::to_string(int(*progress * 100)) : "-") + ")");
    }
    void pulseSpinner() override { calls.push_back("pulse"); }
    void setAudioLevel(float) override { ++levels; }
    std::vector<std::string> calls;
    int levels = 0;
};

// The clipboard, and an application with the focus that reads what the paste key gives it.
class FakePasteboard : public zeduv::PasteboardBackend {
public:
    // Starts with one plain-text item, so a test can check that the user's clipboard is back after
    // a paste.
    zeduv::PasteboardSnapshot contents{{{"text/plain", bytes("user's clipboard")}}};
    std::shared_ptr<zeduv::LazyTextProvider> item;
    std::uint64_t count = 0;
    std::vector<std::string> pasted;  // what the focused application received
    std::vector<std::string> copied;  // texts put on the clipboard alone
    bool refuseWrites = false;

    zeduv::PasteboardSnapshot save() override { return contents; }
    // Restoring drops any lazy item and bumps the change count like any other write.
    void restore(const zeduv::PasteboardSnapshot& s) override {
        contents = s;
        item.reset();
        ++count;
    }
    std::uint64_t changeCount() override { return count; }
    bool writeLazy(std::shared_ptr<zeduv::LazyTextProvider> p) override {
        // A refused write leaves the contents and the change count untouched.
        if (refuseWrites) return false;
        contents.clear();
        item = std::move(p);
        ++count;
        return true;
    }
    bool setText(const std::string& t) override {
        contents = {{{"text/plain", bytes(t)}}};
        item.reset();
        ++count;
        copied.push_back(t);
        return true;
    }
    bool simulatePaste() override {
        // The receiver reads the item a moment after the key stroke.
        Dispatch::main().asyncAfter(10ms, [this] {
            if (item) pasted.push_back(item->serve("text/plain"));
        });
        return true;
    }
    bool isTrusted() override { return true; }
    std::string text() const {
        // Empty while a lazy item is on the board, since writeLazy clears the contents.
        if (contents.empty() || !contents[0].count("text/plain")) return "";
        const auto& d = contents[0].at("text/plain");
        return std::string(d.begin(), d.end());
    }
};

class FakeVolume : public platform::audio::OutputVolume {
public:
    std::optional<float> read() override { return volume.load(); }
    bool write(float v) override {
        volume = v;
        return true;
    }
    // Atomic, so reads and writes from any thread do not race. A test can compare the level after
    // ducking with 0.8.
    std::atomic<float> volume{0.8f};
};

// One coordinator over the real services around it.
class Road : public ::testing::Test {
protected:
    void SetUp() override {
        // The main queue must belong to this thread before anything posts to it.
        Dispatch::main().adoptCurrentThread();
        // Settings live in memory, so nothing written by one test reaches the next.
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(std::filesystem::path(ZEDUV_BUNDLE_DIR)));
        zeduv::Localization::shared().clearCache();
        // The sink may run on any logging thread, hence the mutex shared with logged().
        platform::core::Log::setSink([this](const std::string& l) {
            std::lock_guard lock(linesMutex);
            lines.push_back(l);
        });
        auto b = std::make_unique<FakePasteboard>();
        // A raw pointer kept while PasteboardHelper owns the fake; it stays valid until TearDown
        // replaces the backend.
        board = b.get();
        zeduv::PasteboardHelper::setBackend(std::move(b));

        audio = jfk();
        // The factory runs on each recording start, so every start gets a new source over the
        // current `audio`, and lastSource points at the newest one. failNextStart affects only the
        // next source made, then resets.
        recorder = std::make_shared<zeduv::AudioRecorder>([this]() -> std::unique_ptr<platform::audio::CaptureSource> {
            auto source = std::make_unique<platform::audio::FileCaptureSource>(audio);
            lastSource = source.get();
            if (failNextStart) {
                source->failNextStart(platform::audio::AudioError{platform::audio::AudioError::Kind::deviceOpenFailed, "no input"});
                failNextStart = false;
            }
            return source;
        });
        volume = std::make_shared<FakeVolume>();
        ducker = std::make_shared<zeduv::AudioDucker>(volume);
        history = std::make_shared<kit::TranscriptionHistory>(dir.path() / "history");
        timings = std::make_shared<kit::TimingLog>(dir.path());
        inserter = std::make_shared<zeduv::TextInserter>();
        overlay = std::make_shared<FakeOverlay>();
        local = std::make_shared<FakeLocal>();
        makeCoordinator();
    }

    void TearDown() override {
        // Waits up to 5 s for a temporary paste to finish before the coordinator goes.
        Dispatch::main().runUntil([] { return !zeduv::TemporaryPaste::isInProgress(); }, 5s);
        coordinator.reset();
        // Runs pending main-queue work before the backend holding the fake board is dropped. That
        // work includes the 10 ms paste read, which uses the board.
        Dispatch::main().runFor(50ms);
        platform::core::Log::setSink(nullptr);
        zeduv::PasteboardHelper::setBackend(nullptr);
    }

    // Reads every service from the fields, so a test can change one and call this again for a new
    // coordinator.
    void makeCoordinator() {
        zeduv::RecordingCoordinator::Desktop desktop;
        // Reads `caret` at each call, so a test can change the plan between dictations.
        desktop.caretPlan = [this] { return caret; };
        // Keeps the handler and returns a new token each time. Through the weak liveWatch a test
        // can see whether the coordinator still holds the latest watch.
        desktop.watchEscape = [this](std::function<void()> handler) -> std::shared_ptr<void> {
            escapeHandler = handler;
            ++escapeWatches;
            auto watch = std::make_shared<int>(0);
            liveWatch = watch;
            return watch;
        };
        coordinator = zeduv::RecordingCoordinator::create(recorder, local, history, inserter, overlay, ducker, desktop);
        coordinator->timingLog = timings;
        coordinator->cuePlayer = [this](const std::string& name, float v) { cues.push_back(name + "@" + std::to_string(v).substr(0, 3)); };
        coordinator->onStatusChange = [this](const std::string& s) { statuses.push_back(s); };
        coordinator->onDictationCounted = [this](bool cloud, bool styled) { counted.emplace_back(cloud, styled); };
        coordinator->onEngineOutcome = [this](const kit::EngineAttribution& a) { outcomes.push_back(a.logName()); };
        coordinator->currentLanguage = [] { return std::string("en"); };
    }

    // The router over a local engine (and a cloud engine when given), as the application
    // wires it.
    void routeThrough(std::shared_ptr<kit::TranscriptionEngine> localEngine,
                      std::shared_ptr<kit::TranscriptionEngine> cloudEngine = nullptr,
                      kit::TranscriptionRouter::SpeechGate gate = {}, double headStart = 1.5,
                      std::function<bool()> cloudActive = {}) {
        // With no gate given, all audio counts as speech.
        if (!gate) gate = [](const kit::AudioSamples&) { return true; };
        if (!cloudEngine) cloudEngine = std::make_shared<FakeEngine>("cloud text");
        auto router = std::make_shared<kit::TranscriptionRouter>(cloudEngine, localEngine, gate, 600, 16000, headStart);
        // The model label is fixed at "Base", the same as FakeLocal reports.
        coordinator->transcribe = zeduv::makeRouterTranscribe(router, std::move(cloudActive), [] { return std::string("Base"); });
    }

    // Records the whole file, then releases the key.
    void record(const std::string& language = "en") {
        coordinator->startRecording(false);
        // An ASSERT here returns only from record, so callers should check HasFatalFailure before
        // going on.
        ASSERT_TRUE(coordinator->isRecording());
        // Waits up to 10 s until the file source has delivered all of its audio.
        ASSERT_TRUE(lastSource->waitUntilDelivered(10s));
        Dispatch::main().runFor(20ms);  // levels arrive on the main queue
        coordinator->stopRecordingAndTranscribe(language);
    }

    bool settled() const {
        return !coordinator->isRecording() && coordinator->transcriptionsInFlight() == 0 &&
               coordinator->dictationsUndelivered() == 0 && !zeduv::TemporaryPaste::isInProgress();
    }
    // Pumps the main queue and returns false if the timeout passes first.
    bool waitSettled(std::chrono::milliseconds timeout = 15s) {
        return Dispatch::main().runUntil([this] { return settled(); }, timeout);
    }

    std::vector<std::string> timingLines() {
        // Waits for the log's writer to finish, so the file holds every line. A missing file gives
        // an empty vector.
        timings->waitUntilIdle();
        std::ifstream in(timings->url());
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Substring match over every captured log line, whatever thread logged it.
    bool logged(const std::string& part) {
        std::lock_guard lock(linesMutex);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    // Declared first, so it is destroyed last, after the history and timing log that write into
    // it.
    testsupport::TempDir dir;
    PcmAudio audio;
    bool failNextStart = false;
    platform::audio::FileCaptureSource* lastSource = nullptr;
    std::shared_ptr<zeduv::AudioRecorder> recorder;
    std::shared_ptr<FakeVolume> volume;
    std::shared_ptr<zeduv::AudioDucker> ducker;
    std::shared_ptr<kit::TranscriptionHistory> history;
    std::shared_ptr<kit::TimingLog> timings;
    std::shared_ptr<zeduv::TextInserter> inserter;
    std::shared_ptr<FakeOverlay> overlay;
    std::shared_ptr<FakeLocal> local;
    std::shared_ptr<zeduv::RecordingCoordinator> coordinator;
    FakePasteboard* board = nullptr;
    kit::InsertionPlan caret = kit::InsertionPlan::unknown;
    std::function<void()> escapeHandler;
    std::weak_ptr<void> liveWatch;
    int escapeWatches = 0;
    std::vector<std::string> statuses, cues, outcomes;
    std::vector<std::pair<bool, bool>> counted;
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

}  // namespace coordtest
