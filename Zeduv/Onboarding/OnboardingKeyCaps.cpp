#include "Zeduv/Onboarding/OnboardingKeyCaps.h"

#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/ModifierKey.h"
#include "platform/core/Defaults.h"

namespace zeduv::OnboardingKeyCaps {

std::string hotkeyCapName(std::optional<std::int64_t> stored) {
    // The key the hot-key manager watches: nothing stored (or nonsense) is the default key.
    const std::int64_t code = !stored || *stored <= 0 || *stored > 0xFFFF ? ModifierKey::defaultKeyCode : *stored;
    switch (code) {
        case 54:
        case 55: return "Super";
        case 56:
        case 60: return "⇧";
        case 58:
        case 61: return "⌥";
        case 59:
        case 62: return "⌃";
        default: return "fn";
    }
}

std::string hotkeyCapName(const platform::core::Defaults& defaults) {
    const char* key = HotkeyManager::recordingHotkeyKeyCodeKey;
    if (!defaults.object(key)) return hotkeyCapName(std::nullopt);
    return hotkeyCapName(defaults.integer(key));
}

std::vector<std::pair<std::string, std::string>> readyRows(const std::string& recordCap) {
    return {
        {"onboarding.ready.holdToRecord", recordCap},
        {"onboarding.ready.openHistory", "Super ⇧ H"},
        {"onboarding.ready.switchLanguage", "Super ⇧ L"},
        {"onboarding.ready.switchStyle", "Super ⇧ Y"},
    };
}

}  // namespace zeduv::OnboardingKeyCaps
