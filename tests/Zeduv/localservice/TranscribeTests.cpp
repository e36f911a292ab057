// Transcription with a stand-in recognizer: padding, options, the vocabulary prompt, the
// window split, the repair passes, the learned cap and the segment filter.
#include "LocalServiceSupport.h"

#include "Zeduv/Engines/LocalTranscriptionEngine.h"
#include "Zeduv/Lexicon/Vocabulary.h"

namespace {

using namespace localservice;
using zeduv::LocalTranscript;
using zeduv::TranscriptionService;

// Records what it is asked to encode and answers with fixed ids.
class ScriptedTokenizer : public murova::WhisperTokenizer {
public:
    // Whatever text is encoded, the answer is the same ids.
    explicit ScriptedTokenizer(std::vector<int> ids) : ids_(std::move(ids)) {}
    // The lock keeps the record whole if encode is called from more than one thread.
    std::vector<int> encode(const std::string& text) const override {
        std::lock_guard lock(mutex_);
        texts.push_back(text);
        return ids_;
    }
    // The other lookups return nothing; only encode and specialTokens matter to these tests.
    std::string decode(const std::vector<int>&) const override { return {}; }
    std::optional<int> convertTokenToId(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> convertIdToToken(int) const override { return std::nullopt; }
    const murova::SpecialTokens& specialTokens() const override { return special_; }
    const std::set<int>& allLanguageTokens() const override { return languages_; }
    murova::WordTokens splitToWordTokens(const std::vector<int>&) const override { return {}; }

    // Every text passed to encode, in order; the test reads it after the calls.
    mutable std::vector<std::string> texts;

private:
    std::vector<int> ids_;
    murova::SpecialTokens special_;  // specialTokenBegin 50257
    std::set<int> languages_;
    mutable std::mutex mutex_;
};

// Each test uses one fake recognizer, which the factory hands out on load, and a service that
// filters segments with the phrase list from the resources folder.
class Transcribe : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        defaults = platform::core::Defaults::inMemory();
        factory = std::make_shared<FakeFactory>();
        recognizer = std::make_shared<FakeRecognizer>();
        factory->next = recognizer;
        auto filter = std::make_shared<kit::HallucinationFilter>(
            fs::path(ZEDUV_SOURCE_DIR) / "resources/Davov_Oziro.bundle/hallucination-phrases.json");
        service = TranscriptionService::create(nullptr, {factory, defaults.get(), filter});
    }
    // An ASSERT inside the callback only leaves the lambda, so done stays false and pumpUntil
    // fails if the load does not succeed.
    void load() {
        makeModelFolder("base");
        bool done = false;
        service->initialize("base", [&](const auto& r) {
            ASSERT_TRUE(r);
            done = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }
    // Every sample is 0.25, so padding zeros can be told apart from the recording; a failed call
    // returns an empty transcript.
    LocalTranscript transcribe(std::size_t samples, const std::string& language = "en") {
        auto result = service->transcribe(std::vector<float>(samples, 0.25f), language);
        EXPECT_TRUE(result) << (result ? "" : result.error().description());
        return result.valueOr({});
    }
    // Splits into windows of 32000 samples, each cut at its end.
    void smallWindows() {
        recognizer->window = 32000;
        recognizer->detector = std::make_shared<AllVoiced>();
    }

    std::unique_ptr<platform::core::Defaults> defaults;
    std::shared_ptr<FakeFactory> factory;
    std::shared_ptr<FakeRecognizer> recognizer;
    std::shared_ptr<TranscriptionService> service;
};

TEST_F(Transcribe, NothingLoadedFailsEvenForAnEmptyRecording) {
    // Even an empty recording fails when nothing is loaded, and the error is in the local domain.
    auto result = service->transcribe({}, "en");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), TranscriptionService::notInitializedError());
    EXPECT_EQ(result.error().domain, "local");
}

