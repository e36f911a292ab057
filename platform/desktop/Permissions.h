#pragma once
// What the desktop lets us do. There is no per-application grant on X11: any client may
// post keys and read the accessibility tree, so the checks are whether the facilities are
// there at all.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop::Permissions {
// Synthetic key strokes can be posted: an X display with the XTest extension.
bool canPostKeys();
// The accessibility bus answers, so caret context can be read.
bool accessibilityBusReachable();
// Both: the desktop's counterpart of a process trusted for Accessibility.
bool accessibilityTrusted();
// The desktop's counterpart of microphone access: the sound system offers an input
// device (sandboxes and sound servers that refuse access show none). Needs a Qt application.
bool microphoneAvailable();

// Asks the desktop to switch its accessibility support on (org.a11y.Status.IsEnabled on the
// session bus, which also starts the accessibility bus where the session can). The nearest
// thing the desktop has to asking for Accessibility trust; false when the session bus or
// its accessibility service does not answer.
bool enableAccessibility();

// The desktop's own settings panels for the two permissions.
enum class Panel { accessibility, sound };

struct PanelCommand {
    std::string program;
    std::vector<std::string> arguments;
    friend bool operator==(const PanelCommand&, const PanelCommand&) = default;
};

// The panel for a desktop (XDG_CURRENT_DESKTOP, a ":"-separated list) whose program is
// installed (asked of `installed` with the program's name): GNOME's Settings
// ("gnome-control-center universal-access" / "sound") and KDE's System Settings
// ("systemsettings kcm_access" / "kcm_pulseaudio"). None elsewhere.
std::optional<PanelCommand> panelCommand(Panel panel, const std::string& currentDesktop,
                                         const std::function<bool(const std::string&)>& installed);
// The panel of this session (the environment and PATH).
std::optional<PanelCommand> panelCommand(Panel panel);

// Starts a program with its arguments, detached and without a shell; false when it cannot
// be started. Replaced by tests.
using PanelLauncher = std::function<bool(const PanelCommand&)>;
extern PanelLauncher panelLauncher;
// Opens this session's panel; false when there is none or it could not be started.
bool openPanel(Panel panel);
}  // namespace platform::desktop::Permissions
