#pragma once
// The window that has the keyboard focus and the process behind it: EWMH
// _NET_ACTIVE_WINDOW when a window manager publishes it, else the X input focus; the
// process comes from _NET_WM_PID of that window or the nearest ancestor that has one.
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::desktop {

// The key chord an application family really binds to "paste the clipboard".
enum class PasteKeys {
    controlV,       // GUI toolkits
    controlShiftV,  // VTE terminals, Konsole, kitty, Alacritty, WezTerm, foot, ...
    shiftInsert,    // the xterm and rxvt families (they paste PRIMARY) and GUI Emacs
};

struct ActiveWindow {
    unsigned long window = 0;     // the top-level client window
    std::optional<pid_t> pid;     // absent when the client does not publish _NET_WM_PID
    std::string instanceName;     // WM_CLASS res_name ("xterm")
    std::string className;        // WM_CLASS res_class ("XTerm")

    // Whether WM_CLASS names a terminal emulator.
    bool isTerminalEmulator() const;
    // The paste chord for this window's WM_CLASS.
    PasteKeys pasteKeys() const;

    // The focused window now; nothing when there is no display or no focus.
    static std::optional<ActiveWindow> current();

    // Asks the window manager to activate this window (an EWMH _NET_ACTIVE_WINDOW request
    // from a pager); without a window manager that supports it, gives it the input focus.
    // False when there is no display or the window is gone.
    bool activate() const;
};

// Whether a WM_CLASS name (either part, any case) is one of the known terminal emulators.
bool isTerminalEmulatorClass(const std::string& name);
// The paste chord for one WM_CLASS name (either part, any case); Ctrl+V for unknown names.
PasteKeys pasteKeysForClass(const std::string& name);

}  // namespace platform::desktop
