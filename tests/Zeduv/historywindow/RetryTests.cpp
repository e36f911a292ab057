// Re-transcription and re-styling from the strip: what each outcome writes to the entry,
// the refusals, the failures, one run per entry, entries changed or removed meanwhile, the
// engine name the cards show, and the application's transcription road. Fake engines only.
#include "StripFixture.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/App/App.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/LocalModelSource.h"
#include "Zeduv/History/CardGlyphButton.h"
#include "Zeduv/App/HistoryWindowWiring.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Rewriting/AIStylesBuiltIn.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Rewriting/FormattingService.h"
#include "kit/CloudTranscriptionError.h"
#include "kit/TranscriptPostProcessor.h"
#include "kit/TranscriptionLanguageStore.h"
#include "kit/Typography.h"
#include "platform/core/Logging.h"

#include <fstream>
#include <mutex>
#include <tuple>

using namespace striptest;
using kit::EngineAttribution;
using kit::TranscriptionOutcome;
using platform::core::unexpected;

namespace {

// These prefixes start the controller's log lines; tests build their expected lines from them.
const std::string warningMark = "\xE2\x9A\xA0\xEF\xB8\x8F ";  // ⚠️
const std::string failureMark = "\xE2\x9D\x8C ";              // ❌
const std::string retryMark = "\xF0\x9F\x94\x84 ";            // 🔄

// The on-device service: a model loaded or not, loading or not, one scripted answer.
class FakeLocal : public zeduv::LocalModelSource {
public:
    // Whether a retry counts the model as ready follows from these two answers;
    // RefusalsStartNothing varies both.
    bool hasRecognizer() const override { return recognizer; }
    std::optional<Loading> loading() const override { return loadingModel; }
    std::string modelLabel() const override { return "Base"; }
    // Engine work may run off the main thread, so the records are kept under the mutex. Each call
    // records its language and sample count, then returns the scripted answer.
    kit::TranscriptionResult transcribe(const kit::AudioSamples& samples, const std::string& language) override {
        std::lock_guard<std::mutex> lock(mutex);
        languages.push_back(language);
        sampleCounts.push_back(samples.size());
        return answer;
    }
    bool recognizer = true;
    std::optional<Loading> loadingModel;
    // A plain string is a successful result; tests overwrite it per case.
    kit::TranscriptionResult answer = std::string("hello from the device");
    std::mutex mutex;
    std::vector<std::string> languages;
    std::vector<std::size_t> sampleCounts;
};

// The rewrite engine: a fixed answer or a failure; keeps the texts it was given.
class FakeFormatter : public kit::FormattingEngine {
public:
    // Records every text it is asked to rewrite and ignores the other parameters. It then returns
    // the scripted failure as an unexpected value, or else the fixed answer.
    kit::FormattingResult format(const std::string& text, const std::string&, const std::vector<std::string>&,
                                 const platform::core::CancellationToken&) override {
        std::lock_guard<std::mutex> lock(mutex);
        inputs.push_back(text);
        if (failure) return unexpected(*failure);
        return answer;
    }
    std::mutex mutex;
    std::string answer;
    std::optional<kit::FormattingCloudError> failure;
    std::vector<std::string> inputs;
};

// One call of the controller's transcribe road, kept with its completion so a test can answer it
// later, or never.
struct TranscribeCall {
    std::size_t samples;
    std::string language;
    std::vector<std::string> words;
    std::string label;
    zeduv::HistoryWindowController::TranscribeCompletion completion;
};

class RetryTest : public StripTest {
protected:
    void SetUp() override {
        StripTest::SetUp();
        // Engines may log from their own threads.
        platform::core::Log::setSink([this](const std::string& line) {
            // Lines are appended under logMutex, and logged() reads them under the same lock.
            std::lock_guard<std::mutex> lock(logMutex);
            logs.push_back(line);
        });
        // Styles live under the test's temporary directory; the formatting service works through
        // them and the fake formatter.
        styles = std::make_unique<zeduv::AIStylesService>(dir.path() / "styles");
        formatting = std::make_shared<zeduv::FormattingService>(*styles, formatter);
        availability = makeAvailability();
    }
    void TearDown() override {
        // The sink captures this, so it is removed before the fixture goes away.
        platform::core::Log::setSink(nullptr);
        StripTest::TearDown();
    }

