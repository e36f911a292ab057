/*
 * Checks the result records of a transcription: segments, word timings, timings, the shared
 * transcription result, the fallback decision, small helpers and the error type. Most tests encode
 * a value to JSON and decode it again, compare, and then break one key to see which error kind and
 * coding path come back. CapturedLog points the shared logger at a vector for as long as it lives
 * and sets it back to level none afterwards. Tests that check log output hold one while they call
 * the logging methods. One test writes to a single shared result from four threads to show that
 * its fields are replaced whole.
 */
#include "Murova/DecodingResult.h"
#include "Murova/TranscriptionProgress.h"
#include "Murova/TranscriptionResult.h"
#include "Murova/TranscriptionSegment.h"
#include "Murova/TranscriptionTimings.h"
#include "Murova/WhisperError.h"
#include "Murova/WordTiming.h"
#include "OstrelCore/Logging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace murova;
using ostrelcore::Logging;
using ostrelcore::LogLevel;

namespace {

// Token ids and probability are fixed, so the words built here differ only in text and times.
WordTiming word(std::string text, float start, float end) {
    return WordTiming{std::move(text), {1, 2}, start, end, 0.75f};
}

// Every required field is set and words is left empty; the tests copy this segment and change one
// field at a time.
TranscriptionSegment segment() {
    TranscriptionSegment s;
    s.id = 3;
    s.seek = 48000;
    s.start = 1.5f;
    s.end = 2.25f;
    s.text = " Hello world";
    s.tokens = {50364, 2425, 1002, 50400};
    s.tokenLogProbs = {{{50364, -0.1f}}, {{2425, -0.25f}}, {{1002, -1.5f}}, {{50400, -0.02f}}};
    s.temperature = 0.2f;
    s.avgLogprob = -0.3f;
    s.compressionRatio = 1.1f;
    s.noSpeechProb = 0.01f;
    return s;
}

// Captures the shared logger's lines at a level for the length of a test.
class CapturedLog {
public:
    // The callback holds `this`, so the object must stay in place while it is installed; the
    // destructor removes it.
    explicit CapturedLog(LogLevel level) {
        Logging::shared().setLogLevel(level);
        Logging::shared().setLoggingCallback([this](const std::string& line) { lines.push_back(line); });
    }
    // Level none leaves the logger silent for the tests that follow.
    ~CapturedLog() {
        Logging::shared().setLoggingCallback(std::nullopt);
        Logging::shared().setLogLevel(LogLevel::none);
    }
    std::vector<std::string> lines;
};

// Words left unset are omitted from the JSON, while an empty list is written as [] and compares
// unequal to unset. Each token log-prob map encodes with the token id as a string key.
TEST(TranscriptionSegment, RoundTripWithAndWithoutWords) {
    TranscriptionSegment plain = segment();
    Json json = plain;
    EXPECT_FALSE(json.contains("words"));
    EXPECT_EQ(encodeJsonText(json["tokenLogProbs"][0]), R"({"50364":-0.1})");
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "seek", "start", "end", "text", "tokens", "tokenLogProbs",
                                              "temperature", "avgLogprob", "compressionRatio", "noSpeechProb"}));
    auto back = decodeJsonText<TranscriptionSegment>(encodeJsonText(json));
    ASSERT_TRUE(back.hasValue()) << back.error().description();
    EXPECT_EQ(back.value(), plain);
    EXPECT_FALSE(back->words);

    TranscriptionSegment empty = plain;
    empty.words = std::vector<WordTiming>{};
    EXPECT_EQ(encodeJsonText(Json(empty)["words"]), "[]");
    EXPECT_NE(empty, plain);

    TranscriptionSegment withWords = plain;
    withWords.words = std::vector<WordTiming>{word(" Hello", 1.5f, 1.9f), word(" world", 1.9f, 2.25f)};
    auto again = decodeJsonText<TranscriptionSegment>(encodeJsonText(withWords));
    ASSERT_TRUE(again.hasValue());
    EXPECT_EQ(again.value(), withWords);

    // A null words value reads back as unset, the same as a missing key.
    Json nullWords = json;
    nullWords["words"] = nullptr;
    EXPECT_FALSE(decodeJson<TranscriptionSegment>(nullWords)->words);
}

