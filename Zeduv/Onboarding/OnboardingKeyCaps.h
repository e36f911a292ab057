#pragma once
// The key caps onboarding shows: the push-to-talk key the hot-key manager really watches,
// and the three global hot keys, named as everywhere else (KeyNames).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv::OnboardingKeyCaps {

// The cap of a stored "recordingHotkeyKeyCode": absent or not usable means the default key
// (Right Ctrl); otherwise the key's own name ("Left Alt", "Right Super", "Fn/Globe").
std::string hotkeyCapName(std::optional<std::int64_t> storedKeyCode);
// The same, read from the defaults.
std::string hotkeyCapName(const platform::core::Defaults& defaults);

// The ready step's rows: localisation key of the description and the key cap text.
std::vector<std::pair<std::string, std::string>> readyRows(const std::string& recordCap);

}  // namespace zeduv::OnboardingKeyCaps
