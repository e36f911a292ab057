// The system language probe: injected sources, GNOME's input sources through an in-memory
// GSettings backend, and the layouts of a private Xvfb.
#include <gtest/gtest.h>

#include "Zeduv/Lexicon/SystemLanguageProbe.h"
#include "support/DesktopSession.h"

#include <gio/gio.h>

#include <cstdlib>

using zeduv::SystemLanguageProbe;
using Strings = std::vector<std::string>;
using Sources = std::vector<kit::KeyboardLayoutLanguages::InputSource>;
using kit::SuggestedLanguages::Source;
using Suggestion = kit::SuggestedLanguages::Suggestion;

namespace {

// Each of the three readers returns its fixed value; when xkbReads is given, every call of the X
// reader adds one, so a test can show the X server was never asked.
SystemLanguageProbe::Sources sources(std::optional<Sources> gnome, std::optional<std::string> xkb,
                                     Strings system = {}, int* xkbReads = nullptr) {
    return {[gnome] { return gnome; },
            [xkb, xkbReads] {
                if (xkbReads) ++*xkbReads;
                return xkb;
            },
            [system] { return system; }};
}

}  // namespace

// A non-empty GNOME list decides alone: its xkb entry "de+nodeadkeys" gives "de", the ibus entry
// adds nothing, and the X reader stays unread.
TEST(SystemLanguageProbeTest, GnomeSourcesWinOverTheXServerWhenTheyListAny) {
    int xkbReads = 0;
    EXPECT_EQ(SystemLanguageProbe::keyboardLanguages(
                  sources(Sources{{"xkb", "de+nodeadkeys"}, {"ibus", "mozc-jp"}}, "us", {}, &xkbReads)),
              (Strings{"de"}));
    EXPECT_EQ(xkbReads, 0);
    // An installed schema with an empty list, or no schema: the X server's layouts.
    EXPECT_EQ(SystemLanguageProbe::keyboardLanguages(sources(Sources{}, "gb,ua,by")), (Strings{"en", "uk", "be"}));
    // With no GNOME list, the X server's comma-separated layouts map in order: "us,de" gives en
    // then de.
    EXPECT_EQ(SystemLanguageProbe::keyboardLanguages(sources(std::nullopt, "us,de")), (Strings{"en", "de"}));
    EXPECT_TRUE(SystemLanguageProbe::keyboardLanguages(sources(std::nullopt, std::nullopt)).empty());
    // Sources with no readers set give an empty list.
    EXPECT_TRUE(SystemLanguageProbe::keyboardLanguages(SystemLanguageProbe::Sources{}).empty());
}

TEST(SystemLanguageProbeTest, SuggestionsRankTheSystemLanguagesBeforeTheKeyboard) {
    // "de-AT" and "de" merge into one "de", "en-US" gives "en" and "nb-NO" gives no entry; the
    // keyboard's "us" repeats en and is dropped, leaving four entries under the limit of five.
    const auto s = sources(std::nullopt, "us,ua,ru", {"de-AT", "de", "en-US", "nb-NO"});
    EXPECT_EQ(SystemLanguageProbe::suggestions(5, s),
              (std::vector<Suggestion>{{"de", Source::system},
                                       {"en", Source::system},
                                       {"uk", Source::keyboard},
                                       {"ru", Source::keyboard}}));
    // The count cuts the ranked list from the front.
    EXPECT_EQ(SystemLanguageProbe::suggestedCodes(2, s), (Strings{"de", "en"}));
    // Offscreen, without a keyboard source: the system languages alone.
    EXPECT_EQ(SystemLanguageProbe::suggestedCodes(5, sources(std::nullopt, std::nullopt, {"fr-CA"})), (Strings{"fr"}));
}

TEST(SystemLanguageProbeTest, ReadsGnomeInputSourcesWhenTheSchemaIsInstalled) {
    // Keep the user's settings out of it: an in-process backend (set before first use).
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    const char* old = std::getenv("XDG_CURRENT_DESKTOP");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // Restores XDG_CURRENT_DESKTOP when the test ends, the early return of GTEST_SKIP included.
    struct Restore {
        std::optional<std::string> value;
        ~Restore() {
            if (value) ::setenv("XDG_CURRENT_DESKTOP", value->c_str(), 1);
            else ::unsetenv("XDG_CURRENT_DESKTOP");
        }
    } restore{saved};
    // Outside a GNOME session the stored sources are not read at all.
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    EXPECT_FALSE(SystemLanguageProbe::inGnomeSession());
    EXPECT_EQ(SystemLanguageProbe::readGnomeInputSources(), std::nullopt);
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    // "ubuntu:GNOME" shows that a colon-separated list containing GNOME counts as a GNOME session.
    EXPECT_TRUE(SystemLanguageProbe::inGnomeSession());
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.input-sources", TRUE) : nullptr;
    if (schema == nullptr) {
        EXPECT_EQ(SystemLanguageProbe::readGnomeInputSources(), std::nullopt);
        GTEST_SKIP() << "org.gnome.desktop.input-sources is not installed (gsettings-desktop-schemas)";
    }
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    // The variant holds (type, id) pairs, as the probe's Sources do.
    ASSERT_TRUE(g_settings_set_value(settings, "sources",
                                     g_variant_new_parsed("[('xkb', 'de+nodeadkeys'), ('ibus', 'mozc-jp')]")));
    EXPECT_EQ(SystemLanguageProbe::readGnomeInputSources(), (Sources{{"xkb", "de+nodeadkeys"}, {"ibus", "mozc-jp"}}));
    auto s = SystemLanguageProbe::systemSources();
    // The real readers, with the X answer pinned to "us", so the result shows the GNOME list
    // winning.
    s.xkbLayouts = [] { return std::optional<std::string>("us"); };
    EXPECT_EQ(SystemLanguageProbe::keyboardLanguages(s), (Strings{"de"}));
    // Puts the key back to its default for later tests in this process.
    g_settings_reset(settings, "sources");
    g_object_unref(settings);
}

TEST(SystemLanguageProbeTest, NoXServerGivesNoLayouts) {
    const char* old = std::getenv("DISPLAY");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("DISPLAY", ":65000", 1);  // nothing listens there
    EXPECT_EQ(SystemLanguageProbe::readXkbLayouts(), std::nullopt);
    // Puts DISPLAY back as it was, or removes it if it was unset.
    if (saved) ::setenv("DISPLAY", saved->c_str(), 1);
    else ::unsetenv("DISPLAY");
}

TEST(SystemLanguageProbeTest, ReadsTheLayoutsOfXvfb) {
    std::string whyNot;
    auto session = testsupport::DesktopSession::start({}, whyNot);
    if (!session) GTEST_SKIP() << "no Xvfb for this test: " << whyNot;
    EXPECT_EQ(SystemLanguageProbe::readXkbLayouts(), "us");
    auto s = SystemLanguageProbe::systemSources();
    // Hiding the GNOME reader makes the X layouts decide even on a GNOME desktop: "us" gives "en".
    s.gnomeInputSources = [] { return std::optional<Sources>(); };
    EXPECT_EQ(SystemLanguageProbe::keyboardLanguages(s), (Strings{"en"}));
}
