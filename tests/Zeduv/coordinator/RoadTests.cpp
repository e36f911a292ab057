// The whole road of a dictation, from the key press to the text in the focused
// application: recorded from a file, transcribed by a scripted engine (or the cloud engine
// against a provider on 127.0.0.1), cleaned up, fitted to the caret, stored, counted, timed
// and pasted through the clipboard.
#include "CoordinatorTestSupport.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/GroqTranscriptionEngine.h"
#include "Zeduv/Dictation/IncompleteTranscripts.h"
#include "Zeduv/Engines/SileroVADService.h"
#include "Zeduv/Engines/SpeechGate.h"
#include "Zeduv/Engines/VADBox.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "Zeduv/cloud/FakeProvider.h"
#include "kit/CloudTransport.h"
#include "kit/GroqWire.h"
#include "kit/HallucinationFilter.h"
#include "kit/WAVWriter.h"

using namespace coordtest;
using zeduv::RecordingCoordinator;
using zeduv::L;

namespace {

const std::string spoken = "And so, my fellow Americans, ask not what your country can do for you";
// After the rule "fellow Americans" -> "fellow citizens", in the middle of a sentence.
const std::string pastedMidSentence = " and so, my fellow citizens, ask not what your country can do for you. ";

std::shared_ptr<kit::TranscriptPostProcessor> citizensRule() {
    return std::make_shared<kit::TranscriptPostProcessor>([] {
        return std::vector<kit::ReplacementRule>{{"fellow Americans", "fellow citizens"}};
    });
}

}  // namespace

TEST_F(Road, LocalDictationIsCleanedFittedStoredCountedTimedAndPasted) {
    auto engine = std::make_shared<FakeEngine>(spoken);
    routeThrough(engine);
    coordinator->postProcessor = citizensRule();
    coordinator->dictationProbe = std::make_shared<kit::DictationProbe>();
    auto vocabulary = std::make_shared<zeduv::Vocabulary>(dir.path() / "words");
    ASSERT_TRUE(vocabulary->add("Kennedy").isSaved());
    coordinator->vocabulary = vocabulary;
    caret = {false, true, true, false};  // after "...said", before nothing

    record("en");
    ASSERT_TRUE(waitSettled());

    // Into the focused application, and the user's clipboard back as it was.
    EXPECT_EQ(board->pasted, std::vector<std::string>{pastedMidSentence});
    EXPECT_EQ(board->text(), "user's clipboard");
    // The engine heard the whole file, in the language of the stop, with the vocabulary.
    EXPECT_NEAR(static_cast<double>(engine->lastSamples) / 16000, jfk().duration(), 0.05);
    EXPECT_EQ(engine->lastLanguage, "en");
    EXPECT_EQ(engine->lastVocabulary, kit::Vocabulary{"Kennedy"});

    auto entries = history->allEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, pastedMidSentence);
    EXPECT_EQ(entries[0].engine, "Base");
    EXPECT_FALSE(entries[0].rawText);
    EXPECT_FALSE(entries[0].formattedByStyle);
    EXPECT_EQ(counted, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ(outcomes, std::vector<std::string>{"local:Base"});

    auto lines = timingLines();
    ASSERT_EQ(lines.size(), 1u);
    auto timing = kit::DictationTiming::decode(lines[0]);
    ASSERT_TRUE(timing) << lines[0];
    EXPECT_EQ(timing->engine, "local:Base");
    EXPECT_EQ(timing->language, "en");
    EXPECT_EQ(timing->words, 14);
    EXPECT_NEAR(timing->audio, jfk().duration(), 0.05);
    EXPECT_TRUE(timing->micMs);
    EXPECT_FALSE(timing->styleMs);
    EXPECT_GE(timing->totalMs, timing->transcribeMs);
    EXPECT_TRUE(logged("⏱️ transcription ")) << "console timing line";
    EXPECT_TRUE(logged(" (Base) · styling none · total "));
    EXPECT_TRUE(logged("📝 Transcribed: " + pastedMidSentence));

    // What the user saw and heard around it.
    EXPECT_EQ(statuses, (std::vector<std::string>{L("status.recording"), L("status.transcribing"), L("status.ready")}));
    EXPECT_EQ(cues, (std::vector<std::string>{"recording_start@0.7", "recording_stop@0.7"}));
    EXPECT_EQ(overlay->calls, (std::vector<std::string>{"show", "transcribing", "hide"}));
    EXPECT_GT(overlay->levels, 0);
    EXPECT_FLOAT_EQ(volume->volume.load(), 0.8f);
    EXPECT_TRUE(liveWatch.expired()) << "the Escape watch ends with the last dictation";
}

