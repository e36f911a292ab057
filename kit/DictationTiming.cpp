/*
 * Writes a timing record as one JSON object line and reads it back. On write, absent optionals are
 * left out; on read, a missing or null optional field is accepted, but a required one that is
 * missing, null or fails to convert rejects the line.
 */
#include "kit/DictationTiming.h"

#include "platform/core/Json.h"
#include "platform/core/Text.h"

#include <cmath>

namespace kit {
namespace {

using platform::core::Json;
namespace JsonText = platform::core::JsonText;

// An absent value counts as finite, since it is left out of the line.
bool finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

template <typename T>
void putOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

template <typename T>
bool read(const Json& object, const char* key, T& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return false;
    try {
        out = it->get<T>();
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

template <typename T>
bool readOptional(const Json& object, const char* key, std::optional<T>& out) {
    auto it = object.find(key);
    // Absent or null leaves out untouched and counts as success; only a present value that fails
    // to read fails.
    if (it == object.end() || it->is_null()) return true;
    T value{};
    if (!read(object, key, value)) return false;
    out = std::move(value);
    return true;
}

}  // namespace

std::optional<std::string> DictationTiming::line() const {
    // A NaN or infinite audio length or duration leaves the record unwritten.
    if (!std::isfinite(audio) || !std::isfinite(transcribeMs) || !std::isfinite(totalMs) || !finite(micMs) ||
        !finite(vadMs) || !finite(sessionWarmMs) || !finite(sessionBlockingMs) || !finite(styleMs))
        return std::nullopt;
    Json object = Json::object();
    object["at"] = at;
    object["audio"] = audio;
    object["engine"] = engine;
    putOptional(object, "provider", provider);
    object["language"] = language;
    object["words"] = words;
    putOptional(object, "micMs", micMs);
    putOptional(object, "vadMs", vadMs);
    putOptional(object, "sessionWarmMs", sessionWarmMs);
    putOptional(object, "sessionBlockingMs", sessionBlockingMs);
    object["transcribeMs"] = transcribeMs;
    putOptional(object, "styleMs", styleMs);
    object["totalMs"] = totalMs;
    // No pretty printing and sorted keys keep each record on one line with a stable key order.
    return JsonText::encode(object, {.pretty = false, .sortedKeys = true, .escapeSlashes = true});
}

std::optional<DictationTiming> DictationTiming::decode(std::string_view line) {
    auto json = JsonText::parse(std::string(line));
    if (!json || !json->is_object()) return std::nullopt;
    const Json& o = *json;
    DictationTiming t;
    // The && chain stops at the first field that fails, and t is then discarded.
    bool ok = read(o, "at", t.at) && read(o, "audio", t.audio) && read(o, "engine", t.engine) &&
              read(o, "language", t.language) && read(o, "words", t.words) &&
              read(o, "transcribeMs", t.transcribeMs) && read(o, "totalMs", t.totalMs) &&
              readOptional(o, "provider", t.provider) && readOptional(o, "micMs", t.micMs) &&
              readOptional(o, "vadMs", t.vadMs) && readOptional(o, "sessionWarmMs", t.sessionWarmMs) &&
              readOptional(o, "sessionBlockingMs", t.sessionBlockingMs) && readOptional(o, "styleMs", t.styleMs);
    if (!ok) return std::nullopt;
    return t;
}

std::int64_t DictationTiming::wordCount(std::string_view text) {
    std::int64_t count = 0;
    bool inWord = false;
    for (char32_t c : platform::core::Text::codePoints(text)) {
        const bool space = platform::core::Text::isWhitespace(c);
        // The count rises on each step from whitespace into non-whitespace. Example: "  a  bc "
        // gives 2; an empty or all-space text gives 0.
        if (!space && !inWord) ++count;
        inWord = !space;
    }
    return count;
}

}  // namespace kit
