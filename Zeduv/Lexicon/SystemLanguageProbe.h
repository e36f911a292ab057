#pragma once
// The languages the user's system speaks: the preferred languages of the locale environment
// and the keyboard's input sources. The input sources are GNOME's
// org.gnome.desktop.input-sources "sources" (its xkb entries) when that schema is installed
// and lists any, else the layouts in the X server's _XKB_RULES_NAMES; none without either
// (offscreen, no X server). Main thread.
#include "kit/KeyboardLayoutLanguages.h"
#include "kit/SuggestedLanguages.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

class SystemLanguageProbe {
public:
    // Where the probe reads from; tests inject their own.
    struct Sources {
        // GNOME's input sources; nothing when the schema is missing.
        std::function<std::optional<std::vector<kit::KeyboardLayoutLanguages::InputSource>>()> gnomeInputSources;
        // The layout field of _XKB_RULES_NAMES ("us,de"); nothing without an X server.
        std::function<std::optional<std::string>()> xkbLayouts;
        // The preferred languages, best first ("de-AT", "de").
        std::function<std::vector<std::string>()> systemLanguages;
    };

    // The sources of this machine.
    static Sources systemSources();

    // One language code per input source with a known language, in order (repeats stay).
    static std::vector<std::string> keyboardLanguages(const Sources& sources = systemSources());
    // The system languages, then the keyboard's, known to the recogniser, at most `limit`.
    static std::vector<kit::SuggestedLanguages::Suggestion> suggestions(std::size_t limit,
                                                                        const Sources& sources = systemSources());
    // The codes of suggestions(limit), for the store's migration.
    static std::vector<std::string> suggestedCodes(std::size_t limit, const Sources& sources = systemSources());

    // GNOME's input sources, read only inside a GNOME session (XDG_CURRENT_DESKTOP lists GNOME).
    static std::optional<std::vector<kit::KeyboardLayoutLanguages::InputSource>> readGnomeInputSources();
    static bool inGnomeSession();
    // Reads the display named by DISPLAY.
    static std::optional<std::string> readXkbLayouts();
};

}  // namespace zeduv
