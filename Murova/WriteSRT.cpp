/*
 * Writes a transcription as SubRip text. It resolves the .srt output file and stops on the first
 * error from that or from the time check. It then appends each numbered cue and writes the whole
 * text in one call.
 */
#include "Murova/WriteSRT.h"

namespace murova {

ResultWriteOutcome WriteSRT::write(const TranscriptionResult& result, const std::string& to,
                                   const std::optional<ResultWriteOptions>&) {
    auto file = outputFile(to, ".srt");
    if (!file) return platform::core::unexpected(file.error());
    const auto segments = result.segments();
    if (auto checked = checkTimes(segments); !checked) return platform::core::unexpected(checked.error());
    std::string text;
    // Cue numbers start at 1 and grow by one for each cue the visitor yields.
    int index = 1;
    forEachCue(segments, [&](float start, float end, const std::string& cue) { text += formatSegment(index++, start, end, cue); });
    return writeFile(*file, text);
}

}  // namespace murova