TEST_F(Transcribe, EmptyRecordingGivesEmptyTextAndCallsNothing) {
    load();
    Console console;
    // Empty audio returns empty text without calling the recognizer or logging anything.
    auto result = service->transcribe({}, "en");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "");
    EXPECT_TRUE(recognizer->wholeCalls.empty());
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(Transcribe, ShortRecordingsArePaddedToTwoSeconds) {
    load();
    struct Case {
        std::size_t samples;
        std::optional<std::string> line;
    };
    // Cases around the 32000-sample (2 s) threshold: below it, padding and a log line; at or above
    // it, neither.
    const Case cases[] = {
        {12000, "🔇 Padding short audio: 12000 → 32000 samples"},
        {31999, "🔇 Padding short audio: 31999 → 32000 samples"},
        {32000, std::nullopt},
        {40000, std::nullopt},
    };
    for (const auto& c : cases) {
        Console console;
        EXPECT_EQ(transcribe(c.samples).text, "hello");
        const auto& audio = recognizer->lastAudio;
        EXPECT_EQ(audio.size(), std::max<std::size_t>(c.samples, 32000));
        // The last real sample is unchanged; after it, zeros fill up to 32000.
        EXPECT_EQ(audio[c.samples - 1], 0.25f);
        if (c.samples < audio.size()) {
            EXPECT_EQ(audio[c.samples], 0.0f);
        }
        // e.g. 12000 samples: the audio is 32000 long, index 11999 is 0.25, and index 12000 and
        // the last sample are 0.0.
        EXPECT_EQ(audio.back(), c.samples < 32000 ? 0.0f : 0.25f);
        EXPECT_EQ(console.hasPrefix("🔇 Padding"), c.line.has_value());
        if (c.line) {
            EXPECT_TRUE(console.has(*c.line));
        }
    }
}

TEST_F(Transcribe, DecodingOptionsTable) {
    // Only the exact string "auto" switches to detection; "Auto" is passed through as a language
    // code.
    const auto auto_ = TranscriptionService::decodingOptions("auto");
    EXPECT_EQ(auto_.language, std::nullopt);
    EXPECT_TRUE(auto_.detectLanguage);
    for (const char* code : {"Auto", "en", "ru"}) {
        const auto options = TranscriptionService::decodingOptions(code);
        EXPECT_EQ(options.language, code);
        EXPECT_FALSE(options.detectLanguage);
    }
    const auto o = TranscriptionService::decodingOptions("de");
    EXPECT_FALSE(o.verbose);
    EXPECT_EQ(o.task, murova::DecodingTask::transcribe);
    EXPECT_EQ(o.temperature, 0.0f);
    EXPECT_EQ(o.temperatureIncrementOnFallback, 0.2f);
    EXPECT_EQ(o.temperatureFallbackCount, 5);
    EXPECT_EQ(o.sampleLength, 224);
    EXPECT_EQ(o.topK, 5);
    EXPECT_TRUE(o.usePrefillPrompt);
    EXPECT_TRUE(o.usePrefillCache);
    EXPECT_FALSE(o.skipSpecialTokens);
    EXPECT_FALSE(o.withoutTimestamps);
    EXPECT_FALSE(o.wordTimestamps);
    EXPECT_EQ(o.maxInitialTimestamp, std::nullopt);
    EXPECT_EQ(o.maxWindowSeek, std::nullopt);
    EXPECT_TRUE(o.clipTimestamps.empty());
    EXPECT_EQ(o.windowClipTime, 1.0f);
    EXPECT_EQ(o.promptTokens, std::nullopt);
    EXPECT_EQ(o.prefixTokens, std::nullopt);
    // Speech starts with a word, and without a tokenizer there is no symbol list to send.
    EXPECT_TRUE(o.suppressBlank);
    EXPECT_TRUE(o.supressTokens.empty());
    EXPECT_EQ(o.compressionRatioThreshold, 2.4f);
    EXPECT_EQ(o.logProbThreshold, -1.0f);
    EXPECT_EQ(o.firstTokenLogProbThreshold, -1.5f);
    EXPECT_EQ(o.noSpeechThreshold, 0.6f);
    EXPECT_EQ(o.concurrentWorkerCount, 16);
    EXPECT_EQ(o.chunkingStrategy, murova::ChunkingStrategy::vad);

    // And these are what the recognizer receives.
    load();
    transcribe(40000, "auto");
    // options[0] of the single-window call equals the table entry for "auto".
    EXPECT_EQ(recognizer->wholeCalls.back().options[0], TranscriptionService::decodingOptions("auto"));

    // With the recognizer's tokenizer the non-speech symbols are suppressed: here every
    // symbol is the one text token 7.
    recognizer->tokenizerValue = std::make_shared<ScriptedTokenizer>(std::vector<int>{50258, 7, 50257});
    transcribe(40000, "auto");
    EXPECT_EQ(recognizer->wholeCalls.back().options[0].supressTokens, std::vector<int>{7});
}

