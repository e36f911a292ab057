/*
 * Checks the decoding options value on its own: its defaults, how an arguments struct resolves
 * into options, the text forms of its enums, how clip timestamps become sample ranges, and its
 * JSON coding. Each test builds fresh options, so no state passes between tests. The JSON tests
 * encode the options and then decode them again. They show that decoding needs every required key,
 * leaves optional ones empty when their key is absent, and rejects values that do not fit the
 * field's type.
 */
#include "Murova/DecodingOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace murova;

namespace {

TEST(DecodingOptions, DefaultsAndResolvedArguments) {
    DecodingOptions d;
    EXPECT_FALSE(d.verbose);
    EXPECT_EQ(d.task, DecodingTask::transcribe);
    EXPECT_FALSE(d.language);
    EXPECT_EQ(d.temperatureIncrementOnFallback, 0.2f);
    EXPECT_EQ(d.temperatureFallbackCount, 5);
    EXPECT_EQ(d.sampleLength, 224);
    EXPECT_EQ(d.topK, 5);
    EXPECT_TRUE(d.usePrefillPrompt);
    EXPECT_FALSE(d.detectLanguage);
    EXPECT_EQ(d.windowClipTime, 1.0f);
    EXPECT_EQ(d.compressionRatioThreshold, 2.4f);
    EXPECT_EQ(d.logProbThreshold, -1.0f);
    EXPECT_EQ(d.firstTokenLogProbThreshold, -1.5f);
    EXPECT_EQ(d.noSpeechThreshold, 0.6f);
    EXPECT_EQ(d.concurrentWorkerCount, 16);
    EXPECT_TRUE(d.supressTokens.empty());
    EXPECT_EQ(DecodingOptions(DecodingOptionsArguments{}), d);

    // When usePrefillPrompt is turned off and detectLanguage is not given, detectLanguage resolves
    // to true, whereas the plain default leaves it false; giving detectLanguage explicitly
    // overrides this.
    EXPECT_TRUE(DecodingOptions({.usePrefillPrompt = false}).detectLanguage);
    EXPECT_FALSE(DecodingOptions({.usePrefillPrompt = false, .detectLanguage = false}).detectLanguage);
    // A worker count of zero is kept as given rather than replaced by the default of 16.
    EXPECT_EQ(DecodingOptions({.concurrentWorkerCount = 0}).concurrentWorkerCount, 0);
    EXPECT_EQ(DecodingOptions({.supressTokens = std::vector<int>{7}}).supressTokens, std::vector<int>{7});
}

TEST(DecodingOptions, EnumTexts) {
    EXPECT_EQ(description(DecodingTask::translate), "translate");
    EXPECT_EQ(chunkingStrategyFromRawValue("vad"), ChunkingStrategy::vad);
    EXPECT_EQ(chunkingStrategyFromRawValue("none"), ChunkingStrategy::none);
    // Raw values match case-sensitively, so "VAD" yields no strategy.
    EXPECT_FALSE(chunkingStrategyFromRawValue("VAD"));
}

// Times are read in start/end pairs of seconds and converted at 16000 samples per second. A
// trailing unpaired start runs to the sample count passed in, so {1, 2, 5} gives 16000–32000 and
// 80000–100000. An empty list gives one clip over the whole audio.
TEST(DecodingOptions, PrepareSeekClips) {
    struct Case {
        std::vector<float> times;
        std::vector<SeekClip> clips;
    };
    const std::vector<Case> cases = {
        {{}, {{0, 100000}}},
        {{1.5f}, {{24000, 100000}}},
        {{1.0f, 2.0f}, {{16000, 32000}}},
        {{1.0f, 2.0f, 5.0f}, {{16000, 32000}, {80000, 100000}}},
        // Passed on unchanged: a start behind its end, a negative time, a time past the audio.
        {{3.0f, 1.0f, -1.0f, 10.0f}, {{48000, 16000}, {-16000, 160000}}},
        // Nearest sample, halves away from zero: 0.00003125 s × 16000 = 0.5.
        {{0.00003125f, -0.00003125f}, {{1, -1}}},
    };
    for (const Case& c : cases) {
        DecodingOptions options;
        options.clipTimestamps = c.times;
        // 100000 is the total sample count that closes a clip with no end time.
        auto clips = options.prepareSeekClips(100000);
        ASSERT_TRUE(clips.hasValue());
        EXPECT_EQ(clips.value(), c.clips) << c.times.size();
    }
}

// NaN, infinity and a huge finite time each make the whole preparation fail with
// transcriptionFailed instead of yielding clips.
TEST(DecodingOptions, NonFiniteOrHugeClipTimesAreRejected) {
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), 1e30f}) {
        DecodingOptions options;
        options.clipTimestamps = {0.0f, bad};
        auto clips = options.prepareSeekClips(100);
        ASSERT_FALSE(clips.hasValue()) << bad;
        EXPECT_EQ(clips.error().kind(), WhisperError::Kind::transcriptionFailed);
    }
}

