/*
 * Converts transcription results to and from JSON with the keys text, segments, language, timings
 * and seekTime, and formats a plain-text timings report from a result's timings and segments. The
 * struct writer leaves seekTime out when it has no value, while toJson always writes the key, as
 * null when absent. The struct reader accepts a missing seekTime, whereas
 * transcriptionResultFromJson requires the key to be present, treats null as no value, and turns
 * any exception thrown while reading into a CodingError value.
 */
#include "Murova/TranscriptionResult.h"

#include "OstrelCore/Logging.h"
#include "OstrelCore/NumberFormat.h"

#include <cmath>

namespace murova {

using ostrelcore::formatFixed;
using ostrelcore::Logging;

namespace {

Json segmentsJson(const std::vector<TranscriptionSegment>& segments) {
    Json list = Json::array();
    for (const auto& s : segments) {
        Json j;
        to_json(j, s);
        list.push_back(std::move(j));
    }
    return list;
}

// Anything but a JSON array is reported as a type mismatch under the "segments" key; each element
// is decoded through coding::atIndex with its index, and input order is kept.
std::vector<TranscriptionSegment> segmentsFromJson(const Json& value) {
    if (!value.is_array()) {
        coding::fail(CodingError::Kind::typeMismatch, "segments", "Expected to decode Array but found another value instead.");
    }
    std::vector<TranscriptionSegment> segments;
    segments.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        segments.push_back(coding::atIndex(i, "segments", [&] {
            TranscriptionSegment s;
            from_json(value[i], s);
            return s;
        }));
    }
    return segments;
}

// The timings object is decoded inside coding::within under the "timings" key.
TranscriptionTimings timingsFromJson(const Json& value) {
    return coding::within("timings", [&] {
        TranscriptionTimings t;
        from_json(value, t);
        return t;
    });
}

// The shared writer for both the struct and the class: every key except seekTime, which each
// caller adds in its own way.
Json resultJson(const std::string& text, const std::vector<TranscriptionSegment>& segments, const std::string& language,
                const TranscriptionTimings& timings) {
    Json json = Json::object();
    json["text"] = text;
    json["segments"] = segmentsJson(segments);
    json["language"] = language;
    Json t;
    to_json(t, timings);
    json["timings"] = std::move(t);
    return json;
}

}  // namespace

void to_json(Json& json, const TranscriptionResultStruct& r) {
    json = resultJson(r.text, r.segments, r.language, r.timings);
    if (r.seekTime) json["seekTime"] = coding::fromFloat(*r.seekTime);
}

// Fields are read into a local struct and copied into r only at the end, so a read that throws
// partway leaves r unchanged; seekTime is read only when optionalMember finds the key.
void from_json(const Json& json, TranscriptionResultStruct& r) {
    using namespace coding;
    requireObject(json, "Dictionary");
    TranscriptionResultStruct d;
    d.text = toString(member(json, "text"), "text");
    d.segments = segmentsFromJson(member(json, "segments"));
    d.language = toString(member(json, "language"), "language");
    d.timings = timingsFromJson(member(json, "timings"));
    if (const Json* v = optionalMember(json, "seekTime")) d.seekTime = toFloat(*v, "seekTime");
    r = std::move(d);
}

TranscriptionResult::TranscriptionResult(std::string text, std::vector<TranscriptionSegment> segments,
                                         std::string language, TranscriptionTimings timings,
                                         std::optional<float> seekTime)
    : text_(std::move(text)),
      segments_(std::move(segments)),
      language_(std::move(language)),
      timings_(timings),
      seekTime_(seekTime) {}

TranscriptionResult::TranscriptionResult(const TranscriptionResultStruct& v)
    : TranscriptionResult(v.text, v.segments, v.language, v.timings, v.seekTime) {}

// Concatenates the words of every segment in segment order; segments with no word list add
// nothing.
std::vector<WordTiming> TranscriptionResult::allWords() const {
    std::vector<WordTiming> words;
    for (const auto& segment : segments()) {
        if (segment.words) words.insert(words.end(), segment.words->begin(), segment.words->end());
    }
    return words;
}

void TranscriptionResult::logSegments() const {
    auto list = segments();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& s = list[i];
        Logging::debug("[Segment " + std::to_string(i) + "] [" + formatFixed(s.start, 2) + " --> " +
                       formatFixed(s.end, 2) + "] " + s.text);
    }
}

void TranscriptionResult::logTimings() const {
    TranscriptionTimings t = timings();
    auto list = segments();
    Logging::info(timingsReport(t, list));
}