TEST_F(Road, ADictationWhosePasteFailsIsKeptInTheHistory) {
    routeThrough(std::make_shared<FakeEngine>(spoken));
    board->refuseWrites = true;
    record();
    ASSERT_TRUE(waitSettled());
    EXPECT_TRUE(board->pasted.empty());
    EXPECT_TRUE(logged("Paste aborted"));
    ASSERT_EQ(history->allEntries().size(), 1u);
    EXPECT_EQ(history->allEntries()[0].text, spoken + ". ");
    EXPECT_EQ(timingLines().size(), 1u);
}

TEST_F(Road, WithoutATranscribeRoadTheLocalServiceTranscribes) {
    caret = kit::InsertionPlan::unknown;
    record("de");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(local->engine.lastLanguage, "de");
    EXPECT_EQ(board->pasted, std::vector<std::string>{"Local service text. "});
    ASSERT_EQ(history->allEntries().size(), 1u);
    EXPECT_EQ(history->allEntries()[0].engine, "Base");
}

// The cloud engine against a provider on 127.0.0.1, as the application wires it.
class CloudRoad : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        platform::core::Defaults::standard().setString(std::string(kit::GroqWire::apiBaseSetting), provider.server.base());
        availability = std::make_shared<zeduv::CloudAvailability>([] { return true; },
                                                                  [] { return std::optional<std::string>("gsk_…test"); },
                                                                  platform::core::Defaults::standard());
        availability->setChoice(kit::TranscriptionEngineChoice::cloud);
        cloud = std::make_shared<zeduv::GroqTranscriptionEngine>(
            [] { return std::optional<std::string>("gsk_coordinator_test_key"); }, session, filter,
            kit::ConfidenceThresholds::cloud, [this](std::optional<kit::CloudTranscriptionError> e) {
                Dispatch::main().async([this, e] { availability->noteCloudOutcome(e); });
            });
        coordinator->cloudAvailability = availability;
        coordinator->onEngineOutcome = [this](const kit::EngineAttribution& a) {
            outcomes.push_back(a.logName());
            availability->recordOutcome(a);
        };
    }
    void TearDown() override {
        Road::TearDown();
        session.reset();
    }
    void routeCloud(std::shared_ptr<FakeEngine> localEngine, double headStart = 1.5) {
        routeThrough(localEngine, cloud, {}, headStart, [this] { return availability->isCloudActive(); });
    }

    testsupport::FakeProvider provider;
    std::shared_ptr<platform::core::HttpSession> session = kit::CloudTransport::makeSession();
    std::shared_ptr<const kit::HallucinationFilter> filter = std::make_shared<kit::HallucinationFilter>(std::nullopt);
    std::shared_ptr<zeduv::CloudAvailability> availability;
    std::shared_ptr<zeduv::GroqTranscriptionEngine> cloud;
};