// Unknown keys such as somethingNew are skipped, but a missing required key still fails.
TEST(TranscriptionSegment, DecodingRejectsMissingKeysAndIgnoresUnknownOnes) {
    Json json = segment();
    json["somethingNew"] = 1;
    EXPECT_TRUE(decodeJson<TranscriptionSegment>(json).hasValue());

    Json missing = json;
    missing.erase("noSpeechProb");
    auto e = decodeJson<TranscriptionSegment>(missing);
    ASSERT_FALSE(e.hasValue());
    EXPECT_EQ(e.error().kind, CodingError::Kind::keyNotFound);

    Json badKey = json;
    // A non-numeric map key such as "x" cannot become a token id, so decoding reports
    // typeMismatch.
    badKey["tokenLogProbs"][1] = Json::parse(R"({"x":1})");
    EXPECT_EQ(decodeJson<TranscriptionSegment>(badKey).error().kind, CodingError::Kind::typeMismatch);

    Json badWord = segment();
    // The word lacks probability; the coding path names the list, the index and the field.
    badWord["words"] = Json::parse(R"([{"word":"a","tokens":[],"start":0,"end":1}])");
    auto w = decodeJson<TranscriptionSegment>(badWord);
    ASSERT_FALSE(w.hasValue());
    EXPECT_EQ(w.error().codingPath, "words.Index 0.probability");
}

// Equality and hashing compare values: 0.0 equals −0.0, and precomposed and decomposed accents
// match. NaN equals nothing, not even another NaN.
TEST(TranscriptionSegment, EqualityAndHashFollowValuesNotBits) {
    std::hash<TranscriptionSegment> hash;
    TranscriptionSegment a = segment();
    TranscriptionSegment b = segment();
    a.start = 0.0f;
    b.start = -0.0f;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));

    // Precomposed and decomposed forms of the same text are equal and hash alike.
    a.text = "caf\u00e9";
    b.text = "cafe\u0301";
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));

    b.noSpeechProb = std::nanf("");
    EXPECT_NE(a, b);
    a.noSpeechProb = std::nanf("");
    EXPECT_NE(a, b);  // NaN equals nothing

    TranscriptionSegment c = segment();
    c.end = 1.0f;
    // Duration is end minus start and may be negative: 1.0 − 1.5 = −0.5.
    EXPECT_FLOAT_EQ(c.duration(), -0.5f);
    EXPECT_FLOAT_EQ(word("x", 1.0f, 1.25f).duration(), 0.25f);
}

// Defaults give 34 keys, starting with pipelineStart set to the largest double and
// inputAudioSeconds at 0.001. The derived rates use fullPipeline 2 s and 8 s of audio: 50 loops /
// 2 = 25 tokens/s, 2 / 8 = 0.25 real-time factor, 8 / 2 = 4 speed factor.
TEST(TranscriptionTimings, DefaultsDerivedValuesAndRoundTrip) {
    TranscriptionTimings t;
    Json json = t;
    ASSERT_EQ(json.size(), 34u);
    EXPECT_EQ(json.begin().key(), "pipelineStart");
    EXPECT_EQ(json["pipelineStart"].get<double>(), 1.7976931348623157e308);
    EXPECT_EQ(json["inputAudioSeconds"].get<double>(), 0.001);
    EXPECT_EQ(json["fullPipeline"].get<double>(), 0.0);

    t.fullPipeline = 2.0;
    t.inputAudioSeconds = 8.0;
    t.totalDecodingLoops = 50;
    EXPECT_DOUBLE_EQ(t.tokensPerSecond(), 25.0);
    EXPECT_DOUBLE_EQ(t.realTimeFactor(), 0.25);
    EXPECT_DOUBLE_EQ(t.speedFactor(), 4.0);

    auto back = decodeJsonText<TranscriptionTimings>(encodeJsonText(t));
    ASSERT_TRUE(back.hasValue());
    EXPECT_EQ(back.value(), t);

    Json missing = Json(t);
    missing.erase("decodingKvCaching");
    EXPECT_EQ(decodeJson<TranscriptionTimings>(missing).error().kind, CodingError::Kind::keyNotFound);
}

