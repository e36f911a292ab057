/*
 * Turns modifiers, keys and chords into their localised display names, and resolves the stored
 * push-to-talk code to the name of its key-table row. When no row matches the stored code, it
 * names the default key's row instead.
 */
#include "Zeduv/Dictation/KeyNames.h"

#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/ModifierKey.h"
#include "Zeduv/Foundation/L.h"
#include "platform/core/Defaults.h"

namespace zeduv::KeyNames {

std::string modifier(Modifier m) {
    switch (m) {
        case Modifier::control: return L("key.ctrl");
        case Modifier::alt: return L("key.alt");
        case Modifier::shift: return L("key.shift");
        case Modifier::super: return L("key.super");
    }
    // Reached only when m holds a value outside the four enumerators; the name is then empty.
    return {};
}

std::string key(const std::string& name) {
    if (name == "space") return L("key.space");
    // Only a single lower-case ASCII letter is shifted by offset, so "h" gives 'h' - 'a' + 'A' =
    // 'H'; "H", "F1" or "é" come back unchanged.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return std::string(1, static_cast<char>(name[0] - 'a' + 'A'));
    return name;
}

std::string chord(const std::vector<Modifier>& modifiers, const std::string& keyName) {
    std::string text;
    // Each modifier is followed by "+" and the key comes last, so there is no trailing separator.
    for (Modifier m : modifiers) text += modifier(m) + "+";
    return text + key(keyName);
}

std::string pushToTalk(std::optional<std::int64_t> stored) {
    // The key the hot-key manager watches: nothing stored (or nonsense) is the default key.
    const bool usable = stored && *stored > 0 && *stored <= 0xFFFF;
    // The range test runs before the narrowing cast, so a code such as 65598 is rejected instead
    // of wrapping to 62 (Right Control).
    const auto row = usable ? ModifierKey::find(static_cast<std::uint16_t>(*stored)) : std::nullopt;
    if (row) return row->name;
    // Also reached for a code inside the range that no row holds, e.g. 5; the result is empty only
    // if the default code is missing from the table too.
    const auto fallback = ModifierKey::find(ModifierKey::defaultKeyCode);
    return fallback ? fallback->name : std::string();
}

std::string pushToTalk(const platform::core::Defaults& defaults) {
    const char* k = HotkeyManager::recordingHotkeyKeyCodeKey;
    // Presence is checked first, so an absent setting takes the nothing-stored path whatever
    // integer() reports for a missing key.
    if (!defaults.object(k)) return pushToTalk(std::nullopt);
    return pushToTalk(defaults.integer(k));
}

// Each of the three is Super+Shift and a lower-case letter that key() upper-cases.
std::string historyHotKey() { return chord({Modifier::super, Modifier::shift}, "h"); }
std::string languageHotKey() { return chord({Modifier::super, Modifier::shift}, "l"); }
std::string styleHotKey() { return chord({Modifier::super, Modifier::shift}, "y"); }

}  // namespace zeduv::KeyNames
