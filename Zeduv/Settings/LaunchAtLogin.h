#pragma once
// Starting Zeduv when the user logs in: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/zeduv.desktop (~/.config/autostart/zeduv.desktop), whose Exec
// line runs this binary. The entry counts as on when it exists and does not say Hidden=true
// (the desktop's way to switch a copied entry off).
#include "platform/core/Expected.h"

#include <filesystem>
#include <string>

namespace zeduv {

class LaunchAtLogin {
public:
    static constexpr const char* fileName = "zeduv.desktop";

    // `autostartFolder` empty: $XDG_CONFIG_HOME/autostart; `executable` empty: this process's
    // binary (/proc/self/exe).
    explicit LaunchAtLogin(std::filesystem::path autostartFolder = {}, std::filesystem::path executable = {});

    std::filesystem::path entryPath() const { return folder_ / fileName; }
    bool isEnabled() const;
    // Writes the entry (on) or removes it (off).
    platform::core::Expected<void, platform::core::Error> setEnabled(bool on);

    // The Exec value that runs `path` with no arguments: the path as one quoted argument
    // (", `, $ and \ escaped), then the string escapes of the file format (\ doubled,
    // line breaks as \n), and % doubled.
    static std::string execValue(const std::string& path);
    // The entry's text.
    static std::string entryText(const std::string& executable);
    // Whether an entry's text switches it off (Hidden=true in its [Desktop Entry] group).
    static bool isHidden(const std::string& text);

private:
    std::filesystem::path folder_;
    std::filesystem::path executable_;
};

}  // namespace zeduv