// The shared result always writes seekTime, as null when unset, and needs the key to decode. Its
// struct form omits an unset seekTime.
TEST(TranscriptionResult, JsonFormsOfSharedAndValueResults) {
    TranscriptionResult result(" Hello world", {segment()}, "en", TranscriptionTimings());
    Json json = result;
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"text", "segments", "language", "timings", "seekTime"}));
    EXPECT_TRUE(json["seekTime"].is_null());

    auto back = transcriptionResultFromJson(json);
    ASSERT_TRUE(back.hasValue());
    EXPECT_EQ(back.value()->toStruct(), result.toStruct());

    Json noSeek = json;
    noSeek.erase("seekTime");
    EXPECT_EQ(transcriptionResultFromJson(noSeek).error().kind, CodingError::Kind::keyNotFound);

    TranscriptionResultStruct value = result.toStruct();
    Json valueJson = value;
    EXPECT_FALSE(valueJson.contains("seekTime"));
    auto valueBack = decodeJson<TranscriptionResultStruct>(valueJson);
    ASSERT_TRUE(valueBack.hasValue());
    EXPECT_EQ(valueBack.value(), value);

    // Once set, seekTime appears in both the shared and the struct encoding.
    result.setSeekTime(12.5f);
    EXPECT_EQ(toJson(result)["seekTime"].get<double>(), 12.5);
    EXPECT_EQ(Json(result.toStruct())["seekTime"].get<double>(), 12.5);

    Json badSegment = json;
    badSegment["segments"][0].erase("text");
    auto e = transcriptionResultFromJson(badSegment);
    ASSERT_FALSE(e.hasValue());
    EXPECT_EQ(e.error().codingPath, "segments.Index 0.text");
}

