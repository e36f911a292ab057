#pragma once
// A global watch of the Escape key: every key-down of Escape, whichever application is in
// front, reaches the handler on the main queue (auto-repeat ignored). Destroying the
// object removes the watch. Nothing is grabbed: the focused application still gets Escape.
#include <functional>
#include <memory>

namespace platform::desktop {
class RawKeyMonitor;
}

namespace zeduv {

class EscapeKeyMonitor {
public:
    // nullptr when no key monitor can be installed (no X display).
    static std::unique_ptr<EscapeKeyMonitor> start(std::function<void()> onEscape);
    ~EscapeKeyMonitor();
    EscapeKeyMonitor(const EscapeKeyMonitor&) = delete;
    EscapeKeyMonitor& operator=(const EscapeKeyMonitor&) = delete;

private:
    EscapeKeyMonitor() = default;
    std::unique_ptr<platform::desktop::RawKeyMonitor> monitor_;
};

}  // namespace zeduv
