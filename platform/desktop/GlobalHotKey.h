#pragma once
// A key combination grabbed on the root window with XGrabKey: its key-down reaches the
// handler (on the main queue) whichever application is in front. Destroying the object
// ungrabs it. Caps Lock and Num Lock do not matter.
#include "platform/core/Expected.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::desktop {

class X11EventThread;

class GlobalHotKey {
public:
    // `key` is a key symbol name ("h"); `modifiers` are RawKeyMonitor's ModifierMask bits.
    // Fails when there is no display, the key has no key code, or another client holds
    // the combination.
    static core::Expected<std::unique_ptr<GlobalHotKey>, core::Error> registerHotKey(
        const std::string& key, std::uint32_t modifiers, std::function<void()> onKeyDown);
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

private:
    struct State;
    GlobalHotKey() = default;
    std::shared_ptr<State> state_;
    std::unique_ptr<X11EventThread> thread_;
};

}  // namespace platform::desktop
