#include "platform/desktop/RawButtonMonitor.h"

#include "platform/core/Dispatch.h"
#include "platform/desktop/X11Display.h"
#include "platform/desktop/X11EventThread.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <atomic>

namespace platform::desktop {

struct RawButtonMonitor::State {
    std::atomic<bool> alive{true};
    Handler handler;
    int xiOpcode = 0;
    std::unique_ptr<X11EventThread> thread;
};

core::Expected<std::unique_ptr<RawButtonMonitor>, core::Error> RawButtonMonitor::start(Handler handler) {
    auto display = X11Display::open();
    if (!display) return core::unexpected(core::Error{1, "no X display"});
    Display* d = display->get();
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error))
        return core::unexpected(core::Error{2, "the X server has no XInputExtension"});
    int major = 2, minor = 0;
    if (XIQueryVersion(d, &major, &minor) != Success)
        return core::unexpected(core::Error{3, "the X server lacks XInput 2"});
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawButtonPress);
    XIEventMask em;
    em.deviceid = XIAllMasterDevices;
    em.mask_len = sizeof(mask);
    em.mask = mask;
    XISelectEvents(d, DefaultRootWindow(d), &em, 1);
    XSync(d, False);

    std::unique_ptr<RawButtonMonitor> monitor(new RawButtonMonitor());
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    state->xiOpcode = opcode;
    std::weak_ptr<State> weak = state;
    state->thread = std::make_unique<X11EventThread>(std::move(display), [weak](Display* dpy, XEvent& ev) {
        auto s = weak.lock();
        if (!s) return;
        XGenericEventCookie* cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != s->xiOpcode) return;
        if (!XGetEventData(dpy, cookie)) return;
        if (cookie->evtype == XI_RawButtonPress) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            RawButtonEvent e;
            e.button = raw->detail;
            // Raw events carry no position: ask where the pointer is now.
            Window root = 0, child = 0;
            int winX = 0, winY = 0;
            unsigned int buttons = 0;
            XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &e.rootX, &e.rootY, &winX, &winY, &buttons);
            core::Dispatch::main().async([s, e] {
                if (s->alive && s->handler) s->handler(e);
            });
        }
        XFreeEventData(dpy, cookie);
    });
    monitor->state_ = std::move(state);
    return monitor;
}

RawButtonMonitor::~RawButtonMonitor() {
    if (!state_) return;
    state_->alive = false;
    auto thread = std::move(state_->thread);
    thread.reset();  // joins; queued calls see alive == false
}

}  // namespace platform::desktop
