#include "Zeduv/Dictation/EscapeKeyMonitor.h"

#include "platform/desktop/RawKeyMonitor.h"

#include <X11/keysym.h>

namespace zeduv {

std::unique_ptr<EscapeKeyMonitor> EscapeKeyMonitor::start(std::function<void()> onEscape) {
    auto monitor = platform::desktop::RawKeyMonitor::start([onEscape = std::move(onEscape)](const platform::desktop::RawKeyEvent& e) {
        if (e.keysym == XK_Escape && e.pressed && !e.repeat && onEscape) onEscape();
    });
    if (!monitor) return nullptr;
    std::unique_ptr<EscapeKeyMonitor> watch(new EscapeKeyMonitor());
    watch->monitor_ = std::move(monitor.value());
    return watch;
}

EscapeKeyMonitor::~EscapeKeyMonitor() = default;

}  // namespace zeduv