    // Returns a fresh availability object. Tests replace the shared one to drop an earlier engine
    // choice or noted cloud outcome.
    std::shared_ptr<zeduv::CloudAvailability> makeAvailability() {
        return std::make_shared<zeduv::CloudAvailability>([] { return true; }, [] { return std::optional<std::string>(); },
                                                          platform::core::Defaults::standard());
    }

    // The controller with the application's services as fakes; the engine road is the
    // recorded callback unless `road` is false (then the on-device service transcribes).
    // The road answers at once with `outcome`, or keeps the call when it is unset.
    void strip(bool road = true) {
        // make() builds a new controller; the services below are set on it before the cards load.
        make();
        controller->transcriptionService = local;
        controller->formattingService = formatting;
        controller->cloudAvailability = availability;
        // The rules are read through the lambda, so a case may change `rules` after strip() and
        // still affect the clean-up.
        controller->postProcessor = std::make_shared<kit::TranscriptPostProcessor>([this] { return rules; });
        // "de" is the language the road and the device service are expected to receive.
        controller->selectedLanguage = "de";
        controller->vocabularyWords = [] { return std::vector<std::string>{"Zeduv", "Ostrel"}; };
        controller->beep = [this] { ++beeps; };
        // When outcome is set, the recorded road answers synchronously with it. When outcome is
        // reset, the call waits in calls until a test invokes its completion.
        if (road)
            controller->transcribe = [this](std::vector<float> samples, std::string language,
                                            std::vector<std::string> words, std::string label,
                                            zeduv::HistoryWindowController::TranscribeCompletion done) {
                calls.push_back({samples.size(), language, words, label, std::move(done)});
                if (outcome) calls.back().completion(*outcome);
            };
        // Reloading last lets the cards see the services just set, such as the engine name and the
        // re-style button.
        controller->reloadCardsCollection();
    }

    // An entry with a recording of one second, first in the store.
    kit::TranscriptionEntry dictated(const std::string& text, std::optional<std::string> raw = std::nullopt) {
        // The final true adds a one-second recording, and allEntries()[0] is the entry just added.
        add(text, raw, true);
        return history->allEntries()[0];
    }
    // Returns the entry's current state in the store. A missing id fails the test and returns an
    // empty entry.
    kit::TranscriptionEntry stored(const std::string& id) const {
        for (const auto& e : history->entries())
            if (e.id == id) return e;
        ADD_FAILURE() << "no entry " << id;
        return {};
    }
    // Pumps the main dispatch queue until done holds or 5 seconds pass; false means it timed out.
    bool settle(const std::function<bool()>& done) {
        return platform::core::Dispatch::main().runUntil(done, std::chrono::milliseconds(5000));
    }
    // Lets queued work run when nothing is expected to change.
    void idle() { platform::core::Dispatch::main().runFor(std::chrono::milliseconds(50)); }
    // Checks for an exact whole-line match.
    bool logged(const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }
    void selectStyle(std::string_view id) { ASSERT_TRUE(styles->setActiveStyle(std::string(id))); }
    zeduv::HistoryCardView* card(int index) const {
        // Returns null when the item at index is not built or is not a card.
        return dynamic_cast<zeduv::HistoryCardView*>(controller->collectionView()->itemWidget(index));
    }

    std::shared_ptr<FakeLocal> local = std::make_shared<FakeLocal>();
    std::shared_ptr<FakeFormatter> formatter = std::make_shared<FakeFormatter>();
    std::unique_ptr<zeduv::AIStylesService> styles;
    std::shared_ptr<zeduv::FormattingService> formatting;
    std::shared_ptr<zeduv::CloudAvailability> availability;
    std::vector<kit::ReplacementRule> rules;
    // The default road answer is "hello world" from the local "Base" model.
    std::optional<zeduv::HistoryWindowController::TranscribeResult> outcome =
        TranscriptionOutcome("hello world", EngineAttribution::local("Base"));
    std::vector<TranscribeCall> calls;
    std::mutex logMutex;
    std::vector<std::string> logs;
    int beeps = 0;
};

}  // namespace

