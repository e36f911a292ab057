#include "Zeduv/Dictation/HotkeyBackend.h"

#include "Zeduv/Dictation/ModifierKey.h"
#include "platform/core/Logging.h"
#include "platform/desktop/GlobalHotKey.h"
#include "platform/desktop/RawKeyMonitor.h"

#include <X11/keysym.h>

namespace zeduv {

namespace {
namespace core = platform::core;
namespace desktop = platform::desktop;

template <typename T>
struct Holder : HotkeyBackend::Token {
    explicit Holder(std::unique_ptr<T> v) : value(std::move(v)) {}
    std::unique_ptr<T> value;
};

class DesktopBackend : public HotkeyBackend {
public:
    std::unique_ptr<Token> addGlobalFlagsMonitor(FlagsHandler handler) override {
        auto monitor = desktop::RawKeyMonitor::start([handler = std::move(handler)](const desktop::RawKeyEvent& e) {
            if (e.repeat) return;
            auto key = ModifierKey::forKeysym(e.keysym);
            if (!key) return;  // only modifier keys change the flags
            handler(ModifierFlagsEvent{key->keyCode, ModifierKey::flagsForModifierMask(e.modifiers)});
        });
        if (!monitor) {
            core::Log::event(core::Emoji::warning, "HotkeyManager: no key monitor (" + monitor.error().message + ")");
            return nullptr;
        }
        return std::make_unique<Holder<desktop::RawKeyMonitor>>(std::move(monitor.value()));
    }

    std::unique_ptr<Token> addLocalFlagsMonitor(FlagsHandler) override { return nullptr; }

    std::unique_ptr<Token> addGlobalKeyDownMonitor(std::function<void()> onKeyDown) override {
        auto monitor = desktop::RawKeyMonitor::start([onKeyDown = std::move(onKeyDown)](const desktop::RawKeyEvent& e) {
            // Escape keeps its own meaning during a recording (transcribe, do not paste).
            if (!e.pressed || e.repeat || desktop::isModifierKeysym(e.keysym) || e.keysym == XK_Escape) return;
            onKeyDown();
        });
        if (!monitor) return nullptr;
        return std::make_unique<Holder<desktop::RawKeyMonitor>>(std::move(monitor.value()));
    }

    std::unique_ptr<Token> registerHotKey(const std::string& key, std::uint32_t modifiers,
                                          std::function<void()> onKeyDown) override {
        auto hotKey = desktop::GlobalHotKey::registerHotKey(key, modifiers, std::move(onKeyDown));
        if (!hotKey) {
            core::Log::event(core::Emoji::warning, "HotkeyManager: hot key " + key + " not registered (" +
                                                       hotKey.error().message + ")");
            return nullptr;
        }
        return std::make_unique<Holder<desktop::GlobalHotKey>>(std::move(hotKey.value()));
    }
};
}  // namespace

std::unique_ptr<HotkeyBackend> HotkeyBackend::desktop() { return std::make_unique<DesktopBackend>(); }

}  // namespace zeduv
