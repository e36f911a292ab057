/*
 * Filters recognised segments through a fixed order of rules and logs each drop with the value
 * that decided it. It then joins the kept text and rejects the whole result when hallucinated
 * phrases cover enough of it. All limits come from the stored thresholds. When they are disabled,
 * no segment is dropped and the joined text is only trimmed.
 */
#include "kit/SegmentFilter.h"

#include "kit/Characters.h"
#include "platform/core/Logging.h"
#include "platform/core/Text.h"

#include <cstdio>

namespace kit {
namespace {

namespace Text = platform::core::Text;
namespace Log = platform::core::Log;
using platform::core::Emoji::speechGate;

// Log lines show at most the first 80 characters of the text.
std::string first80(std::string_view text) {
    auto characters = Characters::of(text);
    return Characters::joined(characters, 0, 80);
}

std::string formatted(const char* format, float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    return buffer;
}

void logDrop(std::string_view what, const char* label, const char* format, float value, std::string_view text) {
    Log::event(speechGate, std::string(what) + " (" + label + ": " + formatted(format, value) + "): \"" +
                               first80(text) + "\"");
}

}  // namespace

bool SegmentFilter::shouldDrop(const TranscriptSegment& segment) const {
    const auto& t = thresholds_;
    if (!t.enabled) return false;
    const float p = segment.noSpeechProb;
    const float a = segment.avgLogprob;
    // A very high no-speech probability drops the segment outright, before any text check.
    if (p > t.noSpeechAbsolute) {
        logDrop("Dropping segment", "noSpeechProb", "%.2f", p, segment.text);
        return true;
    }
    const std::string normalized = HallucinationMatcher::normalize(segment.text);
    // Text that normalises to nothing is dropped without a log line.
    if (normalized.empty()) return true;
    // A moderately high no-speech probability drops only text dominated by a known phrase.
    if (p > t.noSpeechConditional && matcher_.isPhraseDominant(normalized, t.finalNetCoverage)) {
        logDrop("Dropping hallucination", "noSpeechProb", "%.2f", p, normalized);
        return true;
    }
    if (t.avgLogProbRulesEnabled) {
        if (a < t.minAvgLogProb) {
            logDrop("Dropping low-confidence segment", "avgLogprob", "%.3f", a, normalized);
            return true;
        }
        // A high average log-probability keeps the segment and bypasses the phrase check below.
        if (a > t.highConfidenceLogProb) return false;
    }
    // Otherwise, phrase-dominated text is dropped whatever its no-speech probability.
    if (matcher_.isPhraseDominant(normalized, t.finalNetCoverage)) {
        logDrop("Filtering low-confidence hallucination", "avgLogprob", "%.3f", a, normalized);
        return true;
    }
    return false;
}

std::string SegmentFilter::filter(const std::vector<TranscriptSegment>& segments) const {
    std::string joined;
    for (const auto& segment : segments) {
        if (shouldDrop(segment)) continue;
        std::string text = HallucinationMatcher::removeSpecialTokens(segment.text);
        if (text.empty()) continue;
        // Kept segments are joined with single spaces; texts left empty after token removal add
        // nothing.
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    return filter(joined);
}

std::string SegmentFilter::filter(std::string_view text) const {
    std::string t = Text::trimmed(text);
    if (t.empty()) return {};
    if (!thresholds_.enabled) return t;
    // The whole transcript is dropped when its coverage reaches finalNetCoverage; equality counts
    // as reaching it.
    if (thresholds_.finalNetCoverage <= matcher_.hallucinationCoverage(t)) {
        Log::event(speechGate, "Filtering final combined hallucination: \"" + first80(t) + "\"");
        return {};
    }
    return t;
}

bool SegmentFilter::isFullTranscriptHallucination(std::string_view text) const {
    return thresholds_.enabled && thresholds_.finalNetCoverage <= matcher_.hallucinationCoverage(text);
}

}  // namespace kit