TEST_F(RetryTest, ReTranscriptionWritesTheRowOfItsOutcome) {
    struct Fields {
        std::string text;
        std::optional<std::string> rawText, formattedByModel, formattedByStyle, engine;
        std::optional<bool> formattingFailed;
    };
    struct Case {
        const char* name;
        std::string_view style;
        std::optional<kit::FormattingCloudError> rewriteFails;
        TranscriptionOutcome engine;
        Fields expected;  // formattedByStyle "*": the active style's name
    };
    const std::string dashed = "hello \xE2\x80\x94 world";  // an em dash the cleaning normalises
    // Expected fields, in order: text, rawText, formattedByModel, formattedByStyle, engine,
    // formattingFailed. Without a style the text gains a capital and a closing full stop with a
    // space, and the style fields are cleared. With a style the rewrite is stored as returned,
    // spaces included, and the engine text before cleaning becomes rawText. A failed rewrite
    // stores the plain text, keeps the engine text as rawText and sets formattingFailed.
    const Case cases[] = {
        {"no style: caret-formatted, the styled fields cleared", zeduv::AIStylesBuiltIn::noneID, std::nullopt,
         TranscriptionOutcome("hello world", EngineAttribution::local("Base")),
         {"Hello world. ", std::nullopt, std::nullopt, std::nullopt, "Base", std::nullopt}},
        {"style: the rewrite as returned, raw before cleaning", zeduv::AIStylesBuiltIn::polishID, std::nullopt,
         TranscriptionOutcome(dashed, EngineAttribution::cloud()),
         {"  hello, WORLD  ", dashed, "Groq", "*", "cloud", std::nullopt}},
        {"style that fails: plain text, marked failed", zeduv::AIStylesBuiltIn::polishID,
         kit::FormattingCloudError::offline, TranscriptionOutcome("hello world", EngineAttribution::cloudFailedLocal("Base")),
         {"Hello world. ", "hello world", std::nullopt, std::nullopt, "cloud\xE2\x86\x92" "Base", true}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own store (store1, store2, …), so one case's writes cannot meet the
        // next.
        history = std::make_unique<kit::TranscriptionHistory>(dir.path() / ("store" + std::to_string(++n)),
                                                              platform::core::Defaults::standard(), [] { return fixedNow(); });
        // Styled before: a re-transcription without a style clears all of it.
        history->add("Old styled text.", std::vector<float>(16000, 0.1f), std::string("old raw"), std::string("Groq"),
                     std::string("Email"), std::string("cloud"), true);
        const auto entry = history->allEntries()[0];
        // Set before strip(), so the road answers with this case's engine result.
        outcome = c.engine;
        formatter->answer = "  hello, WORLD  ";
        formatter->failure = c.rewriteFails;
        selectStyle(c.style);
        strip();
        logs.clear();
        controller->retryTranscription(entry);
        // The retry runs asynchronously; retryingIDs empties once the run has written its result
        // or given up.
        ASSERT_TRUE(settle([&] { return controller->retryingIDs.empty(); }));
        Fields expected = c.expected;
        // The active style's display name is known only at run time, hence the "*" placeholder.
        if (expected.formattedByStyle == "*") expected.formattedByStyle = styles->activeStyle().name;
        const auto now = stored(entry.id);
        EXPECT_EQ(now.text, expected.text);
        EXPECT_EQ(now.rawText, expected.rawText);
        EXPECT_EQ(now.formattedByModel, expected.formattedByModel);
        EXPECT_EQ(now.formattedByStyle, expected.formattedByStyle);
        EXPECT_EQ(now.engine, expected.engine);
        EXPECT_EQ(now.formattingFailed, expected.formattingFailed);
        // The recording file is kept across a re-transcription.
        EXPECT_EQ(now.audioFileName, entry.audioFileName);
        // The road was asked with the language of the showing, the words in use and the label.
        ASSERT_EQ(calls.size(), 1u);
        // 16000 samples is the one-second recording, and the label is the local model's name.
        EXPECT_EQ(calls[0].samples, 16000u);
        EXPECT_EQ(calls[0].language, "de");
        EXPECT_EQ(calls[0].words, (std::vector<std::string>{"Zeduv", "Ostrel"}));
        EXPECT_EQ(calls[0].label, "Base");
        EXPECT_TRUE(logged(retryMark + "Retrying transcription for entry " + entry.id + "..."));
        // The warning appears exactly when the case scripts a rewrite failure.
        EXPECT_EQ(logged(warningMark + "LLM formatting failed during retry: offline"), c.rewriteFails.has_value());
        // The rewrite is given the cleaned text.
        if (c.style != zeduv::AIStylesBuiltIn::noneID) {
            // The formatter is given the engine's text after dash normalisation, not the raw text
            // that gets stored.
            EXPECT_EQ(formatter->inputs.back(), kit::Typography::normalizeDashes(c.engine.text));
        }
        calls.clear();
        // Dropping the controller keeps it from acting on the next case's store.
        controller.reset();
    }
}

TEST_F(RetryTest, WithoutTheRoadTheDeviceTranscribesAndTheSuccessQuotesFiftyCharacters) {
    // 60 characters is more than the 50 that the success line quotes.
    local->answer = std::string(60, 'a');
    const auto entry = dictated("Before.");
    // strip(false) installs no road, so the fake device service transcribes.
    strip(false);
    controller->retryTranscription(entry);
    ASSERT_TRUE(settle([&] { return controller->retryingIDs.empty(); }));
    EXPECT_EQ(local->languages, std::vector<std::string>{"de"});
    EXPECT_EQ(local->sampleCounts, std::vector<std::size_t>{16000});
    EXPECT_EQ(stored(entry.id).engine, "Base");
    // The stored text is capitalised, so the quote is "A" followed by 49 'a': the first 50
    // characters.
    EXPECT_TRUE(logged(retryMark + "Retry succeeded: \"A" + std::string(49, 'a') + "\""));
}

// The application gives the strip the language of its language store at each showing: the
// system's language or "auto" while nothing is stored, else the stored one.
TEST_F(RetryTest, TheRetryAsksForTheLanguageOfTheApplicationsStore) {
    // With nothing known the language is "auto". A system language with nothing stored is used as
    // is. A stored choice wins over the system language.
    struct Case {
        std::optional<std::string> system, stored;
        std::string expected;
    } cases[] = {{std::nullopt, std::nullopt, "auto"}, {"de", std::nullopt, "de"}, {"de", "fr", "fr"}};
    const auto entry = dictated("Before.");
    for (const auto& c : cases) {
        auto defaults = platform::core::Defaults::inMemory();
        // A fresh in-memory store per case keeps an earlier selection from leaking; the lambda
        // supplies the case's system language.
        kit::TranscriptionLanguageStore languages(*defaults, platform::core::NotificationCenter::shared(),
                                                  [&] { return c.system; });
        if (c.stored) languages.select(*c.stored);
        zeduv::App::Environment environment;
        environment.languages = &languages;
        zeduv::App app(environment);
        strip(false);
        // The language the app hands over replaces the "de" that strip() set, as the "auto" case
        // shows.
        zeduv::supplyHistoryWindow(*controller, app);
        // The application was never set up: the device service stands in for its engines.
        controller->transcriptionService = local;
        // Clearing the road forces the device path, whose recorded language is what the case
        // checks.
        controller->transcribe = nullptr;
        local->languages.clear();
        controller->retryTranscription(entry);
        ASSERT_TRUE(settle([&] { return controller->retryingIDs.empty(); }));
        EXPECT_EQ(local->languages, std::vector<std::string>{c.expected}) << c.expected;
        controller.reset();
    }
}

TEST_F(RetryTest, ReStyleWorksFromTheRawTranscriptOrElseTheText) {
    selectStyle(zeduv::AIStylesBuiltIn::polishID);
    formatter->answer = "hello there world";
    struct Case {
        const char* name;
        std::optional<std::string> raw;
        std::string sourceSent;
    };
    // With a raw transcript, the rewrite is sent the raw text with its dash normalised; without
    // one, it gets the stored text. Either way, rawText afterwards holds what the rewrite started
    // from, before normalisation.
    for (const Case& c : {Case{"raw transcript", std::string("hello \xE2\x80\x94 world"), "hello - world"},
                          Case{"text only", std::nullopt, "Hello world."}}) {
        SCOPED_TRACE(c.name);
        // The entry has no recording; a re-style does not need one.
        history->add("Hello world.", {}, c.raw, std::nullopt, std::nullopt, std::string("Base"), true);
        const auto entry = history->allEntries()[0];
        strip();
        controller->restyleEntry(entry);
        // The busy state shows on the card at once, before the run settles.
        EXPECT_TRUE(card(0)->isRestyling());
        ASSERT_TRUE(settle([&] { return controller->restylingIDs.empty(); }));
        const auto now = stored(entry.id);
        EXPECT_EQ(formatter->inputs.back(), c.sourceSent);
        // The rewrite is finished like a transcript, with a capital, a full stop and a trailing
        // space.
        EXPECT_EQ(now.text, "Hello there world. ");
        EXPECT_EQ(now.rawText, c.raw ? *c.raw : std::string("Hello world."));
        // The model and style names come from the formatting service and the active style; the
        // engine is left as it was.
        EXPECT_EQ(now.formattedByModel, "Groq");
        EXPECT_EQ(now.formattedByStyle, styles->activeStyle().name);
        EXPECT_EQ(now.engine, "Base");
        EXPECT_EQ(now.formattingFailed, false);
        EXPECT_FALSE(card(0)->isRestyling());
        EXPECT_EQ(beeps, 0);
    }
}

TEST_F(RetryTest, RefusalsStartNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool restyle;
        std::string log;  // empty: nothing logged
    };
    // Each case breaks one precondition of an otherwise ready setup. Retries need a recording and
    // a ready on-device model; re-styles need a formatting service and an active style. Some
    // refusals log one warning, the rest stay silent.
    const Case cases[] = {
        {"no recording", [this] { add("Never recorded."); }, false, ""},
        {"recording deleted", [this] { std::filesystem::remove(*history->audioURL(history->allEntries()[0])); }, false, ""},
        {"model loading, cloud chosen",
         [this] {
             // A model that is still loading refuses a retry even with the cloud chosen.
             local->loadingModel = zeduv::LocalModelSource::Loading{"base", 0.5};
             availability->setChoice(kit::TranscriptionEngineChoice::cloud);
         },
         false, warningMark + "Cannot retry: model not ready"},
        {"no model loaded", [this] { local->recognizer = false; }, false, warningMark + "Cannot retry: model not ready"},
        {"no local service", [this] { controller->transcriptionService.reset(); }, false,
         warningMark + "Cannot retry: model not ready"},
        {"no formatting service", [this] { controller->formattingService.reset(); }, true, ""},
        {"style none", [this] { selectStyle(zeduv::AIStylesBuiltIn::noneID); }, true,
         warningMark + "Cannot re-style: no AI style active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the ready state first, since the previous case's arrange changed it.
        selectStyle(zeduv::AIStylesBuiltIn::polishID);
        local->recognizer = true;
        local->loadingModel.reset();
        history->clear();
        dictated("Kept.");
        strip();
        // Runs after strip(), so changes to the controller's services are not overwritten.
        c.arrange();
        const auto entry = history->allEntries()[0];
        logs.clear();
        if (c.restyle)
            controller->restyleEntry(entry);
        else
            controller->retryTranscription(entry);
        // Nothing is awaited, so idle() only gives any wrongly started work time to show.
        idle();
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(formatter->inputs.empty());
        // Both busy sets stay empty, because no run was started.
        EXPECT_TRUE(controller->retryingIDs.empty() && controller->restylingIDs.empty());
        EXPECT_EQ(stored(entry.id).text, entry.text);
        if (c.log.empty()) {
            EXPECT_TRUE(logs.empty());
        } else {
            EXPECT_EQ(logs, std::vector<std::string>{c.log});
        }
    }
}

TEST_F(RetryTest, FailuresEndTheBusyLookAndLeaveTheEntry) {
    struct Case {
        const char* name;
        std::function<void(const kit::TranscriptionEntry&)> arrange;
        std::string log;  // the start of the last line
    };
    // Each failure must leave the stored entry as it was and end with a log line that starts as
    // given. The cases are an engine error, a 44-byte recording that the WAV reader rejects as
    // invalidFile, a blank result, and a result the replacement rules empty.
    const Case cases[] = {
        {"engine error",
         [this](const kit::TranscriptionEntry&) { outcome = unexpected(kit::TranscriptionError{"local", 2, "the recognizer stopped"}); },
         failureMark + "Retry transcription failed: "},
        {"recording of 44 bytes",
         [this](const kit::TranscriptionEntry& e) { std::ofstream(*history->audioURL(e), std::ios::trunc) << std::string(44, 'x'); },
         failureMark + "Retry transcription failed: invalidFile"},
        {"blank result", [this](const kit::TranscriptionEntry&) { outcome = TranscriptionOutcome(" \n ", EngineAttribution::cloud()); },
         warningMark + "Retry returned empty text"},
        {"result the rules remove",
         [this](const kit::TranscriptionEntry&) {
             // Replacing "um" with nothing leaves empty text, which counts as a blank result.
             rules = {{"um", ""}};
             outcome = TranscriptionOutcome("um", EngineAttribution::cloud());
         },
         warningMark + "Retry returned empty text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history->clear();
        rules.clear();
        // Reset per case, because the first case replaces it with an error.
        outcome = TranscriptionOutcome("hello world", EngineAttribution::local("Base"));
        const auto entry = dictated("Good text.");
        strip();
        c.arrange(entry);
        logs.clear();
        controller->retryTranscription(entry);
        ASSERT_TRUE(settle([&] { return controller->retryingIDs.empty(); }));
        // Lets the final log line and the card update land after retryingIDs empties.
        idle();
        // Whole-entry equality shows that no field was touched.
        EXPECT_EQ(stored(entry.id), entry);
        EXPECT_FALSE(card(0)->isRetrying());
        ASSERT_FALSE(logs.empty());
        // rfind at position 0 tests that the last line starts with the expected text; the engine
        // error's detail may follow it.
        EXPECT_EQ(logs.back().rfind(c.log, 0), 0u) << logs.back();
    }
}

TEST_F(RetryTest, AFailedReStyleBeepsOnceAndLeavesTheEntry) {
    selectStyle(zeduv::AIStylesBuiltIn::polishID);
    // The rewrite fails with keyRejected, which the warning then names.
    formatter->failure = kit::FormattingCloudError::keyRejected;
    const auto entry = dictated("Hello world.", std::string("hello world"));
    strip();
    controller->restyleEntry(entry);
    ASSERT_TRUE(settle([&] { return controller->restylingIDs.empty(); }));
    // A failed re-style beeps exactly once.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(stored(entry.id), entry);
    EXPECT_FALSE(card(0)->isRestyling());
    EXPECT_TRUE(logged(warningMark + "Re-style failed: keyRejected"));
}

TEST_F(RetryTest, OneRunPerEntryAndTheCardsButtonsStartThem) {
    selectStyle(zeduv::AIStylesBuiltIn::polishID);
    outcome.reset();  // the road answers when the test says so
    const auto entry = dictated("First.", std::string("first"));
    formatter->answer = "brand new words, polished";
    strip();
    // canRestyle needs a formatting service and an active style, and both are present here.
    ASSERT_TRUE(card(0)->canRestyle);
    EXPECT_EQ(card(0)->currentEngineName, "Base");
    // The button starts the retry, and the card shows its overlay at once.
    card(0)->retranscribeButton()->click();
    EXPECT_TRUE(card(0)->isRetrying());
    EXPECT_EQ(card(0)->overlayLabel()->text(), zeduv::Lq("history.retranscribing"));
    // The road may be reached asynchronously, so the test waits until it has recorded the call.
    ASSERT_TRUE(settle([&] { return calls.size() == 1; }));
    // A second click, and a re-style, start nothing while it runs.
    card(0)->retranscribeButton()->click();
    card(0)->restyleButton()->click();
    idle();
    // Still one call and no rewrite: a run in progress blocks both buttons for this entry.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(formatter->inputs.empty());
    EXPECT_TRUE(controller->restylingIDs.empty());

    // This answers the waiting call. With polish active, the engine text goes to the rewrite,
    // whose answer becomes the text while the engine text becomes rawText.
    calls[0].completion(TranscriptionOutcome("brand new words", EngineAttribution::local("Base")));
    ASSERT_TRUE(settle([&] { return controller->retryingIDs.empty(); }));
    EXPECT_FALSE(card(0)->isRetrying());
    EXPECT_EQ(stored(entry.id).text, "brand new words, polished");
    EXPECT_EQ(stored(entry.id).rawText, "brand new words");

    // Nor does a re-transcription start while a re-style runs.
    formatter->answer = "brand new world words";
    card(0)->restyleButton()->click();
    EXPECT_TRUE(card(0)->isRestyling());
    // A re-style is running, so this click starts nothing.
    card(0)->retranscribeButton()->click();
    EXPECT_TRUE(controller->retryingIDs.empty());
    ASSERT_TRUE(settle([&] { return controller->restylingIDs.empty(); }));
    idle();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(stored(entry.id).rawText, "brand new words");
    // The re-style starts from rawText, not from the previous rewrite.
    EXPECT_EQ(formatter->inputs.back(), "brand new words");
}

TEST_F(RetryTest, AnEntryChangedOrRemovedMeanwhile) {
    outcome.reset();
    const auto moved = dictated("Moved.");
    const auto removed = dictated("Removed.");
    // Only the new folder's id is used below.
    const kit::Folder work = history->createFolder("Work", 263);
    strip();
    controller->retryTranscription(moved);
    controller->retryTranscription(removed);
    ASSERT_TRUE(settle([&] { return calls.size() == 2; }));
    // Both changes happen while the two runs are waiting on the road.
    history->moveEntry(moved.id, work.id);
    history->permanentlyDelete(removed.id);
    for (auto& call : calls) call.completion(TranscriptionOutcome("fresh words", EngineAttribution::local("Base")));
    ASSERT_TRUE(settle([&] { return controller->retryingIDs.empty(); }));
    // The moved entry still takes its result, and writing the result does not undo the move.
    EXPECT_EQ(stored(moved.id).text, "Fresh words. ");
    EXPECT_EQ(stored(moved.id).folderID, work.id);
    EXPECT_EQ(history->entries().size(), 1u);
    // The deleted entry's result is dropped with a warning, leaving one entry and a single success
    // line.
    EXPECT_TRUE(logged(warningMark + "Retry result dropped: entry " + removed.id + " no longer exists"));
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.rfind(retryMark + "Retry succeeded", 0) == 0; }),
              1);
}

