#include "platform/desktop/ActiveWindow.h"

#include "platform/desktop/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <string_view>

namespace platform::desktop {

namespace {
constexpr std::array<std::string_view, 34> terminalClasses = {
    "xterm", "uxterm", "rxvt", "urxvt", "urxvt-unicode", "gnome-terminal", "gnome-terminal-server",
    "org.gnome.terminal", "org.gnome.console", "kgx", "konsole", "org.kde.konsole", "xfce4-terminal",
    "mate-terminal", "lxterminal", "qterminal", "terminator", "tilix", "com.gexperts.tilix", "alacritty",
    "kitty", "st", "st-256color", "wezterm", "org.wezfurlong.wezterm", "foot", "sakura", "terminology",
    "guake", "tilda", "yakuake", "eterm", "cool-retro-term", "deepin-terminal"};

// Shift+Insert: xterm and the rxvt family have no Ctrl+Shift+V (xterm types ^V) and paste
// PRIMARY; GUI Emacs yanks the clipboard on Shift+Insert and scrolls on Ctrl+V.
constexpr std::array<std::string_view, 11> shiftInsertClasses = {
    "xterm", "uxterm", "rxvt", "urxvt", "urxvt-unicode", "rxvt-unicode", "mrxvt", "aterm", "eterm", "emacs", "emacs-gtk"};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::optional<unsigned long> cardinalProperty(Display* d, Window w, const char* name, Atom type) {
    const Atom prop = XInternAtom(d, name, True);
    if (prop == None) return std::nullopt;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    X11ErrorTrap trap(d);
    const int status = XGetWindowProperty(d, w, prop, 0, 1, False, type, &actualType, &format, &count, &after, &data);
    const bool failed = trap.sync() != 0;
    std::optional<unsigned long> value;
    if (!failed && status == Success && data && actualType == type && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

std::optional<Window> parentOf(Display* d, Window w) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    X11ErrorTrap trap(d);
    const Status ok = XQueryTree(d, w, &root, &parent, &children, &n);
    const bool failed = trap.sync() != 0;
    if (children) XFree(children);
    if (!ok || failed || parent == 0 || parent == root) return std::nullopt;
    return parent;
}
}  // namespace

bool isTerminalEmulatorClass(const std::string& name) {
    const std::string l = lower(name);
    return std::find(terminalClasses.begin(), terminalClasses.end(), l) != terminalClasses.end();
}

PasteKeys pasteKeysForClass(const std::string& name) {
    const std::string l = lower(name);
    if (std::find(shiftInsertClasses.begin(), shiftInsertClasses.end(), l) != shiftInsertClasses.end())
        return PasteKeys::shiftInsert;
    if (isTerminalEmulatorClass(name)) return PasteKeys::controlShiftV;
    return PasteKeys::controlV;
}

PasteKeys ActiveWindow::pasteKeys() const {
    const PasteKeys byInstance = pasteKeysForClass(instanceName);
    return byInstance != PasteKeys::controlV ? byInstance : pasteKeysForClass(className);
}

bool ActiveWindow::isTerminalEmulator() const {
    return isTerminalEmulatorClass(instanceName) || isTerminalEmulatorClass(className);
}

std::optional<ActiveWindow> ActiveWindow::current() {
    std::unique_lock<std::mutex> lock;
    Display* d = X11Display::shared(lock);
    if (!d) return std::nullopt;
    const Window root = DefaultRootWindow(d);
    Window focus = 0;
    if (auto active = cardinalProperty(d, root, "_NET_ACTIVE_WINDOW", XA_WINDOW); active && *active != 0) {
        focus = *active;
    } else {
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (focus == None || focus == PointerRoot) return std::nullopt;
    }
    if (focus == root) return std::nullopt;

    ActiveWindow result;
    result.window = focus;
    // Walk up from the focus to the client window that names its process.
    for (std::optional<Window> w = focus; w; w = parentOf(d, *w)) {
        if (auto pid = cardinalProperty(d, *w, "_NET_WM_PID", XA_CARDINAL)) {
            result.window = *w;
            result.pid = static_cast<pid_t>(*pid);
            break;
        }
    }
    XClassHint hint{};
    X11ErrorTrap trap(d);
    const Status ok = XGetClassHint(d, result.window, &hint);
    if (trap.sync() == 0 && ok) {
        if (hint.res_name) result.instanceName = hint.res_name;
        if (hint.res_class) result.className = hint.res_class;
    }
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return result;
}

namespace {
bool supportsActiveWindow(Display* d, Window root) {
    const Atom supported = XInternAtom(d, "_NET_SUPPORTED", True);
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", True);
    if (supported == None || active == None) return false;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    X11ErrorTrap trap(d);
    const int status =
        XGetWindowProperty(d, root, supported, 0, 4096, False, XA_ATOM, &actualType, &format, &count, &after, &data);
    const bool failed = trap.sync() != 0;
    bool found = false;
    if (!failed && status == Success && data && actualType == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + count, active) != atoms + count;
    }
    if (data) XFree(data);
    return found;
}
}  // namespace

bool ActiveWindow::activate() const {
    if (window == 0) return false;
    std::unique_lock<std::mutex> lock;
    Display* d = X11Display::shared(lock);
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attributes{};
    {
        X11ErrorTrap trap(d);
        const Status ok = XGetWindowAttributes(d, window, &attributes);
        if (trap.sync() != 0 || !ok) return false;
    }
    // Asked before the trap below: it takes a trap of its own, and traps do not nest.
    const bool viaWindowManager = supportsActiveWindow(d, root);
    X11ErrorTrap trap(d);
    if (viaWindowManager) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // source: a pager (the user asked for it)
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(d, window);
        XSetInputFocus(d, window, RevertToParent, CurrentTime);
    }
    XFlush(d);
    return trap.sync() == 0;
}

}  // namespace platform::desktop