TEST_F(Transcribe, VocabularyBecomesAPromptWithoutSpecialTokens) {
    load();
    // A vocabulary stored under root/support, holding two words.
    zeduv::Vocabulary vocabulary(root / "support");
    ASSERT_TRUE(vocabulary.add("a").isSaved());
    ASSERT_TRUE(vocabulary.add("b").isSaved());
    service->setVocabulary(&vocabulary);

    // No tokenizer: no prompt, nothing logged.
    {
        Console console;
        transcribe(32000);
        // Without a tokenizer there is no prompt.
        EXPECT_EQ(recognizer->wholeCalls.back().options[0].promptTokens, std::nullopt);
        EXPECT_FALSE(console.hasPrefix("📖"));
    }

    auto tokenizer = std::make_shared<ScriptedTokenizer>(std::vector<int>{50258, 10, 50363, 20, 50257});
    recognizer->tokenizerValue = tokenizer;
    // A word added later reaches the prompt through the vocabulary's notification.
    ASSERT_TRUE(vocabulary.add("c").isSaved());
    // The vocabulary's notification arrives asynchronously, so transcription repeats until the
    // tokenizer has been asked to encode all three words, joined by ", " after a leading space.
    ASSERT_TRUE(pumpUntil([&] {
        transcribe(32000);
        return !tokenizer->texts.empty() && tokenizer->texts.back() == " a, b, c";
    }));
    Console console;
    transcribe(32000);
    // From 50258, 10, 50363, 20, 50257 only the non-special 10 and 20 remain.
    EXPECT_EQ(recognizer->wholeCalls.back().options[0].promptTokens, (std::vector<int>{10, 20}));
    EXPECT_TRUE(console.has("📖 Using vocabulary prompt: a, b, c"));

    // Only special tokens: an empty prompt, not none.
    recognizer->tokenizerValue = std::make_shared<ScriptedTokenizer>(std::vector<int>{50258, 50363});
    transcribe(32000);
    // An empty vector, not nullopt.
    EXPECT_EQ(recognizer->wholeCalls.back().options[0].promptTokens, std::vector<int>{});

    // The engine's own vocabulary argument is not used.
    zeduv::LocalTranscriptionEngine engine(service);
    service->setVocabulary(nullptr);
    // The engine's "zzz" would become a prompt if it were used; with the service's vocabulary
    // cleared, no prompt is sent.
    ASSERT_TRUE(engine.transcribe(std::vector<float>(32000, 0.1f), "en", {"zzz"}, platform::core::CancellationToken::none()));
    EXPECT_EQ(recognizer->wholeCalls.back().options[0].promptTokens, std::nullopt);
}

TEST_F(Transcribe, OneWindowGoesStraightToTheRecognizer) {
    load();
    smallWindows();
    transcribe(32000);                           // exactly one window
    EXPECT_EQ(recognizer->wholeCalls.size(), 1u);
    EXPECT_TRUE(recognizer->batchCalls.empty());
    // A single window never writes the learned concurrency keys.
    EXPECT_FALSE(defaults->hasStoredValue("whisperConcurrencyCap"));
    EXPECT_FALSE(defaults->hasStoredValue("whisperConcurrencyCleanStreak"));

    // Half a second past one window: no piece may be longer than a window, and the last
    // one holds more than the one-second padding, so that a window decodes it.
    transcribe(32000 + 8000);
    ASSERT_EQ(recognizer->batchCalls.size(), 1u);
    // 40000 samples: no piece exceeds 32000, and the last piece, 16001, is one sample over the
    // 16000-sample padding.
    EXPECT_EQ(recognizer->batchCalls[0].sizes, (std::vector<std::size_t>{23999, 16001}));
    EXPECT_EQ(recognizer->batchCalls[0].offsets, (std::vector<std::int64_t>{0, 23999}));
}

