#pragma once
// The keys a user may choose as the push-to-talk key. Each row keeps the key code under
// which the setting "recordingHotkeyKeyCode" stores it (the codes of the original
// keyboard layout table, so stored settings stay valid) and names the X11 key symbols that
// stand for it. Fn/Globe never reaches an X11 client: its row stays so a stored choice is
// recognised, but it cannot be watched (`isAvailable` false) and the default becomes
// Right Control.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

struct ModifierKey {
    std::uint16_t keyCode = 0;  // the stored code
    std::string name;           // localised display name
    std::uint64_t flag = 0;     // the modifier-flag mask the key sets (shared by left and right)
    std::vector<unsigned long> keysyms;  // X11 key symbols of this key; empty: no X11 event

    bool isAvailable() const { return !keysyms.empty(); }

    // Modifier-flag masks (the stored values of the original modifier flags).
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
    static constexpr std::uint64_t functionFlag = 0x800000;

    static constexpr std::uint16_t fnGlobeKeyCode = 63;
    static constexpr std::uint16_t rightControlKeyCode = 62;
    // The push-to-talk key when none is stored (Fn/Globe cannot be watched on X11).
    static constexpr std::uint16_t defaultKeyCode = rightControlKeyCode;

    // The nine rows, in menu order; names looked up through L each time.
    static std::vector<ModifierKey> all();
    static std::optional<ModifierKey> find(std::uint16_t keyCode);
    // The row an X11 key symbol belongs to.
    static std::optional<ModifierKey> forKeysym(unsigned long keysym);
    // The flags set while the given X11 modifier groups (RawKeyMonitor's ModifierMask) are held.
    static std::uint64_t flagsForModifierMask(std::uint32_t mask);
};

}  // namespace zeduv
