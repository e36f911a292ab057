/*
 * Builds the list of suggested recogniser languages. rank reduces each system identifier, then
 * each keyboard identifier, to its base code with baseCode. It keeps a code only when the known
 * set holds it and it has not been taken yet, and it stops at the limit. knownCodes supplies the
 * known set from the recogniser's language table.
 */
#include "kit/SuggestedLanguages.h"

#include "kit/WhisperLanguages.h"
#include "platform/core/Text.h"

namespace kit::SuggestedLanguages {

std::string baseCode(const std::string& identifier) {
    std::string lower = platform::core::Text::lowercased(identifier);
    // Example: "zh-Hant_TW" becomes "zh-hant_tw", which is cut at the first "-" to give "zh".
    const auto cut = lower.find_first_of("-_");
    return cut == std::string::npos ? lower : lower.substr(0, cut);
}

std::vector<Suggestion> rank(const std::vector<std::string>& system, const std::vector<std::string>& keyboard,
                             const std::set<std::string>& known, std::size_t limit) {
    std::vector<Suggestion> out;
    std::set<std::string> taken;
    auto walk = [&](const std::vector<std::string>& identifiers, Source source) {
        for (const auto& identifier : identifiers) {
            // Once the limit is reached, the keyboard walk also returns at its first identifier; a
            // limit of 0 gives an empty list.
            if (out.size() >= limit) return;
            std::string base = baseCode(identifier);
            // A code that appears in both lists keeps the Source of its first sighting, so it is
            // tagged system.
            if (!known.contains(base) || taken.contains(base)) continue;
            taken.insert(base);
            out.push_back({std::move(base), source});
        }
    };
    walk(system, Source::system);
    walk(keyboard, Source::keyboard);
    return out;
}

std::set<std::string> knownCodes() {
    std::set<std::string> codes;
    // The set drops any code the table lists twice.
    for (const auto& language : WhisperLanguages::all()) codes.insert(language.code);
    return codes;
}

}  // namespace kit::SuggestedLanguages
