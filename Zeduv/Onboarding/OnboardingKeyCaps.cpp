/*
 * Names the key caps that onboarding shows by passing straight through to KeyNames: the
 * push-to-talk cap from a stored code or from the defaults, and the ready step's four rows.
 */
#include "Zeduv/Onboarding/OnboardingKeyCaps.h"

#include "Zeduv/Dictation/KeyNames.h"

namespace zeduv::OnboardingKeyCaps {

std::string hotkeyCapName(std::optional<std::int64_t> stored) { return KeyNames::pushToTalk(stored); }

std::string hotkeyCapName(const platform::core::Defaults& defaults) { return KeyNames::pushToTalk(defaults); }

// The record row comes first, and its cap comes from the caller; the other three caps come from
// KeyNames.
std::vector<std::pair<std::string, std::string>> readyRows(const std::string& recordCap) {
    return {
        {"onboarding.ready.holdToRecord", recordCap},
        {"onboarding.ready.openHistory", KeyNames::historyHotKey()},
        {"onboarding.ready.switchLanguage", KeyNames::languageHotKey()},
        {"onboarding.ready.switchStyle", KeyNames::styleHotKey()},
    };
}

}  // namespace zeduv::OnboardingKeyCaps
