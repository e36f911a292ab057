#pragma once
// Where the hot-key manager gets its key events from: modifier-flag monitors and global
// key combinations. The desktop backend watches X11 (XInput2 raw events, XGrabKey); tests
// give a fake.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zeduv {

// A modifier key went down or up: the key's stored code and the flags held afterwards.
struct ModifierFlagsEvent {
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
};

class HotkeyBackend {
public:
    // Keeps a monitor or a registration alive; destroying it removes it.
    struct Token {
        virtual ~Token() = default;
    };
    using FlagsHandler = std::function<void(const ModifierFlagsEvent&)>;

    virtual ~HotkeyBackend() = default;
    // Sees modifier keys whichever application is in front; nullptr when it cannot be installed.
    virtual std::unique_ptr<Token> addGlobalFlagsMonitor(FlagsHandler handler) = 0;
    // Sees modifier keys while one of our own windows has the focus; nullptr where the
    // global monitor already sees them (X11: raw events include our own windows).
    virtual std::unique_ptr<Token> addLocalFlagsMonitor(FlagsHandler handler) = 0;
    // Sees every key that is no modifier going down (not repeats, not Escape, not our own
    // synthetic keys), whichever application is in front; nullptr when it cannot be installed.
    virtual std::unique_ptr<Token> addGlobalKeyDownMonitor(std::function<void()> onKeyDown) {
        (void)onKeyDown;
        return nullptr;
    }
    // `key` is a key symbol name ("h"), `modifiers` RawKeyMonitor's ModifierMask bits.
    virtual std::unique_ptr<Token> registerHotKey(const std::string& key, std::uint32_t modifiers,
                                                  std::function<void()> onKeyDown) = 0;

    // The X11 desktop.
    static std::unique_ptr<HotkeyBackend> desktop();
};

}  // namespace zeduv
