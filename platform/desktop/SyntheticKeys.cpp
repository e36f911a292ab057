/*
 * Posts key chords through XTest on the shared display, and keeps a process-wide queue, guarded by
 * echoMutex, of each key event it is about to make so a key monitor can tell them from the user's.
 * postChord fills the queue before it sends the events, so consumeEcho, called for each event the
 * monitor sees, finds them in the same order. Entries not consumed within a second are dropped.
 */
#include "platform/desktop/SyntheticKeys.h"

#include "platform/desktop/RawKeyMonitor.h"
#include "platform/desktop/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <deque>
#include <mutex>

namespace platform::desktop::SyntheticKeys {

namespace {
using Clock = std::chrono::steady_clock;
// One expected event: its key code, whether it is a press, and when it stops counting.
struct Echo {
    unsigned keycode;
    bool pressed;
    Clock::time_point expires;
};
std::mutex echoMutex;
std::deque<Echo> echoes;
constexpr auto echoLifetime = std::chrono::seconds(1);

bool isModifier(KeySym sym) { return isModifierKeysym(sym); }

bool hasXTest(Display* d) {
    int ev = 0, err = 0, major = 0, minor = 0;
    return XTestQueryExtension(d, &ev, &err, &major, &minor);
}
}  // namespace

bool available() {
    std::unique_lock<std::mutex> lock;
    Display* d = X11Display::shared(lock);
    return d && hasXTest(d);
}

bool consumeEcho(unsigned keycode, bool pressed) {
    std::lock_guard<std::mutex> guard(echoMutex);
    const auto now = Clock::now();
    while (!echoes.empty() && echoes.front().expires < now) echoes.pop_front();
    // Only the oldest live entry is compared, and a mismatch leaves the queue untouched, so an
    // unrelated event in between does not drop the expectations.
    if (echoes.empty() || echoes.front().keycode != keycode || echoes.front().pressed != pressed) return false;
    echoes.pop_front();
    return true;
}

bool postChord(const std::vector<std::string>& keys) {
    std::unique_lock<std::mutex> lock;
    Display* d = X11Display::shared(lock);
    if (!d || !hasXTest(d)) return false;
    std::vector<KeyCode> codes;
    for (const auto& name : keys) {
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
        // Every name is resolved before any event is sent, so one unknown name posts nothing at
        // all.
        if (code == 0) return false;
        codes.push_back(code);
    }
    // Modifier keys held right now (the user's, or a stuck one).
    char keymap[32] = {};
    XQueryKeymap(d, keymap);
    std::vector<KeyCode> held;
    // XQueryKeymap gives one bit per key code, eight per byte; key code 50, for instance, is bit 2
    // of byte 6.
    for (int code = 8; code < 256; ++code) {
        if (!(keymap[code / 8] & (1 << (code % 8)))) continue;
        const KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0);
        if (isModifier(sym)) held.push_back(static_cast<KeyCode>(code));
    }
    {
        // The key events this chord makes, in the order the server will report them: none
        // of them is the user's (a paste during a recording is no shortcut either).
        std::lock_guard<std::mutex> guard(echoMutex);
        // Queued before sending, so a monitor on another thread never sees an event ahead of its
        // entry; for Control_L+v with Shift_L held the queue reads Shift up, Control down, v down,
        // v up, Control up, Shift down.
        const auto expires = Clock::now() + echoLifetime;
        auto expect = [&](KeyCode c, bool pressed) { echoes.push_back({c, pressed, expires}); };
        for (KeyCode c : held) expect(c, false);
        for (KeyCode c : codes) expect(c, true);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) expect(*it, false);
        for (KeyCode c : held) expect(c, true);
    }
    for (KeyCode c : held) XTestFakeKeyEvent(d, c, False, CurrentTime);
    for (KeyCode c : codes) XTestFakeKeyEvent(d, c, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
    for (KeyCode c : held) XTestFakeKeyEvent(d, c, True, CurrentTime);
    // Waits until the server has handled every faked event, so the chord has been delivered when
    // this returns.
    XSync(d, False);
    return true;
}

}  // namespace platform::desktop::SyntheticKeys