TEST_F(CloudRoad, CloudDictationIsUploadedAndCountedAsCloud) {
    provider.add({200, R"({"text":" And so, my fellow Americans, ask not.","segments":[{"text":" And so, my fellow Americans, ask not.","no_speech_prob":0.01,"avg_logprob":-0.2}]})"});
    auto localEngine = std::make_shared<FakeEngine>("local should not win");
    localEngine->latches.push_back(std::make_shared<Latch>());  // the local side stays busy
    routeCloud(localEngine);
    coordinator->postProcessor = citizensRule();

    record("en");
    ASSERT_TRUE(waitSettled());
    localEngine->latches.clear();

    EXPECT_EQ(board->pasted, std::vector<std::string>{"And so, my fellow citizens, ask not. "});
    auto requests = provider.received();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/openai/v1/audio/transcriptions");
    EXPECT_EQ(requests.back().authorization, "Bearer gsk_coordinator_test_key");
    ASSERT_EQ(history->allEntries().size(), 1u);
    EXPECT_EQ(history->allEntries()[0].engine, "cloud");
    EXPECT_EQ(counted, (std::vector<std::pair<bool, bool>>{{true, false}}));
    auto lines = timingLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(kit::DictationTiming::decode(lines[0])->engine, "cloud");
    EXPECT_EQ(availability->lastOutcome().kind(), kit::LastCloudOutcome::Kind::succeeded);
}

// A cloud address that the engine will not use is never swapped for another host: the
// dictations run on the local model, nothing is sent anywhere (not even the warm-up at
// recording start), and the console says once why.
TEST_F(CloudRoad, AnUnusableCloudAddressDictatesLocallyAndSendsNothing) {
    coordinator->isCloudEngineActive = [this] { return availability->isCloudActive(); };
    coordinator->warmCloudSession = [this] { cloud->warmSession(); };
    auto toldLines = [this] {
        std::lock_guard lock(linesMutex);
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("⚠️ The setting \"cloudAPIBaseURL\" cannot be used");
        });
    };
    long told = 0;
    for (const std::string& base : {std::string("http://cloud.invalid:9"), provider.server.base() + "/v1"}) {
        SCOPED_TRACE(base);
        platform::core::Defaults::standard().setString(std::string(kit::GroqWire::apiBaseSetting), base);
        for (int dictation = 0; dictation < 2; ++dictation) {
            board->pasted.clear();
            outcomes.clear();
            routeCloud(std::make_shared<FakeEngine>(spoken));
            record("en");
            ASSERT_TRUE(waitSettled());
            EXPECT_EQ(board->pasted, std::vector<std::string>{spoken + ". "});
            EXPECT_EQ(outcomes, std::vector<std::string>{"local:Base"});
        }
        EXPECT_EQ(toldLines(), ++told) << "told once for this address";
        EXPECT_EQ(availability->cardState().kind(), kit::CloudCardState::Kind::addressUnusable);
    }
    EXPECT_TRUE(provider.received().empty());
    EXPECT_EQ(session->requestCount(), 0u) << "no request was started: no name looked up, no connection";
    for (const auto& entry : history->allEntries()) EXPECT_EQ(entry.engine, "Base");
}

