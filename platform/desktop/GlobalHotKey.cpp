#include "platform/desktop/GlobalHotKey.h"

#include "platform/core/Dispatch.h"
#include "platform/desktop/RawKeyMonitor.h"
#include "platform/desktop/X11EventThread.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <vector>

namespace platform::desktop {

struct GlobalHotKey::State {
    std::atomic<bool> alive{true};
    std::function<void()> onKeyDown;
    KeyCode keycode = 0;
    unsigned modifiers = 0;
    bool down = false;  // event thread only: swallows auto-repeat
};

namespace {
// The X modifier bit (Mod1..Mod5) that carries a key symbol in the current mapping.
unsigned modifierBitFor(Display* d, KeySym sym, unsigned fallback) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return fallback;
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map) return fallback;
    unsigned bit = fallback;
    for (int mod = 0; mod < 8; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[mod * map->max_keypermod + k] == code) bit = 1u << mod;
    XFreeModifiermap(map);
    return bit;
}

unsigned xModifiers(Display* d, std::uint32_t mask) {
    unsigned m = 0;
    if (mask & modifierShift) m |= ShiftMask;
    if (mask & modifierControl) m |= ControlMask;
    if (mask & modifierAlt) m |= modifierBitFor(d, XK_Alt_L, Mod1Mask);
    if (mask & modifierSuper) m |= modifierBitFor(d, XK_Super_L, Mod4Mask);
    return m;
}

// Caps Lock and Num Lock variants of one combination.
std::vector<unsigned> lockVariants(Display* d, unsigned modifiers) {
    const unsigned numLock = modifierBitFor(d, XK_Num_Lock, Mod2Mask);
    return {modifiers, modifiers | LockMask, modifiers | numLock, modifiers | LockMask | numLock};
}
}  // namespace

core::Expected<std::unique_ptr<GlobalHotKey>, core::Error> GlobalHotKey::registerHotKey(
    const std::string& key, std::uint32_t modifiers, std::function<void()> onKeyDown) {
    auto display = X11Display::open();
    if (!display) return core::unexpected(core::Error{1, "no X display"});
    Display* d = display->get();
    const KeySym sym = XStringToKeysym(key.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) return core::unexpected(core::Error{2, "no key code for " + key});

    auto state = std::make_shared<State>();
    state->onKeyDown = std::move(onKeyDown);
    state->keycode = code;
    state->modifiers = xModifiers(d, modifiers);
    const Window root = DefaultRootWindow(d);
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    {
        X11ErrorTrap trap(d);
        for (unsigned m : lockVariants(d, state->modifiers))
            XGrabKey(d, code, m, root, False, GrabModeAsync, GrabModeAsync);
        if (trap.sync() != 0) {
            for (unsigned m : lockVariants(d, state->modifiers)) XUngrabKey(d, code, m, root);
            return core::unexpected(core::Error{3, "another client holds the combination"});
        }
    }
    XSelectInput(d, root, KeyPressMask | KeyReleaseMask);
    XSync(d, False);

    std::unique_ptr<GlobalHotKey> hotKey(new GlobalHotKey());
    hotKey->state_ = state;
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;
    hotKey->thread_ = std::make_unique<X11EventThread>(std::move(display), [state, relevant](Display*, XEvent& ev) {
        if (ev.type != KeyPress && ev.type != KeyRelease) return;
        if (ev.xkey.keycode != state->keycode) return;
        if (ev.type == KeyRelease) {
            state->down = false;
            return;
        }
        if ((ev.xkey.state & relevant) != (state->modifiers & relevant) || state->down) return;
        state->down = true;
        core::Dispatch::main().async([state] {
            if (state->alive && state->onKeyDown) state->onKeyDown();
        });
    });
    return hotKey;
}

GlobalHotKey::~GlobalHotKey() {
    if (state_) state_->alive = false;
    if (thread_) {
        Display* d = thread_->display();
        const Window root = DefaultRootWindow(d);
        for (unsigned m : lockVariants(d, state_->modifiers)) XUngrabKey(d, state_->keycode, m, root);
        XFlush(d);
    }
    thread_.reset();
}

}  // namespace platform::desktop
