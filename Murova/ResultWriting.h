#pragma once
// Writers that save a finished transcription into a folder: the whole result as JSON, or
// subtitles as SubRip or WebVTT cues (one per word when a segment has word timings, else one
// per segment). A write never throws: the file's "file://" URL or the error comes back.
//
// What reaches the file system and the cue text is checked: the base name must be a plain
// file name, every time must be finite and not negative (else nothing is written), files
// are replaced atomically, and cue text cannot end a cue early or carry markup.
#include "Murova/TranscriptionResult.h"

#include "platform/core/Expected.h"

#include <any>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace murova {

struct ResultWritingError {
    enum class Kind {
        invalidName,   // the base name is not a plain file name
        invalidValue,  // a time or number that is not finite (or a negative time)
        encoding,      // the result could not be encoded
        file,          // the folder is missing or the file could not be written
    };
    Kind kind = Kind::file;
    std::string message;

    const std::string& localizedDescription() const { return message; }
};

using ResultWriteOutcome = platform::core::Expected<std::string, ResultWritingError>;
using ResultWriteOptions = std::map<std::string, std::any>;

class ResultWriting {
public:
    virtual ~ResultWriting() = default;

    virtual const std::string& outputDir() const = 0;
    // Writes the result to <outputDir>/<to><extension>; no writer reads the options.
    virtual ResultWriteOutcome write(const TranscriptionResult& result, const std::string& to,
                                     const std::optional<ResultWriteOptions>& options = std::nullopt) = 0;
    // "HH:MM:SS<marker>mmm", hours left out unless asked for or at least one; every part is
    // truncated (milliseconds never round up), all in 32-bit floats. Seconds that are not
    // finite or below zero count as zero (the writers refuse them before formatting).
    virtual std::string formatTime(float seconds, bool alwaysIncludeHours, std::string_view decimalMarker) const;

    // One SubRip cue: number, "start --> end" with hours and ",", the text, a blank line.
    std::string formatSegment(int index, float start, float end, std::string_view text) const;
    // One WebVTT cue: "start --> end" with hours when needed and ".", the text, a blank line.
    std::string formatTiming(float start, float end, std::string_view text) const;

    // Cue text that cannot break its cue: line ends made "\n", blank lines collapsed, no
    // leading or trailing line end, "-->" written "->". For WebVTT also "&" and "<" as
    // character references.
    static std::string subRipCueText(std::string_view text);
    static std::string webVTTCueText(std::string_view text);

    // "file://" and the absolute path, every byte outside the unreserved set and "/"
    // percent-encoded.
    static std::string fileURL(const std::filesystem::path& path);

protected:
    // The file for a base name and extension, after checking the name and that the folder
    // exists.
    platform::core::Expected<std::filesystem::path, ResultWritingError> outputFile(const std::string& baseName,
                                                                                   std::string_view extension) const;
    // Fails when any segment or word time is not finite or is negative.
    static platform::core::Expected<void, ResultWritingError> checkTimes(const std::vector<TranscriptionSegment>& segments);
    // Writes the bytes atomically and gives the file's URL.
    static ResultWriteOutcome writeFile(const std::filesystem::path& file, std::string_view bytes);
    // Calls cue(start, end, text) for each cue: the words of a segment that has any, else
    // the segment itself.
    template <typename Emit>
    static void forEachCue(const std::vector<TranscriptionSegment>& segments, Emit&& cue) {
        for (const auto& segment : segments) {
            if (segment.words && !segment.words->empty()) {
                for (const auto& word : *segment.words) cue(word.start, word.end, word.word);
            } else {
                cue(segment.start, segment.end, segment.text);
            }
        }
    }
};

}  // namespace murova
