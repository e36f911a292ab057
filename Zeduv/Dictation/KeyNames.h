#pragma once
// The names of keys as this desktop's users read them: "Right Ctrl", "Ctrl", "Alt",
// "Shift", "Super", and combinations joined with "+" ("Super+Shift+H"). Every text that
// names a key (key caps, hints, tooltips, alerts, console lines) takes its name from here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv::KeyNames {

enum class Modifier { control, alt, shift, super };

// "Ctrl", "Alt", "Shift", "Super".
std::string modifier(Modifier modifier);
// A key of a combination: one letter upper-cased ("h" → "H"), "space" → "Space", any other
// text as given ("1–3").
std::string key(const std::string& name);
// Modifiers in the order given, then the key: {super, shift} + "h" → "Super+Shift+H".
std::string chord(const std::vector<Modifier>& modifiers, const std::string& keyName);

// The push-to-talk key of a stored "recordingHotkeyKeyCode" ("Right Ctrl", "Left Alt");
// nothing stored, or a code outside the key table, names the default key.
std::string pushToTalk(std::optional<std::int64_t> storedKeyCode);
std::string pushToTalk(const platform::core::Defaults& defaults);

// The three global hot keys (Super+Shift and a letter).
std::string historyHotKey();
std::string languageHotKey();
std::string styleHotKey();

}  // namespace zeduv::KeyNames
