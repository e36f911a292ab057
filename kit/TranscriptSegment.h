#pragma once
// One recognised stretch of text with the recogniser's confidence figures.
#include <string>

namespace kit {

struct TranscriptSegment {
    std::string text;        // as the recogniser returned it (may hold special tokens)
    float noSpeechProb = 0;  // probability that the stretch holds no speech
    float avgLogprob = 0;    // mean token log-probability (0 or below; nearer 0 is surer)

    friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;
};

}  // namespace kit
