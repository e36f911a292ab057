/*
 * Serializes a history entry to compact JSON, reads one back, and classifies an engine value.
 * appendJson writes keys in alphabetical order, leaves out unset optional fields, and always
 * writes id, isPinned, text and timestamp. fromJson reads every known key through a HistoryJson
 * reader, and the first reader error rejects the whole record. EngineLabel::parse splits an engine
 * string into its kind and model name.
 */
#include "kit/TranscriptionEntry.h"

#include "kit/HistoryJson.h"

namespace kit {

using platform::core::Error;
using platform::core::Expected;
using platform::core::unexpected;

// The calls follow alphabetical key order, so the output is sorted without a sort step. An entry
// with only the required fields writes id, isPinned, text and timestamp, in that order.
void TranscriptionEntry::appendJson(std::string& out) const {
    HistoryJson::ObjectWriter w(out);
    if (audioFileName) w.string("audioFileName", *audioFileName);
    if (deletedAt) w.date("deletedAt", *deletedAt);
    if (engine) w.string("engine", *engine);
    if (folderID) w.string("folderID", *folderID);
    if (formattedByModel) w.string("formattedByModel", *formattedByModel);
    if (formattedByStyle) w.string("formattedByStyle", *formattedByStyle);
    if (formattingFailed) w.boolean("formattingFailed", *formattingFailed);
    w.string("id", id);
    if (incomplete) w.boolean("incomplete", *incomplete);
    w.boolean("isPinned", isPinned);
    if (rawText) w.string("rawText", *rawText);
    w.string("text", text);
    w.date("timestamp", timestamp);
    if (transcriptionFailed) w.boolean("transcriptionFailed", *transcriptionFailed);
}

std::string TranscriptionEntry::json() const {
    std::string out;
    appendJson(out);
    return out;
}

Expected<TranscriptionEntry, Error> TranscriptionEntry::fromJson(const platform::core::Json& o) {
    using namespace HistoryJson;
    if (!o.is_object()) return unexpected(Error{0, "an entry is not an object"});
    TranscriptionEntry e;
// Each reader returns an error for a value of the wrong type, which ends the parse. Otherwise it
// returns an optional, and nullopt leaves the target unset.
#define ZEDUV_READ(reader, key, target)              \
    {                                                \
        auto r = reader(o, key);                     \
        if (!r) return unexpected(r.error());        \
        target = std::move(*r);                      \
    }
    // The required fields are read into optionals first, so that one missing from the object gets
    // its own "missing" error instead of a default value.
    std::optional<std::string> id, text;
    std::optional<HistoryDate> timestamp;
    std::optional<bool> pinned;
    ZEDUV_READ(optionalUuid, "id", id)
    ZEDUV_READ(optionalString, "text", text)
    ZEDUV_READ(optionalDate, "timestamp", timestamp)
    if (!id) return unexpected(missing("id"));
    if (!text) return unexpected(missing("text"));
    if (!timestamp) return unexpected(missing("timestamp"));
    e.id = std::move(*id);
    e.text = std::move(*text);
    e.timestamp = *timestamp;
    ZEDUV_READ(optionalString, "audioFileName", e.audioFileName)
    ZEDUV_READ(optionalString, "rawText", e.rawText)
    ZEDUV_READ(optionalString, "formattedByModel", e.formattedByModel)
    ZEDUV_READ(optionalString, "formattedByStyle", e.formattedByStyle)
    ZEDUV_READ(optionalString, "engine", e.engine)
    ZEDUV_READ(optionalUuid, "folderID", e.folderID)
    ZEDUV_READ(optionalBool, "isPinned", pinned)
    ZEDUV_READ(optionalDate, "deletedAt", e.deletedAt)
    ZEDUV_READ(optionalBool, "formattingFailed", e.formattingFailed)
    ZEDUV_READ(optionalBool, "incomplete", e.incomplete)
    ZEDUV_READ(optionalBool, "transcriptionFailed", e.transcriptionFailed)
#undef ZEDUV_READ
    e.isPinned = pinned.value_or(false);
    // A missing or null isPinned has already become false.
    return e;
}

// With "cloud→base" the prefix matches and the result is cloudFailedLocal with model "base".
// "cloud" alone gives cloud with an empty model. Any other text, including the empty string, gives
// local with that text as the model. substr on a text shorter than the prefix returns the whole
// text, which then fails the comparison.
EngineLabel EngineLabel::parse(std::string_view engine) {
    std::string prefix = std::string(cloudEngine) + std::string(engineFallbackArrow);
    if (engine.substr(0, prefix.size()) == prefix)
        return {Kind::cloudFailedLocal, std::string(engine.substr(prefix.size()))};
    if (engine == cloudEngine) return {Kind::cloud, {}};
    return {Kind::local, std::string(engine)};
}

}  // namespace kit
