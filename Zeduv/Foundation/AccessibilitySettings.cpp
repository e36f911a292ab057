/*
 * Finds and opens the desktop's accessibility settings. command() walks the colon-separated
 * XDG_CURRENT_DESKTOP names in order and maps GNOME-family and KDE names to a settings program
 * with its panel argument. It keeps the first one whose program is found on the PATH. open() runs
 * it through the replaceable launcher, by default a detached Qt process, and logs a warning when
 * it does not start.
 */
#include "Zeduv/Foundation/AccessibilitySettings.h"

#include "Zeduv/Foundation/AsciiCase.h"
#include "platform/core/Logging.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace zeduv::AccessibilitySettings {

namespace {
bool startDetached(const Command& command) {
    QStringList arguments;
    for (const auto& a : command.arguments) arguments << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(command.program), arguments);
}
}  // namespace

Launcher launcher = startDetached;

std::optional<Command> command(const std::string& currentDesktop, const std::function<bool(const std::string&)>& installed) {
    std::stringstream names(currentDesktop);
    // Example: "ubuntu:GNOME" tries UBUNTU, which has no mapping, then GNOME. An empty variable
    // yields no names, so the result is none.
    for (std::string name; std::getline(names, name, ':');) {
        // Matching ignores ASCII case, so "kde" and "KDE" map the same way.
        const std::string n = asciiUppercased(name);
        std::optional<Command> candidate;
        if (n == "GNOME" || n == "UNITY" || n == "BUDGIE" || n == "POP")
            candidate = Command{"gnome-control-center", {"universal-access"}};
        else if (n == "KDE")
            candidate = Command{"systemsettings", {"kcm_access"}};
        // A mapped program that is not installed does not end the search; a later name may still
        // match.
        if (candidate && installed(candidate->program)) return candidate;
    }
    return std::nullopt;
}

std::optional<Command> command() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return command(desktop ? desktop : "", [](const std::string& program) {
        return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
    });
}

bool open(const Command& command) {
    // A null launcher counts as a failure rather than being called.
    const bool started = launcher && launcher(command);
    if (!started) platform::core::Log::event(platform::core::Emoji::warning, "Could not open " + command.program);
    return started;
}

}  // namespace zeduv::AccessibilitySettings
