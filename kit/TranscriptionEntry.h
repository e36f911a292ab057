#pragma once
// One dictation in the history: its final text, when it was made, its recording, the raw
// transcript and the style that rewrote it, the engine, its folder, pin and trash date.
// A plain value; history.json holds it as an object whose keys are the field names.
#include "kit/HistoryDate.h"
#include "platform/core/Expected.h"
#include "platform/core/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct TranscriptionEntry {
    std::string id;  // upper-case UUID; also names the recording "<id>.wav"
    std::string text;
    HistoryDate timestamp;
    std::optional<std::string> audioFileName;
    std::optional<std::string> rawText;
    std::optional<std::string> formattedByModel;
    std::optional<std::string> formattedByStyle;
    std::optional<std::string> engine;    // a local model's name, "cloud" or "cloud→<model>"
    std::optional<std::string> folderID;  // upper-case UUID
    bool isPinned = false;
    std::optional<HistoryDate> deletedAt;  // set while the entry is in the trash
    std::optional<bool> formattingFailed;
    // Set when some of the recording could not be transcribed (the text is partial).
    std::optional<bool> incomplete;
    // Set when the recording could not be transcribed at all: the text is empty and the
    // recording is kept for a retry from the card.
    std::optional<bool> transcriptionFailed;

    bool isLive() const { return !deletedAt.has_value(); }

    friend bool operator==(const TranscriptionEntry&, const TranscriptionEntry&) = default;

    // The compact JSON object (keys sorted, unset optional fields left out).
    void appendJson(std::string& out) const;
    std::string json() const;
    // "id", "text" and "timestamp" are required; the other keys may be missing or null;
    // a value of the wrong type makes the record unreadable; unknown keys are ignored.
    static platform::core::Expected<TranscriptionEntry, platform::core::Error> fromJson(
        const platform::core::Json& object);
};

// The separator of a fallback engine value: "cloud→base" (U+2192, no spaces).
inline constexpr std::string_view engineFallbackArrow = "\xE2\x86\x92";
inline constexpr std::string_view cloudEngine = "cloud";

// How an `engine` value reads: the cloud engine, the local engine after a failed cloud
// attempt (with the model's name), or a local model's name.
struct EngineLabel {
    enum class Kind { local, cloudFailedLocal, cloud };
    Kind kind = Kind::local;
    std::string model;  // empty for cloud
    static EngineLabel parse(std::string_view engine);
};

}  // namespace kit