TEST_F(RetryTest, AnEntryNotShownChangesNoCardAndShowsBusyWhenShown) {
    outcome.reset();
    const auto hidden = dictated("Hidden.");
    const kit::Folder work = history->createFolder("Work", 263);
    history->moveEntry(hidden.id, work.id);
    const auto shown = dictated("Shown.");
    strip();
    std::string all;
    // Finds the all-entries folder, to return to it later.
    for (const auto& f : history->allFolders())
        if (f.isAllFolder) all = f.id;
    ASSERT_FALSE(all.empty());
    // Searching "Shown" leaves only the other entry on screen, so card(0) is not the entry being
    // retried.
    controller->searchField()->textField->setText("Shown");
    controller->searchChanged();
    ASSERT_EQ(controller->filteredEntries().size(), 1u);
    controller->retryTranscription(hidden);
    ASSERT_TRUE(settle([&] { return calls.size() == 1; }));
    EXPECT_FALSE(card(0)->isRetrying());
    // Built again from the set: the overlay shows while the run goes on.
    controller->searchField()->textField->setText("");
    controller->searchChanged();
    // Showing only Work rebuilds the cards with the hidden entry. Its card is built busy because
    // its id is still in retryingIDs.
    controller->selectFolder(work.id);
    ASSERT_EQ(controller->filteredEntries().size(), 1u);
    EXPECT_TRUE(card(0)->isRetrying());
    controller->selectFolder(all);
    controller->searchField()->textField->setText("Shown");
    controller->searchChanged();
    // Completing with a failure ends the run, and the shown entry's card, which was never busy,
    // stays that way.
    calls[0].completion(unexpected(kit::TranscriptionError{"cloud", 1, "offline"}));
    ASSERT_TRUE(settle([&] { return controller->retryingIDs.empty(); }));
    EXPECT_FALSE(card(0)->isRetrying());
    EXPECT_EQ(card(0)->entry()->id, shown.id);
}