TEST_F(Transcribe, RepairRecoversFailedWindowsAndTheCapFalls) {
    load();
    smallWindows();
    // Four of the twelve windows (window i starts at i * 32000) fail, and only in the first pass.
    const std::set<std::int64_t> failing = {32000, 128000, 224000, 320000};
    recognizer->windowFails = [&](int pass, std::int64_t offset) { return pass == 0 && failing.count(offset) > 0; };
    Console console;
    auto transcript = transcribe(12 * 32000);
    EXPECT_TRUE(console.has("🔧 Repair: 4/12 window(s) failed the concurrent pass — re-decoding serially"));
    EXPECT_TRUE(console.has("✅ Repair recovered all windows"));
    EXPECT_FALSE(console.hasPrefix("🧠"));
    EXPECT_EQ(transcript.windowCount, 12);
    EXPECT_FALSE(transcript.incomplete());
    std::string expected;
    // The fake recognizer answers each window with "w" and its offset, so the text shows that
    // every window, repaired or not, is present and in order.
    for (int i = 0; i < 12; ++i) expected += (i ? " w" : "w") + std::to_string(i * 32000);
    EXPECT_EQ(transcript.text, expected);

    ASSERT_EQ(recognizer->batchCalls.size(), 2u);
    const auto& first = recognizer->batchCalls[0];
    EXPECT_EQ(first.offsets.size(), 12u);
    EXPECT_EQ(first.options[0].concurrentWorkerCount, 16);
    const auto& repair = recognizer->batchCalls[1];
    EXPECT_EQ(repair.offsets, (std::vector<std::int64_t>{32000, 128000, 224000, 320000}));
    // Repair decodes one window at a time.
    EXPECT_EQ(repair.options[0].concurrentWorkerCount, 1);
    EXPECT_TRUE(repair.options[0].clipTimestamps.empty());
    // The windows are chunks already: the recognizer must not cut them again.
    for (const auto* call : {&first, &repair})
        for (const auto& options : call->options) EXPECT_EQ(options.chunkingStrategy, murova::ChunkingStrategy::none);

    // 12 windows: min(11, 12 * 6 / 10 = 7) = 7; a pass with failures resets the clean streak to 0.
    EXPECT_EQ(defaults->integer("whisperConcurrencyCap"), 7);
    EXPECT_EQ(defaults->integer("whisperConcurrencyCleanStreak"), 0);

    // The next first pass uses the learned cap.
    console.clear();
    recognizer->windowFails = [](int, std::int64_t) { return false; };
    // Three windows without failure: the first pass uses cap 7 and the clean streak rises to 1.
    transcribe(3 * 32000);
    EXPECT_TRUE(console.has("🧠 First pass capped at 7 concurrent windows (device-learned)"));
    EXPECT_EQ(recognizer->batchCalls.back().options[0].concurrentWorkerCount, 7);
    EXPECT_EQ(defaults->integer("whisperConcurrencyCleanStreak"), 1);
}

TEST_F(Transcribe, WindowsThatFailEveryPassAreMissingAndTheDictationIsMarkedIncomplete) {
    load();
    smallWindows();
    // Offset 64000 fails every pass; offset 0 fails only the first.
    recognizer->windowFails = [](int pass, std::int64_t offset) { return offset == 64000 || (pass == 0 && offset == 0); };
    zeduv::LocalTranscriptionEngine engine(service);
    std::optional<LocalTranscript> reported;
    engine.setOnIncompleteTranscript([&](const LocalTranscript& t) { reported = t; });
    Console console;
    auto text = engine.transcribe(std::vector<float>(4 * 32000, 0.1f), "", {}, platform::core::CancellationToken::none());
    ASSERT_TRUE(text);
    // w64000 is missing; the other three windows appear in order.
    EXPECT_EQ(*text, "w0 w32000 w96000");
    EXPECT_TRUE(console.has("⚠️ Repair exhausted: 1 window(s) still failing after 2 serial attempts — they will be dropped"));
    EXPECT_TRUE(console.has(
        "⚠️ Transcript incomplete: 1 of 4 window(s) could not be decoded and are missing from the text"));
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->lostWindows, 1);
    EXPECT_EQ(reported->windowCount, 4);

    ASSERT_EQ(recognizer->batchCalls.size(), 3u);  // first pass and two serial passes
    // The first serial pass retries both failed windows, the second only the one still failing,
    // which is then dropped.
    EXPECT_EQ(recognizer->batchCalls[1].offsets, (std::vector<std::int64_t>{0, 64000}));
    EXPECT_EQ(recognizer->batchCalls[2].offsets, (std::vector<std::int64_t>{64000}));
    // The empty language reached the recognizer as detection.
    EXPECT_TRUE(recognizer->batchCalls[0].options[0].detectLanguage);
    // Two first-pass failures out of four windows: cap 2.
    EXPECT_EQ(defaults->integer("whisperConcurrencyCap"), 2);
}