// Percentages are taken against the larger of decodingLoop and fullPipeline, in milliseconds, and
// each line's second argument is the run count passed to the formatter. The windowing line
// subtracts word-timestamp time from decodingWindowing. For a 5 s pipeline over 20 s of input
// audio, the real time factor is 0.25 and the speed factor 4.000.
std::string TranscriptionResult::timingsReport(const TranscriptionTimings& t,
                                               const std::vector<TranscriptionSegment>& segments) {
    double totalMs = std::max(t.decodingLoop, t.fullPipeline) * 1000.0;
    auto f = [&](double time, double runs) { return Logging::formatTimeWithPercentage(time, runs, totalMs); };
    auto seconds = [](double value) { return formatFixed(value, 2) + " seconds"; };
    std::size_t totalTokens = 0;
    for (const auto& s : segments) totalTokens += s.tokens.size();
    double realTimeFactor = t.fullPipeline / t.inputAudioSeconds;

    std::string report;
    // Inserts a newline only between lines, so the report has no trailing newline.
    auto line = [&](const std::string& text) {
        if (!report.empty()) report += '\n';
        report += text;
    };
    line("---- Transcription Timings ----");
    line("Audio Load:          " + f(t.audioLoading, 1));
    line("Audio Processing:    " + f(t.audioProcessing, t.totalAudioProcessingRuns));
    line("Mels:                " + f(t.logmels, t.totalLogmelRuns));
    line("Encoding:            " + f(t.encoding, t.totalEncodingRuns));
    line("Matrices Init:       " + f(t.decodingInit, 1));
    line("Prefill:             " + f(t.prefill, 1));
    line("Decoding:            " + f(t.decodingPredictions, t.totalDecodingLoops));
    line("Non-inference:       " + f(t.decodingNonPrediction, t.totalDecodingLoops));
    line("- Logit Filtering:   " + f(t.decodingFiltering, t.totalDecodingLoops));
    line("- Sampling:          " + f(t.decodingSampling, t.totalDecodingLoops));
    line("- Kv Caching:        " + f(t.decodingKvCaching, t.totalKVUpdateRuns));
    line("- Word Timestamps:   " + f(t.decodingWordTimestamps, t.totalTimestampAlignmentRuns));
    line("- Windowing:         " + f(t.decodingWindowing - t.decodingWordTimestamps, t.totalDecodingWindows));
    line("Fallbacks:           " + f(t.decodingFallback, t.totalDecodingFallbacks));
    line("Decoding Full Loop:  " + f(t.decodingLoop, t.totalDecodingLoops));
    line("-------------------------------");
    line("Model Load Time:               " + seconds(t.modelLoading));
    line("- Prewarm:                     " + seconds(t.prewarmLoadTime));
    line("- Encoder:                     " + seconds(t.encoderLoadTime));
    line("- Decoder:                     " + seconds(t.decoderLoadTime));
    line("- Tokenizer:                   " + seconds(t.tokenizerLoadTime));
    line("Inference Duration (Global):   " + seconds(t.fullPipeline));
    // Average decoding-loop time per window, using the number of audio-processing runs as the
    // window count.
    line("- Decoding Loop (Avg/window):  " + seconds(t.decodingLoop / t.totalAudioProcessingRuns));
    line("- Audio Windows:               " + formatFixed(t.totalAudioProcessingRuns, 2));
    line("Time to first token:           " + seconds(t.firstTokenTime - t.pipelineStart));
    line("Total Tokens:                  " + std::to_string(totalTokens));
    line("Tokens per Second:             " + formatFixed(t.totalDecodingLoops / t.fullPipeline, 2) + " tok/s");
    line("Real Time Factor:              " + formatFixed(realTimeFactor, 3));
    line("Speed Factor:                  " + formatFixed(1.0 / realTimeFactor, 3));
    line("Fallbacks:                     " + ostrelcore::describeFloat(t.totalDecodingFallbacks, false));
    return report;
}

TranscriptionResultStruct TranscriptionResult::toStruct() const {
    return {text(), segments(), language(), timings(), seekTime()};
}

Json toJson(const TranscriptionResult& result) {
    Json json = resultJson(result.text(), result.segments(), result.language(), result.timings());
    auto seekTime = result.seekTime();
    json["seekTime"] = seekTime ? coding::fromFloat(*seekTime) : Json(nullptr);
    return json;
}

void to_json(Json& json, const TranscriptionResult& result) {
    json = toJson(result);
}

// Unlike from_json, this reader requires the seekTime key to be present; a null value means no
// seek time.
platform::core::Expected<std::shared_ptr<TranscriptionResult>, CodingError> transcriptionResultFromJson(
    const Json& json) {
    try {
        using namespace coding;
        requireObject(json, "Dictionary");
        TranscriptionResultStruct d;
        d.text = toString(member(json, "text"), "text");
        d.segments = segmentsFromJson(member(json, "segments"));
        d.language = toString(member(json, "language"), "language");
        d.timings = timingsFromJson(member(json, "timings"));
        const Json& seek = member(json, "seekTime");
        if (!seek.is_null()) d.seekTime = toFloat(seek, "seekTime");
        return std::make_shared<TranscriptionResult>(d);
    } catch (...) {
        return platform::core::unexpected(codingErrorFromCurrentException());
    }
}

// Rounds to the given number of decimal places by scaling with 10^places: for example,
// rounded(3.14159, 2) scales to 314.159, rounds to 314, and divides back to 3.14.
float rounded(float value, int places) {
    float factor = std::pow(10.0f, static_cast<float>(places));
    return std::round(value * factor) / factor;
}

}  // namespace murova
