/*
 * Converts the two option enums to and from their text, builds options from the labelled
 * arguments, turns clip times into sample ranges, and encodes options as JSON. Encoding writes
 * each field under its own name, with the task as a one-key object and the chunking strategy as a
 * string. Decoding reads into a fresh value and copies it out only at the end.
 */
#include "Murova/DecodingOptions.h"

#include "OstrelCore/Logging.h"
#include "OstrelCore/NumericCast.h"

namespace murova {

using namespace coding;

// Any value other than translate reads as "transcribe".
std::string_view description(DecodingTask task) {
    return task == DecodingTask::translate ? "translate" : "transcribe";
}

// Any value other than vad reads as "none".
std::string_view rawValue(ChunkingStrategy strategy) {
    return strategy == ChunkingStrategy::vad ? "vad" : "none";
}

// Matching is exact and case-sensitive, so "VAD" or " vad" give no value.
std::optional<ChunkingStrategy> chunkingStrategyFromRawValue(std::string_view rawValue) {
    if (rawValue == "none") return ChunkingStrategy::none;
    if (rawValue == "vad") return ChunkingStrategy::vad;
    return std::nullopt;
}

// Copies each argument to the field of the same name. The detectLanguage fallback is taken only
// when that argument is absent: usePrefillPrompt false with no detectLanguage gives true, while a
// given value is kept as it is.
DecodingOptions::DecodingOptions(const DecodingOptionsArguments& a)
    : verbose(a.verbose),
      task(a.task),
      language(a.language),
      temperature(a.temperature),
      temperatureIncrementOnFallback(a.temperatureIncrementOnFallback),
      temperatureFallbackCount(a.temperatureFallbackCount),
      sampleLength(a.sampleLength),
      topK(a.topK),
      usePrefillPrompt(a.usePrefillPrompt),
      usePrefillCache(a.usePrefillCache),
      detectLanguage(a.detectLanguage.value_or(!a.usePrefillPrompt)),
      skipSpecialTokens(a.skipSpecialTokens),
      withoutTimestamps(a.withoutTimestamps),
      wordTimestamps(a.wordTimestamps),
      maxInitialTimestamp(a.maxInitialTimestamp),
      maxWindowSeek(a.maxWindowSeek),
      clipTimestamps(a.clipTimestamps),
      windowClipTime(a.windowClipTime),
      promptTokens(a.promptTokens),
      prefixTokens(a.prefixTokens),
      suppressBlank(a.suppressBlank),
      supressTokens(a.supressTokens.value_or(std::vector<int>{})),
      compressionRatioThreshold(a.compressionRatioThreshold),
      logProbThreshold(a.logProbThreshold),
      firstTokenLogProbThreshold(a.firstTokenLogProbThreshold),
      noSpeechThreshold(a.noSpeechThreshold),
      concurrentWorkerCount(a.concurrentWorkerCount.value_or(16)),
      chunkingStrategy(a.chunkingStrategy) {}

// Example with contentFrames 480000: the times {1.5, 3.0, 10.0} give 24000, 48000 and 160000, and
// the odd count adds 480000, so the clips are [24000, 48000) and [160000, 480000). The times {}
// give [0, 480000).
platform::core::Expected<std::vector<SeekClip>, WhisperError> DecodingOptions::prepareSeekClips(
    std::int64_t contentFrames) const {
    std::vector<std::int64_t> indices;
    indices.reserve(clipTimestamps.size() + 1);
    for (float seconds : clipTimestamps) {
        float product = seconds * 16000.0f;
        // Any time that fails to round stops the whole call, so no partial list of clips is
        // returned.
        auto index = ostrelcore::checkedRound<std::int64_t>(product);
        if (!index) {
            return platform::core::unexpected(WhisperError::transcriptionFailed(
                "Invalid clip timestamp: " + ostrelcore::describe(seconds)));
        }
        indices.push_back(*index);
    }
    if (indices.empty()) indices.push_back(0);
    // Runs after the empty case, so an empty list ends as the one clip [0, contentFrames). After
    // this line the count is even, and the loop below uses every index.
    if (indices.size() % 2 == 1) indices.push_back(contentFrames);
    std::vector<SeekClip> clips;
    clips.reserve(indices.size() / 2);
    for (std::size_t i = 0; i + 1 < indices.size(); i += 2) clips.push_back({indices[i], indices[i + 1]});
    return clips;
}

namespace {

Json fromIntList(const std::vector<int>& list) {
    return Json(list);
}

// Writes nothing for an absent value, so the key is missing from the output and optionalFloat
// reads it back as no value.
void putOptionalFloat(Json& json, const char* key, const std::optional<float>& value) {
    if (value) json[key] = fromFloat(*value);
}

// A missing key gives no value, and a present one goes through the same conversion as a required
// float.
std::optional<float> optionalFloat(const Json& json, const char* key) {
    const Json* v = optionalMember(json, key);
    if (!v) return std::nullopt;
    return toFloat(*v, key);
}

// Works like optionalFloat, for integer lists.
std::optional<std::vector<int>> optionalIntList(const Json& json, const char* key) {
    const Json* v = optionalMember(json, key);
    if (!v) return std::nullopt;
    return toIntList(*v, key);
}

}  // namespace

// Writes an object with the task's name as its only key and an empty object as its value, for
// example {"translate": {}}.
void to_json(Json& json, DecodingTask task) {
    json = Json::object();
    json[std::string(description(task))] = Json::object();
}

// Looks up only the two known task names, so any other keys are ignored. {"transcribe": {},
// "translate": {}} counts two and fails, as does an object with neither. The value under the one
// key found must itself be an object, so {"transcribe": 1} fails too.
void from_json(const Json& json, DecodingTask& task) {
    requireObject(json, "Dictionary");
    int found = 0;
    for (DecodingTask candidate : allDecodingTasks) {
        auto it = json.find(std::string(description(candidate)));
        if (it == json.end()) continue;
        ++found;
        task = candidate;
    }
    if (found != 1) fail(CodingError::Kind::typeMismatch, "", "Invalid number of keys found, expected one.");
    within(std::string(description(task)), [&] { requireObject(json.at(std::string(description(task))), "Dictionary"); });
}

void to_json(Json& json, ChunkingStrategy strategy) {
    json = std::string(rawValue(strategy));
}

// Reads the JSON as a string and accepts only "none" or "vad"; any other text fails as corrupted
// data, quoting that text.
void from_json(const Json& json, ChunkingStrategy& strategy) {
    std::string text = toString(json, "");
    auto value = chunkingStrategyFromRawValue(text);
    if (!value) {
        fail(CodingError::Kind::dataCorrupted, "",
             "Cannot initialize ChunkingStrategy from invalid String value " + text);
    }
    strategy = *value;
}

// Keys go in field order. The task and chunking strategy are written through the enum encoders
// above and floats through fromFloat. Each optional, including language, maxWindowSeek,
// promptTokens and prefixTokens, is written only when it holds a value.
void to_json(Json& json, const DecodingOptions& o) {
    json = Json::object();
    json["verbose"] = o.verbose;
    json["task"] = o.task;
    if (o.language) json["language"] = *o.language;
    json["temperature"] = fromFloat(o.temperature);
    json["temperatureIncrementOnFallback"] = fromFloat(o.temperatureIncrementOnFallback);
    json["temperatureFallbackCount"] = o.temperatureFallbackCount;
    json["sampleLength"] = o.sampleLength;
    json["topK"] = o.topK;
    json["usePrefillPrompt"] = o.usePrefillPrompt;
    json["usePrefillCache"] = o.usePrefillCache;
    json["detectLanguage"] = o.detectLanguage;
    json["skipSpecialTokens"] = o.skipSpecialTokens;
    json["withoutTimestamps"] = o.withoutTimestamps;
    json["wordTimestamps"] = o.wordTimestamps;
    putOptionalFloat(json, "maxInitialTimestamp", o.maxInitialTimestamp);
    if (o.maxWindowSeek) json["maxWindowSeek"] = *o.maxWindowSeek;
    json["clipTimestamps"] = fromFloatList(o.clipTimestamps);
    json["windowClipTime"] = fromFloat(o.windowClipTime);
    if (o.promptTokens) json["promptTokens"] = fromIntList(*o.promptTokens);
    if (o.prefixTokens) json["prefixTokens"] = fromIntList(*o.prefixTokens);
    json["suppressBlank"] = o.suppressBlank;
    json["supressTokens"] = fromIntList(o.supressTokens);
    putOptionalFloat(json, "compressionRatioThreshold", o.compressionRatioThreshold);
    putOptionalFloat(json, "logProbThreshold", o.logProbThreshold);
    putOptionalFloat(json, "firstTokenLogProbThreshold", o.firstTokenLogProbThreshold);
    putOptionalFloat(json, "noSpeechThreshold", o.noSpeechThreshold);
    json["concurrentWorkerCount"] = o.concurrentWorkerCount;
    if (o.chunkingStrategy) json["chunkingStrategy"] = *o.chunkingStrategy;
}

// Reads into a default value d and assigns it to o only on the last line, so a read that stops at
// any earlier key leaves o as it was. supressTokens and concurrentWorkerCount are required here
// even though the labelled arguments let them be absent, and detectLanguage is taken as written,
// with no fallback.
void from_json(const Json& json, DecodingOptions& o) {
    requireObject(json, "Dictionary");
    DecodingOptions d;
    d.verbose = toBool(member(json, "verbose"), "verbose");
    d.task = within("task", [&] {
        DecodingTask task{};
        from_json(member(json, "task"), task);
        return task;
    });
    if (const Json* v = optionalMember(json, "language")) d.language = toString(*v, "language");
    d.temperature = toFloat(member(json, "temperature"), "temperature");
    d.temperatureIncrementOnFallback =
        toFloat(member(json, "temperatureIncrementOnFallback"), "temperatureIncrementOnFallback");
    d.temperatureFallbackCount = toInt(member(json, "temperatureFallbackCount"), "temperatureFallbackCount");
    d.sampleLength = toInt(member(json, "sampleLength"), "sampleLength");
    d.topK = toInt(member(json, "topK"), "topK");
    d.usePrefillPrompt = toBool(member(json, "usePrefillPrompt"), "usePrefillPrompt");
    d.usePrefillCache = toBool(member(json, "usePrefillCache"), "usePrefillCache");
    d.detectLanguage = toBool(member(json, "detectLanguage"), "detectLanguage");
    d.skipSpecialTokens = toBool(member(json, "skipSpecialTokens"), "skipSpecialTokens");
    d.withoutTimestamps = toBool(member(json, "withoutTimestamps"), "withoutTimestamps");
    d.wordTimestamps = toBool(member(json, "wordTimestamps"), "wordTimestamps");
    d.maxInitialTimestamp = optionalFloat(json, "maxInitialTimestamp");
    if (const Json* v = optionalMember(json, "maxWindowSeek")) d.maxWindowSeek = toInt(*v, "maxWindowSeek");
    d.clipTimestamps = toFloatList(member(json, "clipTimestamps"), "clipTimestamps");
    d.windowClipTime = toFloat(member(json, "windowClipTime"), "windowClipTime");
    d.promptTokens = optionalIntList(json, "promptTokens");
    d.prefixTokens = optionalIntList(json, "prefixTokens");
    d.suppressBlank = toBool(member(json, "suppressBlank"), "suppressBlank");
    d.supressTokens = toIntList(member(json, "supressTokens"), "supressTokens");
    d.compressionRatioThreshold = optionalFloat(json, "compressionRatioThreshold");
    d.logProbThreshold = optionalFloat(json, "logProbThreshold");
    d.firstTokenLogProbThreshold = optionalFloat(json, "firstTokenLogProbThreshold");
    d.noSpeechThreshold = optionalFloat(json, "noSpeechThreshold");
    d.concurrentWorkerCount = toInt(member(json, "concurrentWorkerCount"), "concurrentWorkerCount");
    // A missing strategy key gives no strategy; when the key is present, its value must be a valid
    // raw value.
    if (const Json* v = optionalMember(json, "chunkingStrategy")) {
        d.chunkingStrategy = within("chunkingStrategy", [&] {
            ChunkingStrategy strategy{};
            from_json(*v, strategy);
            return strategy;
        });
    }
    o = std::move(d);
}

}  // namespace murova