// Lost windows and no text from the rest is a failure the caller keeps the recording for,
// not a recording without speech.
TEST_F(Transcribe, LostWindowsWithoutAnyTextAreAFailureNotSilence) {
    load();
    smallWindows();
    // Every window fails every pass.
    recognizer->windowFails = [](int, std::int64_t) { return true; };
    auto all = service->transcribe(std::vector<float>(4 * 32000, 0.1f), "en");
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().description(),
              "local 2: 4 of 4 window(s) could not be decoded and the others gave no text");
}

TEST_F(Transcribe, SegmentsAreLoggedFilteredAndJoined) {
    load();
    // The fake returns two results: the first has timestamp tokens and an end-of-text segment, the
    // second has padding spaces and a no-speech value of 0.1.
    recognizer->whole = [](const std::vector<float>&) {
        auto first = resultWith({"<|0.00|> Hello there<|1.00|>", "<|endoftext|>"}, -0.25f);
        auto second = resultWith({"  world  "}, -0.5f, 0.1f);
        return murova::TranscriptionOutcome(std::vector<std::shared_ptr<murova::TranscriptionResult>>{first, second});
    };
    Console console;
    // Special tokens are stripped, each segment is trimmed, and the texts are joined with single
    // spaces.
    EXPECT_EQ(transcribe(32000).text, "Hello there world");
    EXPECT_TRUE(console.has("📊 Result[0]: segments=2, avgLogprob=-0.250"));
    EXPECT_TRUE(console.has("   Segment[0]: noSpeech=0.00, logprob=-0.250, text=\"Hello there\""));
    EXPECT_TRUE(console.has("📊 Result[1]: segments=1, avgLogprob=-0.500"));
    EXPECT_TRUE(console.has("   Segment[0]: noSpeech=0.10, logprob=-0.500, text=\"world\""));

    // A transcript made only of a phrase Whisper invents on silence is no speech.
    const std::string phrase = *kit::HallucinationFilter::builtInPhrases().begin();
    // The first built-in phrase alone, after a leading space, is filtered down to empty text.
    recognizer->whole = [phrase](const std::vector<float>&) {
        return murova::TranscriptionOutcome(std::vector<std::shared_ptr<murova::TranscriptionResult>>{resultWith({" " + phrase})});
    };
    EXPECT_EQ(transcribe(32000).text, "");

    recognizer->whole = [](const std::vector<float>&) {
        return murova::TranscriptionOutcome(std::vector<std::shared_ptr<murova::TranscriptionResult>>{});
    };
    console.clear();
    EXPECT_EQ(transcribe(32000).text, "");
    // An empty result list gives empty text and a warning, not an error.
    EXPECT_TRUE(console.has("⚠️ Murova returned empty results array"));
}

TEST_F(Transcribe, RecognizerErrorsAndCancellationReachTheCaller) {
    load();
    recognizer->whole = [](const std::vector<float>&) {
        return murova::TranscriptionOutcome(
            platform::core::unexpected(murova::ModelStageError(murova::WhisperError::decodingFailed("no logits"))));
    };
    auto failed = service->transcribe(std::vector<float>(32000), "en");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain, "local");
    // The recognizer's message is passed on unchanged.
    EXPECT_EQ(failed.error().message, "no logits");

    recognizer->whole = [](const std::vector<float>&) {
        return murova::TranscriptionOutcome(platform::core::unexpected(murova::ModelStageError(murova::cancellationError())));
    };
    auto cancelled = service->transcribe(std::vector<float>(32000), "en");
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isCancelled());

    // A cancelled multi-window call records nothing about the device.
    smallWindows();
    platform::core::CancellationToken cancel;
    // The first window check cancels the token and fails the window, so the transcription ends
    // cancelled in the middle of a pass.
    recognizer->windowFails = [&](int, std::int64_t) {
        cancel.cancel();
        return true;
    };
    auto stopped = service->transcribe(std::vector<float>(3 * 32000), "en", cancel);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(stopped.error().isCancelled());
    // A cancelled call stores no cap.
    EXPECT_FALSE(defaults->hasStoredValue("whisperConcurrencyCap"));
}

}  // namespace
