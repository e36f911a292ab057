#include "platform/desktop/RawKeyMonitor.h"

#include "platform/core/Dispatch.h"
#include "platform/desktop/SyntheticKeys.h"
#include "platform/desktop/X11EventThread.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

std::uint32_t modifierGroupOf(unsigned long keysym) {
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R: return modifierShift;
    case XK_Control_L:
    case XK_Control_R: return modifierControl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_ISO_Level3_Shift: return modifierAlt;
    case XK_Super_L:
    case XK_Super_R: return modifierSuper;
    default: return 0;
    }
}

bool isModifierKeysym(unsigned long keysym) {
    return modifierGroupOf(keysym) != 0 || IsModifierKey(keysym) || keysym == XK_Caps_Lock || keysym == XK_Shift_Lock ||
           keysym == XK_Num_Lock || keysym == XK_Scroll_Lock;
}

struct RawKeyMonitor::Listener {
    std::atomic<bool> alive{true};
    Handler handler;
};

namespace {
// The one XInput2 connection of the process and the monitors listening to it.
struct Hub {
    std::mutex mutex;
    std::vector<std::shared_ptr<RawKeyMonitor::Listener>> listeners;
    std::unique_ptr<X11EventThread> thread;
    std::string displayName;
    int xiOpcode = 0;
    std::map<unsigned, unsigned long> held;  // keycode -> keysym (event thread only)
};

Hub& hub() {
    static Hub* h = new Hub();  // lives for the process: the reading thread may outlast statics
    return *h;
}

void dispatch(Display* dpy, XEvent& ev) {
    Hub& h = hub();
    XGenericEventCookie* cookie = &ev.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != h.xiOpcode) return;
    if (!XGetEventData(dpy, cookie)) return;
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        RawKeyEvent e;
        e.keycode = static_cast<unsigned>(raw->detail);
        e.keysym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(e.keycode), 0, 0);
        e.pressed = cookie->evtype == XI_RawKeyPress;
        if (e.pressed) {
            e.repeat = h.held.count(e.keycode) > 0;
            h.held[e.keycode] = e.keysym;
        } else {
            h.held.erase(e.keycode);
        }
        for (const auto& [code, sym] : h.held) e.modifiers |= modifierGroupOf(sym);
        // The modifier releases and presses around our own paste chord are not the user's.
        if (!SyntheticKeys::consumeEcho(e.keycode, e.pressed)) {
            std::lock_guard<std::mutex> guard(h.mutex);
            for (const auto& listener : h.listeners) {
                core::Dispatch::main().async([listener, e] {
                    if (listener->alive && listener->handler) listener->handler(e);
                });
            }
        }
    }
    XFreeEventData(dpy, cookie);
}

std::optional<core::Error> connectHub(Hub& h) {
    const char* env = std::getenv("DISPLAY");
    const std::string name = env ? env : "";
    if (h.thread && h.displayName == name) return std::nullopt;
    h.thread.reset();
    h.held.clear();
    auto display = X11Display::open();
    if (!display) return core::Error{1, "no X display"};
    Display* d = display->get();
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error))
        return core::Error{2, "the X server has no XInputExtension"};
    int major = 2, minor = 0;
    if (XIQueryVersion(d, &major, &minor) != Success) return core::Error{3, "the X server lacks XInput 2"};

    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    XIEventMask em;
    em.deviceid = XIAllMasterDevices;
    em.mask_len = sizeof(mask);
    em.mask = mask;
    XISelectEvents(d, DefaultRootWindow(d), &em, 1);
    XSync(d, False);
    h.xiOpcode = opcode;
    h.displayName = name;
    h.thread = std::make_unique<X11EventThread>(std::move(display), dispatch);
    return std::nullopt;
}
}  // namespace

core::Expected<std::unique_ptr<RawKeyMonitor>, core::Error> RawKeyMonitor::start(Handler handler) {
    Hub& h = hub();
    std::unique_lock<std::mutex> lock(h.mutex);
    const bool needsThread = h.listeners.empty() || !h.thread;
    if (needsThread) {
        lock.unlock();  // the old thread may be dispatching and need the mutex
        if (auto error = connectHub(h)) return core::unexpected(*error);
        lock.lock();
    }
    std::unique_ptr<RawKeyMonitor> monitor(new RawKeyMonitor());
    monitor->listener_ = std::make_shared<Listener>();
    monitor->listener_->handler = std::move(handler);
    h.listeners.push_back(monitor->listener_);
    return monitor;
}

RawKeyMonitor::~RawKeyMonitor() {
    Hub& h = hub();
    listener_->alive = false;
    std::unique_lock<std::mutex> lock(h.mutex);
    std::erase(h.listeners, listener_);
    if (h.listeners.empty()) {
        auto thread = std::move(h.thread);
        lock.unlock();
        thread.reset();  // joins outside the lock
    }
}

}  // namespace platform::desktop
