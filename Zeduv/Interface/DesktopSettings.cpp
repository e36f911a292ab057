/*
 * Reads and writes desktop preferences through GSettings, and parses KDE's INI-style kdeglobals
 * file by hand. Every GSettings access first checks that the schema is installed and has the key,
 * because GSettings aborts on an unknown schema or key; a missing one yields nullopt or false
 * instead. Each call opens and releases its own settings object, so nothing is cached between
 * calls.
 */
#include "Zeduv/Interface/DesktopSettings.h"

#include <gio/gio.h>

#include <cstdlib>
#include <fstream>

namespace zeduv::DesktopSettings {
namespace {

// The settings object of an installed schema that has the key, else nullptr.
GSettings* settingsFor(const char* schemaId, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    // TRUE makes the lookup also search parent schema sources.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema) return nullptr;
    if (!g_settings_schema_has_key(schema, key)) {
        g_settings_schema_unref(schema);
        return nullptr;
    }
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    // The settings object holds its own reference to the schema, so this one is released straight
    // away.
    g_settings_schema_unref(schema);
    return settings;
}

template <typename T, typename Read>
std::optional<T> readKey(const char* schema, const char* key, const char* type, Read read) {
    GSettings* s = settingsFor(schema, key);
    if (!s) return std::nullopt;
    std::optional<T> result;
    GVariant* v = g_settings_get_value(s, key);
    // A stored value of another type than requested leaves the result empty instead of being
    // misread.
    if (v && g_variant_is_of_type(v, G_VARIANT_TYPE(type))) result = read(v);
    if (v) g_variant_unref(v);
    g_object_unref(s);
    return result;
}

std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r");
    const auto e = s.find_last_not_of(" \t\r");
    // An all-blank line becomes empty; otherwise e is valid, because a non-blank character exists.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::optional<std::string> gsettingsString(const char* schema, const char* key) {
    return readKey<std::string>(schema, key, "s", [](GVariant* v) { return std::string(g_variant_get_string(v, nullptr)); });
}

std::optional<bool> gsettingsBool(const char* schema, const char* key) {
    return readKey<bool>(schema, key, "b", [](GVariant* v) { return g_variant_get_boolean(v) != FALSE; });
}

bool setGsettingsBool(const char* schema, const char* key, bool value) {
    GSettings* s = settingsFor(schema, key);
    if (!s) return false;
    const bool ok = g_settings_set_boolean(s, key, value) != FALSE;
    g_settings_sync();  // written before the next read
    g_object_unref(s);
    return ok;
}

bool setGsettingsString(const char* schema, const char* key, const char* value) {
    GSettings* s = settingsFor(schema, key);
    if (!s) return false;
    const bool ok = g_settings_set_string(s, key, value) != FALSE;
    g_settings_sync();
    g_object_unref(s);
    return ok;
}

std::optional<std::string> kdeValue(const std::filesystem::path& file, const std::string& group, const std::string& key) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line, current;
    std::optional<std::string> found;
    while (std::getline(in, line)) {
        line = trim(line);
        // Blank lines and lines starting with # are skipped as comments.
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            // The group is the text between [ and ], or the rest of the line if ] is missing.
            // Example: [General] has ] at index 8, so 7 characters from index 1 give General.
            current = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
            continue;
        }
        const auto eq = line.find('=');
        // Later matches overwrite earlier ones, so the last value for the key in the group wins; a
        // key with nothing after = gives an empty string, not nullopt.
        if (current == group && eq != std::string::npos && trim(line.substr(0, eq)) == key) found = trim(line.substr(eq + 1));
    }
    return found;
}

std::filesystem::path kdeGlobalsPath() {
    // A non-empty XDG_CONFIG_HOME takes precedence; otherwise HOME/.config is used.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::filesystem::path(x) / "kdeglobals";
    const char* home = std::getenv("HOME");
    // Without HOME the result is the relative path .config/kdeglobals.
    return std::filesystem::path(home ? home : "") / ".config" / "kdeglobals";
}

}  // namespace zeduv::DesktopSettings
