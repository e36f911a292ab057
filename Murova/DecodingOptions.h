#pragma once
// Per-call settings of the recognizer. A plain value: copied, never shared; every consumer
// may change its own copy.
#include "Murova/JsonCoding.h"
#include "Murova/WhisperError.h"
#include "platform/core/Expected.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murova {

enum class DecodingTask { transcribe, translate };
inline constexpr std::array<DecodingTask, 2> allDecodingTasks{DecodingTask::transcribe, DecodingTask::translate};
// "transcribe" or "translate".
std::string_view description(DecodingTask task);

enum class ChunkingStrategy { none, vad };
inline constexpr std::array<ChunkingStrategy, 2> allChunkingStrategies{ChunkingStrategy::none, ChunkingStrategy::vad};
// "none" or "vad".
std::string_view rawValue(ChunkingStrategy strategy);
// Any other text gives no value.
std::optional<ChunkingStrategy> chunkingStrategyFromRawValue(std::string_view rawValue);

// One clip of the audio to transcribe: sample indices, end exclusive.
struct SeekClip {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const SeekClip&) const = default;
};

// The arguments of the labelled initialiser, in field order. Three of them are optional
// where the field is not: detectLanguage falls back to !usePrefillPrompt, supressTokens to
// the empty list and concurrentWorkerCount to 16. Use with designated initialisers:
//   DecodingOptions(DecodingOptionsArguments{.usePrefillPrompt = false})
struct DecodingOptionsArguments {
    bool verbose = false;
    DecodingTask task = DecodingTask::transcribe;
    std::optional<std::string> language;
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool usePrefillCache = true;
    std::optional<bool> detectLanguage;
    bool skipSpecialTokens = false;
    bool withoutTimestamps = false;
    bool wordTimestamps = false;
    std::optional<float> maxInitialTimestamp;
    std::optional<int> maxWindowSeek;
    std::vector<float> clipTimestamps;
    float windowClipTime = 1.0f;
    std::optional<std::vector<int>> promptTokens;
    std::optional<std::vector<int>> prefixTokens;
    bool suppressBlank = false;
    std::optional<std::vector<int>> supressTokens;
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    std::optional<int> concurrentWorkerCount;
    std::optional<ChunkingStrategy> chunkingStrategy;
};

struct DecodingOptions {
    bool verbose = false;
    DecodingTask task = DecodingTask::transcribe;
    std::optional<std::string> language;
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool usePrefillCache = true;
    bool detectLanguage = false;
    bool skipSpecialTokens = false;
    bool withoutTimestamps = false;
    bool wordTimestamps = false;
    std::optional<float> maxInitialTimestamp;
    std::optional<int> maxWindowSeek;
    std::vector<float> clipTimestamps;
    float windowClipTime = 1.0f;
    std::optional<std::vector<int>> promptTokens;
    std::optional<std::vector<int>> prefixTokens;
    bool suppressBlank = false;
    // Spelled with one "p", in the field and in its JSON key.
    std::vector<int> supressTokens;
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    int concurrentWorkerCount = 16;
    std::optional<ChunkingStrategy> chunkingStrategy;

    DecodingOptions() = default;
    explicit DecodingOptions(const DecodingOptionsArguments& arguments);

    // Sample ranges to transcribe: each clip time × 16000 rounded (halves away from zero);
    // none means [0]; an odd count is closed with contentFrames; entries pair up in order.
    // Clips are neither sorted nor checked against the audio. A time that is not finite or
    // whose sample index does not fit gives transcriptionFailed.
    platform::core::Expected<std::vector<SeekClip>, WhisperError> prepareSeekClips(std::int64_t contentFrames) const;

    bool operator==(const DecodingOptions&) const = default;
};

// JSON: the 28 field names as keys in field order; optionals written only when present;
// every non-optional key required when read, and no initialiser defaults applied.
void to_json(Json& json, const DecodingOptions& options);
void from_json(const Json& json, DecodingOptions& options);
void to_json(Json& json, DecodingTask task);
void from_json(const Json& json, DecodingTask& task);
void to_json(Json& json, ChunkingStrategy strategy);
void from_json(const Json& json, ChunkingStrategy& strategy);

}  // namespace murova
