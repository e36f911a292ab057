/*
 * Formats transcription segments as SubRip and WebVTT cues, checks output names, folders and
 * times, and writes text to disk. formatTime builds every timestamp. Cue text goes through
 * subRipCueText, and webVTTCueText escapes that text further. outputFile, checkTimes and writeFile
 * return Expected values, so a caller can stop at the first error. A successful write yields the
 * file's URL.
 */
#include "Murova/ResultWriting.h"

#include "platform/core/AtomicFile.h"

#include <cmath>
#include <cstdio>

namespace murova {

namespace fs = std::filesystem;
using platform::core::unexpected;

namespace {

ResultWritingError failure(ResultWritingError::Kind kind, std::string message) { return {kind, std::move(message)}; }

bool isPlainFileName(std::string_view name) {
    // Rejects empty names, the dot entries, slashes, backslashes and control bytes, so the name
    // stays a single component inside the output folder.
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// NaN, infinities and negative times are invalid.
bool isValidTime(float seconds) { return std::isfinite(seconds) && seconds >= 0.0f; }

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // Each search resumes after the inserted text, so inserted text is never searched again. For
    // example, turning "\r\n" into "\n" at 0 resumes the search at 1.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

std::string ResultWriting::formatTime(float seconds, bool alwaysIncludeHours, std::string_view decimalMarker) const {
    // Invalid times print as zero instead of failing.
    if (!isValidTime(seconds)) seconds = 0.0f;
    // Example: 3725.5 s gives hours 1, minutes 2, whole seconds 5 and milliseconds 500, which
    // prints "01:02:05" plus the marker plus "500".
    const int hours = static_cast<int>(seconds / 3600.0f);
    const int minutes = static_cast<int>(std::fmod(seconds, 3600.0f) / 60.0f);
    const int wholeSeconds = static_cast<int>(std::fmod(seconds, 60.0f));
    // Milliseconds are truncated, not rounded: 1.9999 s gives 999.
    const int milliseconds = static_cast<int>((seconds - std::floor(seconds)) * 1000.0f);
    char head[48];
    char tail[8];
    // SubRip always includes hours. WebVTT shows them only from one hour up, so 65.25 s gives
    // "01:05.250".
    if (alwaysIncludeHours || hours >= 1) {
        std::snprintf(head, sizeof head, "%02d:%02d:%02d", hours, minutes, wholeSeconds);
    } else {
        std::snprintf(head, sizeof head, "%02d:%02d", minutes, wholeSeconds);
    }
    std::snprintf(tail, sizeof tail, "%03d", milliseconds);
    return std::string(head) + std::string(decimalMarker) + tail;
}

// One SubRip cue: its number, a comma-marked timing line, the cleaned text and a blank line that
// ends the cue.
std::string ResultWriting::formatSegment(int index, float start, float end, std::string_view text) const {
    return std::to_string(index) + "\n" + formatTime(start, true, ",") + " --> " + formatTime(end, true, ",") + "\n" +
           subRipCueText(text) + "\n\n";
}

// A WebVTT cue has no number and uses a dot as the decimal marker.
std::string ResultWriting::formatTiming(float start, float end, std::string_view text) const {
    return formatTime(start, false, ".") + " --> " + formatTime(end, false, ".") + "\n" + webVTTCueText(text) + "\n\n";
}

std::string ResultWriting::subRipCueText(std::string_view text) {
    // "\r\n" is replaced before a lone "\r", so a pair becomes one line end rather than two.
    std::string lines = replaceAll(replaceAll(std::string(text), "\r\n", "\n"), "\r", "\n");
    // A blank line ends a cue: keep one line end between lines, none at either end.
    std::string out;
    for (char c : lines) {
        if (c == '\n' && (out.empty() || out.back() == '\n')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // "-->" in a cue would read as a timing line. Each "-->" becomes "->"; a dash before it
    // makes a new "-->" one place earlier ("--->"), so the search goes on from there.
    for (std::size_t at = out.find("-->"); at != std::string::npos; at = out.find("-->", at > 0 ? at - 1 : 0))
        out.replace(at, 3, "->");
    return out;
}

std::string ResultWriting::webVTTCueText(std::string_view text) {
    std::string out;
    for (char c : subRipCueText(text)) {
        switch (c) {
            // Only "&" and "<" are escaped, since they start entities and tags in WebVTT cue text.
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string ResultWriting::fileURL(const fs::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // The path is made absolute and normalised first. Each byte outside the unreserved set,
    // including every byte of a multibyte character, becomes %XX; a space, for example, becomes
    // %20.
    for (unsigned char c : fs::absolute(path).lexically_normal().string()) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0f]);
        }
    }
    return out;
}

platform::core::Expected<fs::path, ResultWritingError> ResultWriting::outputFile(const std::string& baseName,
                                                                                 std::string_view extension) const {
    // The name is checked before the folder, so a bad name reports invalidName even when the
    // folder is missing.
    if (!isPlainFileName(baseName)) {
        return unexpected(failure(ResultWritingError::Kind::invalidName, "Not a plain file name: \"" + baseName + "\""));
    }
    const fs::path folder(outputDir());
    std::error_code ec;
    // The error_code overload does not throw; if the check fails, the folder is reported as
    // missing.
    if (!fs::is_directory(folder, ec)) {
        return unexpected(failure(ResultWritingError::Kind::file, "The folder " + folder.string() + " does not exist"));
    }
    // The extension is appended as given, so it must carry its own dot.
    return folder / (baseName + std::string(extension));
}

platform::core::Expected<void, ResultWritingError> ResultWriting::checkTimes(
    const std::vector<TranscriptionSegment>& segments) {
    bool valid = true;
    // Every cue is visited, but after the first invalid time the remaining checks short-circuit.
    forEachCue(segments, [&](float start, float end, const std::string&) {
        valid = valid && isValidTime(start) && isValidTime(end);
    });
    if (!valid) {
        return unexpected(failure(ResultWritingError::Kind::invalidValue,
                                  "The result holds a time that is not a finite number of seconds"));
    }
    return {};
}

ResultWriteOutcome ResultWriting::writeFile(const fs::path& file, std::string_view bytes) {
    // Written through the atomic-write helper with permission bits 0644; the helper's error
    // message is passed on in the failure.
    auto written = platform::core::writeFileAtomically(file, bytes, 0644);
    if (!written) {
        return unexpected(failure(ResultWritingError::Kind::file, "Cannot write " + file.string() + ": " + written.error().message));
    }
    // On success the result is the written file's URL, built by fileURL.
    return fileURL(file);
}

}  // namespace murova