// Infinity and NaN are written as null, so the text parses as JSON, but reading it back fails with
// valueNotFound instead of yielding a value.
TEST(TranscriptionResult, NonFiniteFloatsGiveValidJsonThatDoesNotReadBackSilently) {
    TranscriptionSegment s = segment();
    s.compressionRatio = std::numeric_limits<float>::infinity();
    s.avgLogprob = std::nanf("");
    TranscriptionResult result("x", {s}, "en", TranscriptionTimings());
    std::string text = encodeJsonText(toJson(result));
    auto parsed = platform::core::JsonText::parseOrdered(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_TRUE((*parsed)["segments"][0]["compressionRatio"].is_null());
    auto back = transcriptionResultFromJson(*parsed);
    ASSERT_FALSE(back.hasValue());
    EXPECT_EQ(back.error().kind, CodingError::Kind::valueNotFound);
}

// Each thread writes a 100-character string of its own letter. Any read must be one letter
// throughout, so text is never seen half-replaced.
TEST(TranscriptionResult, FieldsStayWholeUnderConcurrentUseAndAllWordsSkipsMissingLists) {
    auto result = std::make_shared<TranscriptionResult>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([result, t] {
            for (int i = 0; i < 500; ++i) {
                result->setText(std::string(100, static_cast<char>('a' + t)));
                std::string seen = result->text();
                EXPECT_EQ(seen.find_first_not_of(seen.empty() ? 'a' : seen[0]), std::string::npos);
                result->modifyTimings([](TranscriptionTimings& timings) { timings.totalDecodingWindows += 1; });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_GT(result->timings().totalDecodingWindows, 0);

    // allWords joins the word lists in segment order and skips the segment with no list: 2 + 0 + 1
    // = 3.
    TranscriptionSegment withWords = segment();
    withWords.words = std::vector<WordTiming>{word(" a", 0, 1), word(" b", 1, 2)};
    TranscriptionSegment more = segment();
    more.words = std::vector<WordTiming>{word(" c", 2, 3)};
    result->setSegments({withWords, segment(), more});
    auto words = result->allWords();
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[2].word, " c");
}

// An empty result logs nothing. Each segment logs its list index, not its id of 3, with times to
// two decimals, followed by the text, whose leading space shows after the separator.
TEST(TranscriptionResult, LogSegmentsAndTimings) {
    CapturedLog log(LogLevel::debug);
    TranscriptionResult empty;
    empty.logSegments();
    EXPECT_TRUE(log.lines.empty());

    TranscriptionResult result(" Hello world", {segment()}, "en", TranscriptionTimings());
    result.logSegments();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "[Segment 0] [1.50 --> 2.25]  Hello world");

    TranscriptionTimings t;
    t.pipelineStart = 100.0;
    t.firstTokenTime = 100.5;
    t.inputAudioSeconds = 10.0;
    t.fullPipeline = 2.0;
    t.decodingLoop = 1.0;
    t.audioLoading = 0.5;
    t.totalDecodingLoops = 40;
    t.decodingPredictions = 0.4;
    t.totalAudioProcessingRuns = 1;
    t.totalDecodingFallbacks = 2;
    t.modelLoading = 1.234;
    result.setTimings(t);
    log.lines.clear();
    // The whole report is one log call of 31 newline-separated rows, split here to check single
    // rows.
    result.logTimings();
    ASSERT_EQ(log.lines.size(), 1u);
    std::vector<std::string> lines;
    std::string block = log.lines[0];
    for (std::size_t start = 0;;) {
        auto end = block.find('\n', start);
        lines.push_back(block.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "---- Transcription Timings ----");
    // Audio load 0.5 s over 1 run is 25% of fullPipeline 2 s; decoding 0.4 s over 40 loops is 10
    // ms/run and 20%.
    EXPECT_EQ(lines[1], "Audio Load:            500.00 ms /      1 runs (  500.00 ms/run) 25.00%");
    EXPECT_EQ(lines[7], "Decoding:              400.00 ms /     40 runs (   10.00 ms/run) 20.00%");
    EXPECT_EQ(lines[16], "-------------------------------");
    EXPECT_EQ(lines[17], "Model Load Time:               1.23 seconds");
    EXPECT_EQ(lines[24], "- Audio Windows:               1.00");
    // Time to first token is 100.5 − 100 = 0.5 s. Total tokens is 4, the segment's four tokens.
    // The report uses 40 loops / 2 s = 20 tok/s, 2 / 10 = 0.2 real-time factor and 10 / 2 = 5
    // speed factor.
    EXPECT_EQ(lines[25], "Time to first token:           0.50 seconds");
    EXPECT_EQ(lines[26], "Total Tokens:                  4");
    EXPECT_EQ(lines[27], "Tokens per Second:             20.00 tok/s");
    EXPECT_EQ(lines[28], "Real Time Factor:              0.200");
    EXPECT_EQ(lines[29], "Speed Factor:                  5.000");
    EXPECT_EQ(lines[30], "Fallbacks:                     2.0");

    // A zero pipeline prints infinite or undefined quotients and does not fail.
    result.setTimings(TranscriptionTimings());
    log.lines.clear();
    EXPECT_NO_THROW(result.logTimings());
    ASSERT_EQ(log.lines.size(), 1u);
    // Default timings give zero loops over a zero pipeline, so tokens per second prints as 0/0 =
    // nan.
    EXPECT_NE(log.lines[0].find("Tokens per Second:             nan tok/s"), std::string::npos);
}

// A too-unlikely first token always falls back, even with every threshold unset. After that come
// no-speech above its threshold (silence, no fallback), a compression ratio above its threshold,
// and a log-prob below its threshold. Values equal to a threshold, NaN and unset thresholds
// trigger nothing.
TEST(DecodingFallback, DecisionOrder) {
    DecodingOptions defaults;
    DecodingOptions none;
    none.noSpeechThreshold.reset();
    none.compressionRatioThreshold.reset();
    none.logProbThreshold.reset();
    const float nan = std::nanf("");
    struct Case {
        const DecodingOptions* options;
        bool firstTokenTooLow;
        float noSpeech, ratio, logProb;
        std::optional<DecodingFallback> expected;
    };
    const std::vector<Case> cases = {
        {&defaults, true, 0.0f, 0.0f, 0.0f, DecodingFallback(true, "firstTokenLogProbThreshold")},
        {&none, true, 0.9f, 9.0f, -9.0f, DecodingFallback(true, "firstTokenLogProbThreshold")},
        {&defaults, false, 0.7f, 3.0f, -2.0f, DecodingFallback(false, "silence")},
        {&defaults, false, 0.1f, 3.0f, -2.0f, DecodingFallback(true, "compressionRatioThreshold")},
        {&defaults, false, 0.1f, 1.0f, -2.0f, DecodingFallback(true, "logProbThreshold")},
        {&defaults, false, 0.6f, 2.4f, -1.0f, std::nullopt},
        {&defaults, false, nan, nan, nan, std::nullopt},
        {&none, false, 0.9f, 9.0f, -9.0f, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(DecodingFallback::decide(*c.options, c.firstTokenTooLow, c.noSpeech, c.ratio, c.logProb), c.expected)
            << "case " << i;
    }
}

TEST(ResultRecords, SmallValuesAndHelpers) {
    DecodingResult empty = DecodingResult::emptyResults();
    EXPECT_TRUE(empty.text.empty());
    EXPECT_FALSE(empty.cache);
    EXPECT_FALSE(empty.fallback);
    EXPECT_EQ(empty.avgLogProb, 0.0f);

    TranscriptionProgress progress;
    EXPECT_EQ(progress.windowId, 0);
    EXPECT_FALSE(progress.avgLogprob);
    EXPECT_EQ(description(TranscriptionState::convertingAudio), "Converting Audio");

    // Rounding goes half away from zero: 0.25 becomes 0.3 and −0.25 becomes −0.3.
    EXPECT_FLOAT_EQ(rounded(1.234f, 2), 1.23f);
    EXPECT_FLOAT_EQ(rounded(0.25f, 1), 0.3f);
    EXPECT_FLOAT_EQ(rounded(-0.25f, 1), -0.3f);

    using Outcome = platform::core::Expected<std::vector<std::shared_ptr<TranscriptionResult>>, WhisperError>;
    std::vector<Outcome> outcomes;
    outcomes.emplace_back(std::vector<std::shared_ptr<TranscriptionResult>>{std::make_shared<TranscriptionResult>()});
    outcomes.emplace_back(platform::core::unexpected(WhisperError::transcriptionFailed("Audio samples are nil")));
    // Each outcome keeps its position: a success becomes its array, and a failure becomes an empty
    // optional.
    auto arrays = toOptionalArrays(outcomes);
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(arrays[0]->size(), 1u);
    EXPECT_FALSE(arrays[1]);
}

TEST(WhisperError, EqualityDescriptionAndLogging) {
    // Errors compare by kind and message; decodingFailed without an argument carries "Decoding
    // failed".
    EXPECT_EQ(WhisperError::decodingFailed("Decoding failed"), WhisperError::decodingFailed());
    EXPECT_NE(WhisperError::decodingFailed("Decoding failed"), WhisperError::transcriptionFailed("Decoding failed"));
    EXPECT_EQ(WhisperError::decodingFailed().description(), "decodingFailed(\"Decoding failed\")");

    CapturedLog log(LogLevel::error);
    auto error = WhisperError::modelsUnavailable("Model folder is not set.");
    // Each errorDescription call logs the message at error level, while message() does not, so the
    // log stays at two lines.
    EXPECT_EQ(error.errorDescription(), "Model folder is not set.");
    EXPECT_EQ(error.errorDescription(), "Model folder is not set.");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Model folder is not set.", "Model folder is not set."}));
    EXPECT_EQ(error.message(), "Model folder is not set.");
    EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
