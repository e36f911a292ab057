#pragma once
// Reads the desktop's own settings: GNOME's through GSettings (only when the schema is
// installed: creating settings for a missing schema aborts the process) and KDE's kdeglobals.
#include <filesystem>
#include <optional>
#include <string>

namespace zeduv::DesktopSettings {

// A string or boolean key of a GSettings schema; nullopt when the schema or the key is not
// installed or the key has another type.
std::optional<std::string> gsettingsString(const char* schema, const char* key);
std::optional<bool> gsettingsBool(const char* schema, const char* key);
// Writes a boolean key (tests run it against the in-memory backend); false when the
// schema or key is missing.
bool setGsettingsBool(const char* schema, const char* key, bool value);
bool setGsettingsString(const char* schema, const char* key, const char* value);

// A value from an INI-style kdeglobals file: "[group]" then "key=value".
std::optional<std::string> kdeValue(const std::filesystem::path& file, const std::string& group, const std::string& key);
// $XDG_CONFIG_HOME/kdeglobals, else ~/.config/kdeglobals.
std::filesystem::path kdeGlobalsPath();

}  // namespace zeduv::DesktopSettings
