/*
 * Collects the languages the system points to: the locale's preferred languages, and the
 * keyboard's. The keyboard's come from GNOME's input sources when these are readable and
 * non-empty, otherwise from the layout field of the X server's _XKB_RULES_NAMES. Every reader is
 * reached through a Sources bundle of functions, so keyboardLanguages and suggestions work the
 * same on the readers from systemSources or on injected ones. suggestions hands both lists, the
 * known codes and the limit to kit::SuggestedLanguages::rank, and suggestedCodes keeps only the
 * codes of that ranking.
 */
#include "Zeduv/Lexicon/SystemLanguageProbe.h"

#include "Zeduv/Foundation/L.h"
#include "platform/desktop/X11Display.h"

#include <gio/gio.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace zeduv {
namespace {

constexpr const char* inputSourcesSchema = "org.gnome.desktop.input-sources";
constexpr const char* sourcesKey = "sources";

}  // namespace

SystemLanguageProbe::Sources SystemLanguageProbe::systemSources() {
    return {readGnomeInputSources, readXkbLayouts, [] { return Localization::systemPreferredLanguages(); }};
}

bool SystemLanguageProbe::inGnomeSession() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktops == nullptr) return false;
    const std::string list(desktops);
    // The variable is a colon-separated list and each piece is compared whole, so "ubuntu:GNOME"
    // matches and "GNOME-Classic" does not. Allowing start == size also checks the empty piece
    // after a trailing colon.
    for (std::size_t start = 0; start <= list.size();) {
        const auto end = list.find(':', start);
        if (list.substr(start, end - start) == "GNOME") return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::optional<std::vector<kit::KeyboardLayoutLanguages::InputSource>> SystemLanguageProbe::readGnomeInputSources() {
    // Outside a GNOME session the stored sources are nobody's, and reading them through dconf
    // would tie the process to the session bus (GLib ends the process when that bus goes).
    if (!inGnomeSession()) return std::nullopt;
    // g_settings_new aborts the process on a schema that is not installed: look it up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return std::nullopt;
    // TRUE also searches the parent schema sources; a missing schema gives null here.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, inputSourcesSchema, TRUE);
    if (schema == nullptr) return std::nullopt;
    const bool hasKey = g_settings_schema_has_key(schema, sourcesKey);
    GSettingsSchemaKey* key = hasKey ? g_settings_schema_get_key(schema, sourcesKey) : nullptr;
    // The key must be an array of string pairs, the form the "(&s&s)" iteration below reads; any
    // other type gives nullopt.
    const bool rightType = key != nullptr && g_variant_type_equal(g_settings_schema_key_get_value_type(key),
                                                                  G_VARIANT_TYPE("a(ss)"));
    if (key != nullptr) g_settings_schema_key_unref(key);
    if (!rightType) {
        g_settings_schema_unref(schema);
        return std::nullopt;
    }
    // The GSettings object keeps its own reference to the schema, so the lookup's reference can be
    // dropped right after.
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    GVariant* value = g_settings_get_value(settings, sourcesKey);
    std::vector<kit::KeyboardLayoutLanguages::InputSource> out;
    GVariantIter iter;
    // type and id point into value's storage, so they are used only before value is released
    // below.
    g_variant_iter_init(&iter, value);
    const gchar* type = nullptr;
    const gchar* id = nullptr;
    while (g_variant_iter_next(&iter, "(&s&s)", &type, &id)) out.emplace_back(type, id);
    g_variant_unref(value);
    g_object_unref(settings);
    return out;
}

std::optional<std::string> SystemLanguageProbe::readXkbLayouts() {
    auto display = platform::desktop::X11Display::open();
    if (!display) return std::nullopt;
    Display* d = display->get();
    // With only_if_exists set, a server on which the property was never set returns None instead
    // of creating the atom.
    const Atom property = XInternAtom(d, "_XKB_RULES_NAMES", True);
    if (property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so at most 4096 bytes are read; False leaves the property on
    // the root window.
    const int status = XGetWindowProperty(d, DefaultRootWindow(d), property, 0, 1024, False, XA_STRING, &type,
                                          &format, &count, &after, &data);
    if (status != Success || data == nullptr) return std::nullopt;
    std::optional<std::string> layouts;
    if (type == XA_STRING && format == 8) {
        // Rules, model, layout, variant, options: NUL-separated.
        const std::string all(reinterpret_cast<const char*>(data), count);
        std::size_t start = 0;
        // Skips the rules and model fields. For "evdev\0pc105\0us,de\0\0", start moves to 6 and
        // then to 12, and the substr below takes "us,de".
        for (int field = 0; field < 2 && start != std::string::npos; ++field) {
            const auto end = all.find('\0', start);
            start = end == std::string::npos ? end : end + 1;
        }
        // When no NUL follows the layouts, find gives npos and substr takes the rest of the data.
        if (start != std::string::npos && start <= all.size()) layouts = all.substr(start, all.find('\0', start) - start);
    }
    XFree(data);
    return layouts;
}

std::vector<std::string> SystemLanguageProbe::keyboardLanguages(const Sources& sources) {
    if (sources.gnomeInputSources) {
        // An empty GNOME list counts as no answer, so the X layouts are tried; an empty X layout
        // string is still passed on.
        if (auto gnome = sources.gnomeInputSources(); gnome && !gnome->empty()) {
            return kit::KeyboardLayoutLanguages::fromInputSources(*gnome);
        }
    }
    if (sources.xkbLayouts) {
        if (auto layouts = sources.xkbLayouts()) return kit::KeyboardLayoutLanguages::fromLayoutList(*layouts);
    }
    return {};
}

std::vector<kit::SuggestedLanguages::Suggestion> SystemLanguageProbe::suggestions(std::size_t limit,
                                                                                 const Sources& sources) {
    // An unset systemLanguages function counts as no preferred languages.
    const auto system = sources.systemLanguages ? sources.systemLanguages() : std::vector<std::string>{};
    return kit::SuggestedLanguages::rank(system, keyboardLanguages(sources), kit::SuggestedLanguages::knownCodes(),
                                         limit);
}

std::vector<std::string> SystemLanguageProbe::suggestedCodes(std::size_t limit, const Sources& sources) {
    std::vector<std::string> codes;
    for (auto& s : suggestions(limit, sources)) codes.push_back(std::move(s.code));
    return codes;
}

}  // namespace zeduv
