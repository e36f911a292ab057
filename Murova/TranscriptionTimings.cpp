/*
 * Encodes and decodes the timing counters through one table that pairs each JSON key with a
 * pointer to its member. Both directions walk the same table, so keys are written in table order
 * and the decoder expects exactly those keys. Adding a counter means adding a struct field, a
 * table entry and raising the count in the static_assert.
 */
#include "Murova/TranscriptionTimings.h"

#include <utility>

namespace murova {

namespace {

using Field = std::pair<const char*, double TranscriptionTimings::*>;

// Each entry is used both to write and to read its key, so renaming a key here changes the JSON
// form in both directions at once.
constexpr Field fields[] = {
    {"pipelineStart", &TranscriptionTimings::pipelineStart},
    {"firstTokenTime", &TranscriptionTimings::firstTokenTime},
    {"inputAudioSeconds", &TranscriptionTimings::inputAudioSeconds},
    {"modelLoading", &TranscriptionTimings::modelLoading},
    {"prewarmLoadTime", &TranscriptionTimings::prewarmLoadTime},
    {"encoderLoadTime", &TranscriptionTimings::encoderLoadTime},
    {"decoderLoadTime", &TranscriptionTimings::decoderLoadTime},
    {"encoderSpecializationTime", &TranscriptionTimings::encoderSpecializationTime},
    {"decoderSpecializationTime", &TranscriptionTimings::decoderSpecializationTime},
    {"tokenizerLoadTime", &TranscriptionTimings::tokenizerLoadTime},
    {"audioLoading", &TranscriptionTimings::audioLoading},
    {"audioProcessing", &TranscriptionTimings::audioProcessing},
    {"logmels", &TranscriptionTimings::logmels},
    {"encoding", &TranscriptionTimings::encoding},
    {"prefill", &TranscriptionTimings::prefill},
    {"decodingInit", &TranscriptionTimings::decodingInit},
    {"decodingLoop", &TranscriptionTimings::decodingLoop},
    {"decodingPredictions", &TranscriptionTimings::decodingPredictions},
    {"decodingFiltering", &TranscriptionTimings::decodingFiltering},
    {"decodingSampling", &TranscriptionTimings::decodingSampling},
    {"decodingFallback", &TranscriptionTimings::decodingFallback},
    {"decodingWindowing", &TranscriptionTimings::decodingWindowing},
    {"decodingKvCaching", &TranscriptionTimings::decodingKvCaching},
    {"decodingWordTimestamps", &TranscriptionTimings::decodingWordTimestamps},
    {"decodingNonPrediction", &TranscriptionTimings::decodingNonPrediction},
    {"totalAudioProcessingRuns", &TranscriptionTimings::totalAudioProcessingRuns},
    {"totalLogmelRuns", &TranscriptionTimings::totalLogmelRuns},
    {"totalEncodingRuns", &TranscriptionTimings::totalEncodingRuns},
    {"totalDecodingLoops", &TranscriptionTimings::totalDecodingLoops},
    {"totalKVUpdateRuns", &TranscriptionTimings::totalKVUpdateRuns},
    {"totalTimestampAlignmentRuns", &TranscriptionTimings::totalTimestampAlignmentRuns},
    {"totalDecodingFallbacks", &TranscriptionTimings::totalDecodingFallbacks},
    {"totalDecodingWindows", &TranscriptionTimings::totalDecodingWindows},
    {"fullPipeline", &TranscriptionTimings::fullPipeline},
};

// This counts table entries only; a struct field left out of the table is neither written nor
// read, and the check does not notice it.
static_assert(sizeof(fields) / sizeof(fields[0]) == 34);

}  // namespace

void to_json(Json& json, const TranscriptionTimings& t) {
    json = Json::object();
    for (const auto& [key, field] : fields) json[key] = t.*field;
}

void from_json(const Json& json, TranscriptionTimings& t) {
    coding::requireObject(json, "Dictionary");
    TranscriptionTimings d;
    for (const auto& [key, field] : fields) d.*field = coding::toDouble(coding::member(json, key), key);
    t = d;
}

}  // namespace murova
