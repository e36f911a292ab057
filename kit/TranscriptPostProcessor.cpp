/*
 * Dash normalisation runs first, so the replacement rules match text with dashes already
 * normalised.
 */
#include "kit/TranscriptPostProcessor.h"

#include "kit/ReplacementRules.h"
#include "kit/Typography.h"

namespace kit {

std::string TranscriptPostProcessor::process(std::string_view rawTranscript) const {
    return ReplacementRules::apply(Typography::normalizeDashes(rawTranscript), rules());
}

}  // namespace kit
