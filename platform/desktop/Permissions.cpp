// GLib before Qt: Qt defines "signals" as a macro, which GIO uses as a name.
#include <gio/gio.h>

#include "platform/desktop/Permissions.h"

#include "platform/desktop/Accessibility.h"
#include "platform/desktop/SyntheticKeys.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>


#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace platform::desktop::Permissions {

namespace {
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

bool startDetached(const PanelCommand& command) {
    QStringList arguments;
    for (const auto& a : command.arguments) arguments << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(command.program), arguments);
}

constexpr int busTimeoutMs = 1500;
}  // namespace

bool canPostKeys() { return SyntheticKeys::available(); }

bool accessibilityBusReachable() { return Accessibility::busReachable(); }

bool accessibilityTrusted() { return canPostKeys() && accessibilityBusReachable(); }

bool microphoneAvailable() { return !QMediaDevices::defaultAudioInput().isNull(); }

bool enableAccessibility() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    // Auto-start allowed: setting the property is what brings the accessibility bus up.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (error) g_error_free(error);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

std::optional<PanelCommand> panelCommand(Panel panel, const std::string& currentDesktop,
                                         const std::function<bool(const std::string&)>& installed) {
    std::stringstream names(currentDesktop);
    for (std::string name; std::getline(names, name, ':');) {
        const std::string n = upper(name);
        std::optional<PanelCommand> candidate;
        if (n == "GNOME" || n == "UNITY" || n == "BUDGIE" || n == "POP")
            candidate = PanelCommand{"gnome-control-center", {panel == Panel::accessibility ? "universal-access" : "sound"}};
        else if (n == "KDE")
            candidate = PanelCommand{"systemsettings", {panel == Panel::accessibility ? "kcm_access" : "kcm_pulseaudio"}};
        if (candidate && installed && installed(candidate->program)) return candidate;
    }
    return std::nullopt;
}

std::optional<PanelCommand> panelCommand(Panel panel) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return panelCommand(panel, desktop ? desktop : "", [](const std::string& program) {
        return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
    });
}

PanelLauncher panelLauncher = startDetached;

bool openPanel(Panel panel) {
    auto command = panelCommand(panel);
    return command && panelLauncher && panelLauncher(*command);
}

}  // namespace platform::desktop::Permissions