TEST_F(CloudRoad, ASlowCloudLosesTheRaceToTheLocalEngine) {
    provider.add({200, R"({"text":"too late"})", std::nullopt, 1500ms});
    routeCloud(std::make_shared<FakeEngine>(spoken), 0.2);

    record("en");
    ASSERT_TRUE(waitSettled());

    EXPECT_EQ(board->pasted, std::vector<std::string>{spoken + ". "});
    ASSERT_EQ(history->allEntries().size(), 1u);
    EXPECT_EQ(history->allEntries()[0].engine, "cloud→Base");
    EXPECT_EQ(counted, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ(outcomes, std::vector<std::string>{"cloudFailedLocal:Base"});
    EXPECT_EQ(kit::DictationTiming::decode(timingLines().at(0))->engine, "cloudFailedLocal:Base");
    Dispatch::main().runFor(1600ms);  // the losing upload ends before the provider stops
}

TEST_F(Road, SilenceIsStoppedAtTheSpeechGate) {
    auto box = std::make_shared<zeduv::VADBox>([]() -> platform::core::Expected<std::shared_ptr<zeduv::SileroVADService>, platform::core::Error> {
        auto service = zeduv::SileroVADService::create(testsupport::sharedData("silero-vad/silero_vad_v5.1.2.onnx"));
        if (!service) return platform::core::unexpected(service.error());
        return *service;
    });
    ASSERT_TRUE(box->value()) << "the detector did not load";
    auto probe = std::make_shared<kit::DictationProbe>();
    auto engine = std::make_shared<FakeEngine>("Thank you for watching.");
    routeThrough(engine, nullptr, zeduv::makeSpeechGate(box, [probe](double ms) { probe->noteVAD(ms); }));
    coordinator->dictationProbe = probe;
    audio = silence(3);

    record("en");
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return statuses.size() >= 4; }, 10s));

    EXPECT_EQ(engine->calls, 0) << "no engine hears silence";
    EXPECT_TRUE(board->pasted.empty());
    EXPECT_TRUE(board->copied.empty());
    EXPECT_TRUE(history->allEntries().empty());
    EXPECT_TRUE(timingLines().empty());
    EXPECT_TRUE(counted.empty());
    EXPECT_TRUE(probe->snapshot().vadMs) << "the gate's time is noted";
    EXPECT_TRUE(logged("⚠️ No speech detected"));
    EXPECT_EQ(statuses, (std::vector<std::string>{L("status.recording"), L("status.transcribing"), L("status.ready"),
                                                  L("status.noSpeech")}));
    // Two seconds later the status is ready again.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return statuses.size() == 5; }, 3s));
    EXPECT_EQ(statuses.back(), L("status.ready"));
}

TEST_F(Road, AnEmptyTranscriptTakesTheNoSpeechRoadAndShowsAPendingAlertAtOnce) {
    struct Case {
        const char* name;
        std::string transcript;
    };
    // A transcript that is empty, or that the user's rules remove entirely.
    for (const Case& c : {Case{"empty", ""}, Case{"removed by a rule", "um"}}) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        routeThrough(std::make_shared<FakeEngine>(c.transcript));
        coordinator->postProcessor = std::make_shared<kit::TranscriptPostProcessor>([] {
            return std::vector<kit::ReplacementRule>{{"um", ""}};
        });
        int alerts = 0;
        coordinator->pendingCloudKeyAlert = [&] { ++alerts; };

        record("en");
        ASSERT_TRUE(waitSettled());
        ASSERT_TRUE(Dispatch::main().runUntil([&] { return statuses.size() >= 4; }, 5s));

        EXPECT_EQ(alerts, 1) << "shown at once: there is no paste to wait for";
        EXPECT_FALSE(coordinator->pendingCloudKeyAlert);
        EXPECT_EQ(statuses[3], L("status.noSpeech"));
        EXPECT_TRUE(board->pasted.empty());
        EXPECT_TRUE(history->allEntries().empty());
        EXPECT_TRUE(timingLines().empty());
        EXPECT_TRUE(counted.empty());
    }
}

// A failed transcription is told as such and keeps its recording in the history (even with
// recordings not kept otherwise), for a retry from the card; nothing is pasted, counted or timed.
TEST_F(Road, AFailedTranscriptionIsReportedAndKeepsItsRecording) {
    auto engine = std::make_shared<FakeEngine>("");
    engine->failure = kit::TranscriptionError{"local", 2, "decoder failed"};
    routeThrough(engine);
    int alerts = 0;
    coordinator->pendingCloudKeyAlert = [&] { ++alerts; };

    record("en");
    ASSERT_TRUE(waitSettled());
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return statuses.size() >= 4; }, 5s));

    EXPECT_EQ(statuses[3], L("status.transcriptionKept"));
    EXPECT_TRUE(logged("❌ Transcription failed: local 2: decoder failed"));
    EXPECT_TRUE(logged("🎤 Recording of 11.0s kept in the history, not transcribed: retry it from its card"));
    EXPECT_FALSE(logged("No speech detected"));
    EXPECT_EQ(alerts, 1);
    const auto entries = history->allEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "");
    EXPECT_EQ(entries[0].transcriptionFailed, true);
    const auto wav = history->audioURL(entries[0]);
    ASSERT_TRUE(wav);
    auto kept = kit::WAVWriter::read(*wav);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), engine->lastSamples);
    EXPECT_TRUE(timingLines().empty());
    EXPECT_TRUE(counted.empty());
    EXPECT_TRUE(board->pasted.empty());
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return statuses.back() == L("status.ready"); }, 3s));
}

