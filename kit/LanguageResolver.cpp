/*
 * Trims spaces and tabs from the configured code and lower-cases it, so " De " counts as "de" and
 * " AUTO " as automatic. A detection then qualifies by comparison with the floor: with the default
 * -0.8, a confidence of -0.5 is used and -0.9 is not.
 */
#include "kit/LanguageResolver.h"

#include "kit/LanguageCycle.h"
#include "kit/LanguageSearch.h"
#include "platform/core/Text.h"

namespace kit {

LanguageChoice LanguageResolver::resolve(const std::string& configured, const std::optional<Detection>& detection,
                                         const std::optional<std::string>& remembered) const {
    const std::string code = platform::core::Text::lowercased(LanguageSearch::trimmedQuery(configured));
    // A blank configured code and "auto" both fall through to detection.
    if (!code.empty() && code != LanguageCycle::autoCode) return LanguageChoice::configured(code);
    // NaN compares false, so it never reaches the floor.
    if (detection && detection->second >= confidenceFloor) return LanguageChoice::detected(detection->first);
    // The remembered code is returned exactly as given.
    if (remembered) return LanguageChoice::remembered(*remembered);
    return LanguageChoice::unknown();
}

}  // namespace kit
