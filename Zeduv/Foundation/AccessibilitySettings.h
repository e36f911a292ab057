#pragma once
// The desktop's own accessibility panel, where one is known: GNOME's Settings
// ("gnome-control-center universal-access") and KDE's System Settings ("systemsettings
// kcm_access"). Started directly, never through a shell. Elsewhere there is no panel and
// the alerts offer no button for it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeduv::AccessibilitySettings {

struct Command {
    std::string program;
    std::vector<std::string> arguments;
    friend bool operator==(const Command&, const Command&) = default;
};

// The panel for a desktop (XDG_CURRENT_DESKTOP, a ":"-separated list) whose program is
// installed (asked of `installed` with the program's name).
std::optional<Command> command(const std::string& currentDesktop, const std::function<bool(const std::string&)>& installed);
// The panel of this session (the environment and PATH).
std::optional<Command> command();

// Starts a program with its arguments, detached; false when it cannot be started.
using Launcher = std::function<bool(const Command&)>;
// The launcher `open` uses; replaced by tests.
extern Launcher launcher;
bool open(const Command& command);

}  // namespace zeduv::AccessibilitySettings