TEST_F(RetryTest, TheEngineNameAndTheRestyleButtonFollowTheServices) {
    struct Case {
        const char* name;
        bool service;
        bool cloud;
        bool rejected;
        const char* engine;  // nullptr: the cloud's name
    };
    // The expected engine name is empty without a local service. It is the local model's name
    // while local is chosen or after the cloud key is rejected, and the localized cloud title
    // otherwise.
    const Case cases[] = {
        {"no local service", false, false, false, ""},
        {"local", true, false, false, "Base"},
        {"cloud in use", true, true, false, nullptr},
        {"cloud key rejected", true, true, true, "Base"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        availability = makeAvailability();
        availability->setChoice(c.cloud ? kit::TranscriptionEngineChoice::cloud : kit::TranscriptionEngineChoice::local);
        // Noting a rejected key makes the display name fall back to the local model.
        if (c.rejected) availability->noteCloudOutcome(kit::CloudTranscriptionError::keyRejected);
        strip();
        // The service is removed after strip() and the name still changes, so the name is worked
        // out on each call.
        if (!c.service) controller->transcriptionService.reset();
        EXPECT_EQ(controller->currentEngineDisplayName(),
                  c.engine ? std::string(c.engine) : zeduv::L("history.ind.cloud.tip.title"));
    }
    // The card shows that name, and offers a re-style only with a service and a style.
    dictated("Some text.");
    // Each tuple is (style, formatting service present, can re-style). Only an active style with a
    // service allows a re-style, and activeStyleName is empty without a service.
    for (auto [style, service, can] : {std::tuple{zeduv::AIStylesBuiltIn::polishID, true, true},
                                       std::tuple{zeduv::AIStylesBuiltIn::noneID, true, false},
                                       std::tuple{zeduv::AIStylesBuiltIn::polishID, false, false}}) {
        selectStyle(style);
        strip();
        if (!service) controller->formattingService.reset();
        // Reloads so the cards pick up the removed service.
        controller->reloadCardsCollection();
        EXPECT_EQ(card(0)->canRestyle, can) << style << " " << service;
        EXPECT_EQ(card(0)->activeStyleName, service ? styles->activeStyle().name : std::string());
        EXPECT_EQ(card(0)->currentEngineName, controller->currentEngineDisplayName());
    }
}

namespace {
// An engine that always answers with its text and keeps the vocabulary of its last call. The
// record is locked because the road may call it on another thread.
class ScriptedEngine : public kit::TranscriptionEngine {
public:
    explicit ScriptedEngine(std::string text) : text(std::move(text)) {}
    kit::TranscriptionResult transcribe(const kit::AudioSamples&, const std::string&, const kit::Vocabulary& vocabulary,
                                        const platform::core::CancellationToken&) override {
        std::lock_guard<std::mutex> lock(mutex);
        words = vocabulary;
        return text;
    }
    std::string text;
    std::mutex mutex;
    kit::Vocabulary words;
};
}  // namespace

// The application's road: the router with the cloud choice while the cloud is in use and
// the label as the local model's name; a pending cloud-key alert shows before the answer.
TEST_F(RetryTest, TheApplicationsRoadChoosesTheEngineAndShowsAPendingAlertFirst) {
    auto cloud = std::make_shared<ScriptedEngine>("from the cloud");
    auto device = std::make_shared<ScriptedEngine>("from the device");
    // The predicate accepts any audio; the three numbers are passed as given.
    auto router = std::make_shared<const kit::TranscriptionRouter>(
        cloud, device, [](const kit::AudioSamples&) { return true; }, 600.0, 16000.0, 30.0);
    bool cloudActive = true;
    std::vector<std::string> order;
    // The pending alert. The getter below hands it over once and leaves nothing behind.
    std::function<void()> pending = [&] { order.push_back("alert"); };
    // The road reads cloudActive on each call to choose the router's engine, and runs any pending
    // alert before delivering the answer.
    auto road = zeduv::makeHistoryTranscribe(router, [&] { return cloudActive; }, [&]() -> std::function<void()> {
        auto alert = std::move(pending);
        pending = nullptr;
        return alert;
    });
    std::vector<zeduv::HistoryWindowController::TranscribeResult> answers;
    auto ask = [&] {
        road(std::vector<float>(16000, 0.1f), "de", {"Zeduv"}, "Base",
             [&](zeduv::HistoryWindowController::TranscribeResult result) {
                 order.push_back("answer");
                 answers.push_back(result);
             });
        // Waits on the main queue until the answer arrives.
        return settle([&] { return !answers.empty(); });
    };
    ASSERT_TRUE(ask());
    // The alert ran before the answer.
    EXPECT_EQ(order, (std::vector<std::string>{"alert", "answer"}));
    EXPECT_EQ(*answers.back(), TranscriptionOutcome("from the cloud", EngineAttribution::cloud()));
    // The vocabulary given to the road reaches the engine.
    EXPECT_EQ(cloud->words, kit::Vocabulary{"Zeduv"});

    answers.clear();
    cloudActive = false;
    ASSERT_TRUE(ask());
    // A device result is attributed to the local model under the label given to the road.
    EXPECT_EQ(*answers.back(), TranscriptionOutcome("from the device", EngineAttribution::local("Base")));
    EXPECT_EQ(order.size(), 3u);  // the alert was taken once

    answers.clear();
    router.reset();
    ASSERT_TRUE(ask());
    // With the test's router reference released, the road still answers, with empty text
    // attributed to an unnamed local model.
    EXPECT_EQ(*answers.back(), TranscriptionOutcome("", EngineAttribution::local("")));
}