// Only set fields are written, so optionals that default to empty, such as language or
// promptTokens, are missing from the 22 default keys.
TEST(DecodingOptions, DefaultEncodingHas22KeysInFieldOrder) {
    Json json = DecodingOptions();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> expected = {
        "verbose", "task", "temperature", "temperatureIncrementOnFallback", "temperatureFallbackCount",
        "sampleLength", "topK", "usePrefillPrompt", "usePrefillCache", "detectLanguage", "skipSpecialTokens",
        "withoutTimestamps", "wordTimestamps", "clipTimestamps", "windowClipTime", "suppressBlank",
        "supressTokens", "compressionRatioThreshold", "logProbThreshold", "firstTokenLogProbThreshold",
        "noSpeechThreshold", "concurrentWorkerCount"};
    EXPECT_EQ(keys, expected);
    // The task is written as an object whose single key names the case, holding an empty object.
    EXPECT_EQ(encodeJsonText(json["task"]), R"({"transcribe":{}})");
    // 32-bit floats are written in their own shortest form.
    EXPECT_EQ(encodeJsonText(json["temperatureIncrementOnFallback"]), "0.2");
    EXPECT_EQ(encodeJsonText(json["compressionRatioThreshold"]), "2.4");
}

TEST(DecodingOptions, RoundTripWithEveryField) {
    DecodingOptions o({.verbose = true,
                       .task = DecodingTask::translate,
                       .language = "de",
                       .temperature = 0.4f,
                       .maxInitialTimestamp = 1.0f,
                       .maxWindowSeek = 32000,
                       .clipTimestamps = {0.5f, 2.25f},
                       .promptTokens = std::vector<int>{50361, 123},
                       .prefixTokens = std::vector<int>{},
                       .supressTokens = std::vector<int>{1, 2},
                       .compressionRatioThreshold = std::nullopt,
                       .chunkingStrategy = ChunkingStrategy::vad});
    Json json = o;
    // The 22 default keys, plus six optionals set here (language, maxInitialTimestamp,
    // maxWindowSeek, promptTokens, prefixTokens, chunkingStrategy), minus
    // compressionRatioThreshold, which is empty and so omitted, make 27. An empty prefixTokens
    // vector still counts, because it is set.
    EXPECT_EQ(json.size(), 27u);
    EXPECT_EQ(json["chunkingStrategy"], "vad");
    EXPECT_EQ(encodeJsonText(json["task"]), R"({"translate":{}})");
    auto back = decodeJsonText<DecodingOptions>(encodeJsonText(json));
    ASSERT_TRUE(back.hasValue()) << back.error().description();
    EXPECT_EQ(back.value(), o);
}

// A missing required key fails with its coding path. A missing optional threshold decodes as
// empty, not as its default of 0.6 or 2.4.
TEST(DecodingOptions, DecodingIsStrictAndAppliesNoDefaults) {
    Json base = DecodingOptions();

    Json noSupress = base;
    noSupress.erase("supressTokens");
    auto missing = decodeJson<DecodingOptions>(noSupress);
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().kind, CodingError::Kind::keyNotFound);
    EXPECT_EQ(missing.error().codingPath, "supressTokens");

    Json noThresholds = base;
    noThresholds.erase("noSpeechThreshold");
    noThresholds.erase("compressionRatioThreshold");
    auto decoded = decodeJson<DecodingOptions>(noThresholds);
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_FALSE(decoded->noSpeechThreshold);
    EXPECT_FALSE(decoded->compressionRatioThreshold);

    struct Bad {
        const char* key;
        Json value;
        CodingError::Kind kind;
    };
    // A fractional or out-of-range number for an integer or float field is dataCorrupted, a wrong
    // JSON type is typeMismatch, and null for a required field is valueNotFound.
    const std::vector<Bad> bad = {
        {"task", Json::parse(R"({"transcribe":{},"translate":{}})"), CodingError::Kind::typeMismatch},
        {"task", Json::parse(R"({"other":{}})"), CodingError::Kind::typeMismatch},
        {"chunkingStrategy", "auto", CodingError::Kind::dataCorrupted},
        {"topK", 2.5, CodingError::Kind::dataCorrupted},
        {"topK", 1e12, CodingError::Kind::dataCorrupted},
        {"temperature", 1e39, CodingError::Kind::dataCorrupted},
        {"temperature", "hot", CodingError::Kind::typeMismatch},
        {"verbose", nullptr, CodingError::Kind::valueNotFound},
        {"supressTokens", Json::parse("[1, 2.5]"), CodingError::Kind::dataCorrupted},
    };
    for (const Bad& b : bad) {
        Json json = base;
        json[b.key] = b.value;
        auto result = decodeJson<DecodingOptions>(json);
        ASSERT_FALSE(result.hasValue()) << b.key << " " << b.value.dump();
        EXPECT_EQ(result.error().kind, b.kind) << b.key << " " << result.error().description();
    }

    // Three keys in the task object, two of them known cases, fail with this message.
    Json twoKeys = base;
    twoKeys["task"] = Json::parse(R"({"transcribe":{},"translate":{},"unknown":1})");
    auto e = decodeJson<DecodingOptions>(twoKeys);
    ASSERT_FALSE(e.hasValue());
    EXPECT_EQ(e.error().debugDescription, "Invalid number of keys found, expected one.");

    Json extra = base;
    // One known case beside an unknown key decodes as that case, so only competing known cases
    // make the task ambiguous.
    extra["task"] = Json::parse(R"({"translate":{},"unknown":1})");
    auto ok = decodeJson<DecodingOptions>(extra);
    ASSERT_TRUE(ok.hasValue());
    EXPECT_EQ(ok->task, DecodingTask::translate);
    // A top-level array is a type mismatch, while text that does not parse at all is invalidJson.
    EXPECT_EQ(decodeJson<DecodingOptions>(Json::parse("[]")).error().kind, CodingError::Kind::typeMismatch);
    EXPECT_EQ(decodeJsonText<DecodingOptions>("{").error().kind, CodingError::Kind::invalidJson);
}

}  // namespace
