/*
 * Writes a transcription as WebVTT text. It resolves the .vtt output file and stops on the first
 * error from that or from the time check. It then appends each cue's timing block after the header
 * and writes the text at once.
 */
#include "Murova/WriteVTT.h"

namespace murova {

ResultWriteOutcome WriteVTT::write(const TranscriptionResult& result, const std::string& to,
                                   const std::optional<ResultWriteOptions>&) {
    auto file = outputFile(to, ".vtt");
    if (!file) return platform::core::unexpected(file.error());
    const auto segments = result.segments();
    if (auto checked = checkTimes(segments); !checked) return platform::core::unexpected(checked.error());
    // The header and its blank line come first, so when no cue is yielded the file holds only this
    // header.
    std::string text = "WEBVTT\n\n";
    forEachCue(segments, [&](float start, float end, const std::string& cue) { text += formatTiming(start, end, cue); });
    return writeFile(*file, text);
}

}  // namespace murova
