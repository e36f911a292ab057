#pragma once
// The clean-up every raw transcript gets: dash normalisation, then the user's replacement
// rules, read afresh at every call so an edit applies to the next dictation. Main thread.
#include "kit/ReplacementRule.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class TranscriptPostProcessor {
public:
    using RulesProvider = std::function<std::vector<ReplacementRule>()>;

    // Without a provider there are no rules.
    explicit TranscriptPostProcessor(RulesProvider rules = {}) : rules_(std::move(rules)) {}

    // The current rules.
    std::vector<ReplacementRule> rules() const { return rules_ ? rules_() : std::vector<ReplacementRule>{}; }
    // Typography::normalizeDashes, then ReplacementRules::apply with rules().
    std::string process(std::string_view rawTranscript) const;

private:
    RulesProvider rules_;
};

}  // namespace kit