// A failure that ends while the next recording runs is told once that recording's dictation
// is done, not lost under the recording's status.
TEST_F(Road, AFailureDuringTheNextRecordingIsToldWhenThatDictationIsDone) {
    auto engine = std::make_shared<FakeEngine>("");
    auto first = std::make_shared<Latch>();
    engine->latches = {first};
    engine->texts = {"", "second dictation"};
    engine->failure = kit::TranscriptionError{"local", 2, "decoder failed"};
    routeThrough(engine);

    record("en");
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return engine->calls == 1; }, 5s));
    coordinator->startRecording(false);
    {
        std::lock_guard lock(engine->mutex);
        engine->failure.reset();  // the first call chose its answer already
    }
    first->open();
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return history->allEntries().size() == 1; }, 5s));
    EXPECT_TRUE(coordinator->isRecording());
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), L("status.transcriptionKept")), 0)
        << "the recording's status stays while it runs";

    ASSERT_TRUE(lastSource->waitUntilDelivered(10s));
    coordinator->stopRecordingAndTranscribe("en");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(board->pasted, std::vector<std::string>{"Second dictation. "});
    EXPECT_EQ(statuses.back(), L("status.transcriptionKept"));
    ASSERT_EQ(history->allEntries().size(), 2u);
    EXPECT_EQ(history->allEntries()[1].transcriptionFailed, true);
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return statuses.back() == L("status.ready"); }, 3s));
}

TEST_F(Road, TwoDictationsInFlightDeliverInTheOrderTheyFinish) {
    auto engine = std::make_shared<FakeEngine>("");
    auto first = std::make_shared<Latch>();
    engine->latches = {first};
    engine->texts = {"first dictation", "second dictation"};
    routeThrough(engine);

    record("en");
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return engine->calls == 1; }, 5s));
    // The second recording starts while the first is still transcribing.
    record("en");
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return board->pasted.size() == 1; }, 10s));
    EXPECT_EQ(board->pasted[0], "Second dictation. ");
    EXPECT_EQ(coordinator->transcriptionsInFlight(), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), L("status.ready")), 0)
        << "the first one still in flight holds the ready status back";
    EXPECT_EQ(std::count(overlay->calls.begin(), overlay->calls.end(), "hide"), 0);

    first->open();
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(board->pasted, (std::vector<std::string>{"Second dictation. ", "First dictation. "}));
    EXPECT_EQ(statuses.back(), L("status.ready"));
    EXPECT_EQ(overlay->calls.back(), "hide");
    EXPECT_EQ(history->allEntries().size(), 2u);
    EXPECT_EQ(timingLines().size(), 2u);
    EXPECT_EQ(escapeWatches, 2) << "one watch at a time, renewed at the second start";
}

TEST_F(Road, PartialTranscriptIsFiledAsIncomplete) {
    routeThrough(std::make_shared<FakeEngine>(spoken));
    zeduv::IncompleteTranscripts marks;
    marks.mark(spoken);
    coordinator->isIncompleteTranscript = [&marks](const std::string& text) { return marks.take(text); };

    record("en");
    ASSERT_TRUE(waitSettled());
    record("en");
    ASSERT_TRUE(waitSettled());

    // The partial text is still delivered and kept; only the dictation it belonged to is marked.
    auto entries = history->allEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].incomplete);
    EXPECT_EQ(entries[1].incomplete, true);
    EXPECT_EQ(board->pasted.size(), 2u);
    EXPECT_TRUE(logged("⚠️ Dictation filed as incomplete"));
}
