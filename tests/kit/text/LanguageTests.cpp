/*
 * Tests the recogniser's language table and TranscriptionLanguageStore. The store keeps a selected
 * code and an ordered favourites list in a Defaults store, and it posts didChangeNotification
 * through a NotificationCenter. StoreFixture wires an in-memory Defaults, a private center and a
 * settable system language into a store. The fixture counts the posts that arrive once the main
 * queue has run. Tests seed stored values with stored() before calling the store and read posts
 * with delivered(). Each test creates fresh fixtures, so no state carries across tests.
 */
#include "kit/TranscriptionLanguageStore.h"
#include "kit/WhisperLanguages.h"
#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using kit::TranscriptionLanguageStore;
namespace WhisperLanguages = kit::WhisperLanguages;
using Codes = std::vector<std::string>;

TEST(WhisperLanguages, Table) {
    const auto& all = WhisperLanguages::all();
    // The table has 99 entries, its codes are strictly ascending, and no code repeats, since the
    // set also holds 99.
    ASSERT_EQ(all.size(), 99u);
    std::set<std::string> codes;
    for (std::size_t i = 0; i < all.size(); ++i) {
        codes.insert(all[i].code);
        if (i > 0) {
            EXPECT_LT(all[i - 1].code, all[i].code);
        }
    }
    EXPECT_EQ(codes.size(), 99u);
    EXPECT_TRUE(codes.count("haw") && codes.count("jw"));
    EXPECT_FALSE(codes.count("jv") || codes.count("auto"));
    std::set<std::string> englishOnly;
    for (const auto& l : all)
        if (l.name.find(" / ") == std::string::npos) englishOnly.insert(l.name);
    EXPECT_EQ(englishOnly, (std::set<std::string>{"Afrikaans", "English", "Hausa", "Malagasy", "Occitan"}));
    EXPECT_EQ(WhisperLanguages::name("ru"), "Russian / Русский");
    EXPECT_EQ(WhisperLanguages::name("haw"), "Hawaiian / ʻŌlelo Hawaiʻi");
    EXPECT_EQ(WhisperLanguages::name("yi"), "Yiddish / ייִדיש");
    // An unknown code yields the code in upper case, and lookup is case-sensitive, so "DE" finds
    // nothing and stays "DE".
    EXPECT_EQ(WhisperLanguages::name("xx"), "XX");
    EXPECT_EQ(WhisperLanguages::name("DE"), "DE");  // exact match only
    EXPECT_EQ(WhisperLanguages::titleOf("de"), "Deutsch");
    EXPECT_EQ(WhisperLanguages::titleOf("en"), "English");
    EXPECT_EQ(WhisperLanguages::titleOf("xx"), "XX");
}

namespace {

// Members are initialised in declaration order: defaults and center exist before store uses them,
// and center exists before observer registers on it.
struct StoreFixture {
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    platform::core::NotificationCenter center;
    std::optional<std::string> system;
    // The lambda reads system on every call, so a test that assigns f.system later changes what
    // the store reports as the default.
    TranscriptionLanguageStore store{*defaults, center, [this] { return system; }};
    int posts = 0;
    platform::core::NotificationCenter::Observer observer =
        center.addObserver(TranscriptionLanguageStore::didChangeNotification, [this](const auto&) { ++posts; });

    // Runs the main queue for 2 ms so queued posts are delivered, then returns and resets the
    // count, so each call reports only the posts since the previous call.
    int delivered() {
        platform::core::Dispatch::main().runFor(std::chrono::milliseconds(2));
        int n = posts;
        posts = 0;
        return n;
    }
    // selectedLanguage is written only when given, while favoriteLanguages is always written, even
    // as an empty list.
    void stored(const std::optional<std::string>& selected, const Codes& favorites) {
        if (selected) defaults->setString("selectedLanguage", *selected);
        defaults->set("favoriteLanguages", favorites);
    }
};

}  // namespace

TEST(TranscriptionLanguageStore, DefaultIsTheSystemLanguageOrAutomatic) {
    StoreFixture f;
    EXPECT_EQ(f.store.selectedLanguage(), "auto");  // not Russian
    EXPECT_TRUE(f.store.favorites().empty());
    f.system = "de";
    EXPECT_EQ(f.store.selectedLanguage(), "de");
    f.system = "xx";  // unknown to the recogniser
    // The system code "xx" is not in the table, so the default falls back to "auto".
    EXPECT_EQ(f.store.selectedLanguage(), "auto");
    f.defaults->setString("selectedLanguage", "fr");
    EXPECT_EQ(f.store.selectedLanguage(), "fr");
    // Reading the selection and favourites never writes the favourites key.
    EXPECT_FALSE(f.defaults->hasStoredValue("favoriteLanguages"));
}

TEST(TranscriptionLanguageStore, SystemLanguageFromLocaleNames) {
    struct Case {
        const char* locale;
        std::optional<std::string> code;
    };
    // The cases show that the language part is taken before "_", "." or "@", that "nb" maps to
    // "no", and that C, POSIX, empty and unknown locales give no code.
    const Case cases[] = {{"de_DE.UTF-8", "de"}, {"pt_BR", "pt"},   {"nb_NO.UTF-8", "no"}, {"C", std::nullopt},
                          {"POSIX", std::nullopt}, {"", std::nullopt}, {"haw_US", "haw"},   {"xx_YY", std::nullopt},
                          {"sr_RS@latin", "sr"}};
    for (const auto& c : cases) EXPECT_EQ(TranscriptionLanguageStore::recognizerCode(c.locale), c.code) << c.locale;

    const char* savedLang = std::getenv("LANG");
    const std::string lang = savedLang ? savedLang : "";
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    ::setenv("LANGUAGE", "xx:uk:en", 1);
    // LANGUAGE is a colon list tried in order: "xx" is unknown, so "uk" is used before LANG is
    // consulted.
    EXPECT_EQ(TranscriptionLanguageStore::systemLanguageFromEnvironment(), "uk");
    ::unsetenv("LANGUAGE");
    EXPECT_EQ(TranscriptionLanguageStore::systemLanguageFromEnvironment(), "fr");
    ::setenv("LC_ALL", "C", 1);
    // LC_ALL takes precedence over LANG, and the C locale gives no code.
    EXPECT_EQ(TranscriptionLanguageStore::systemLanguageFromEnvironment(), std::nullopt);
    ::unsetenv("LC_ALL");
    // Only LANG is restored; LC_ALL, LC_MESSAGES and LANGUAGE are left unset.
    if (savedLang) ::setenv("LANG", lang.c_str(), 1); else ::unsetenv("LANG");
}

TEST(TranscriptionLanguageStore, FavoritesSkipAuto) {
    StoreFixture f;
    f.stored(std::nullopt, {"auto", "en", "auto"});
    // Every stored "auto" entry is dropped from favorites().
    EXPECT_EQ(f.store.favorites(), Codes{"en"});
}

TEST(TranscriptionLanguageStore, Select) {
    StoreFixture f;
    f.stored("en", {"en"});
    f.store.select("en");
    // Selecting the code that is already selected changes nothing and posts nothing.
    EXPECT_EQ(f.delivered(), 0);
    f.store.select("de");
    EXPECT_EQ(f.store.favorites(), (Codes{"en", "de"}));
    EXPECT_EQ(f.store.selectedLanguage(), "de");
    // Adding "de" to the favourites and selecting it arrive as a single post.
    EXPECT_EQ(f.delivered(), 1);
    f.store.select("en");  // already a favourite: only the selection changes
    EXPECT_EQ(f.store.favorites(), (Codes{"en", "de"}));
    EXPECT_EQ(f.store.selectedLanguage(), "en");
    EXPECT_EQ(f.delivered(), 1);
    f.store.select("auto");
    EXPECT_EQ(f.store.selectedLanguage(), "auto");
    EXPECT_EQ(f.store.favorites(), (Codes{"en", "de"}));
    // The stored array keeps "auto" appended even though favorites() filters it out.
    EXPECT_EQ(*f.defaults->stringArray("favoriteLanguages"), (Codes{"en", "de", "auto"}));

    StoreFixture g;  // an explicit choice of the default language is stored
    g.system = "de";
    g.store.select("de");
    EXPECT_EQ(*g.defaults->string("selectedLanguage"), "de");
    EXPECT_EQ(g.delivered(), 1);
}

TEST(TranscriptionLanguageStore, Remove) {
    StoreFixture f;
    f.stored("fr", {"en", "de", "fr"});
    // Removing an unknown code returns false.
    EXPECT_FALSE(f.store.remove("it"));
    EXPECT_TRUE(f.store.remove("fr"));
    EXPECT_EQ(f.store.favorites(), (Codes{"en", "de"}));
    // Removing the selected "fr" from the end moves the selection to the first favourite.
    EXPECT_EQ(f.store.selectedLanguage(), "en");
    EXPECT_EQ(f.delivered(), 1);

    StoreFixture g;
    g.stored("de", {"en", "de", "fr"});
    EXPECT_TRUE(g.store.remove("de"));
    // Removing "de" at index 1 selects "fr", which then sits at that index.
    EXPECT_EQ(g.store.selectedLanguage(), "fr");

    StoreFixture h;
    h.stored("en", {"en"});
    // The last remaining favourite cannot be removed, and nothing is posted.
    EXPECT_FALSE(h.store.remove("en"));
    EXPECT_EQ(h.store.favorites(), Codes{"en"});
    EXPECT_EQ(h.delivered(), 0);
}

TEST(TranscriptionLanguageStore, Order) {
    StoreFixture f;
    f.stored("en", {"en", "de"});
    // setOrder applies only a reordering of the current favourites; a list that adds a code is
    // ignored.
    f.store.setOrder({"de", "en", "fr"});  // adds a language: ignored
    EXPECT_EQ(f.store.favorites(), (Codes{"en", "de"}));
    EXPECT_EQ(f.delivered(), 0);
    // "auto" in the new order is dropped, so this list counts as a reordering.
    f.store.setOrder({"auto", "de", "en"});
    EXPECT_EQ(f.store.favorites(), (Codes{"de", "en"}));
    EXPECT_EQ(f.delivered(), 1);
    f.store.setOrder({"de", "en"});  // same order
    f.store.setOrderAdding({"de", "en"});
    EXPECT_EQ(f.delivered(), 0);
    // setOrderAdding accepts new codes such as "fr" and drops favourites that are missing from the
    // list ("en"), and it too removes "auto".
    f.store.setOrderAdding({"fr", "auto", "de"});
    EXPECT_EQ(f.store.favorites(), (Codes{"fr", "de"}));
    EXPECT_EQ(f.delivered(), 1);
}

TEST(TranscriptionLanguageStore, Migrations) {
    StoreFixture f;
    f.stored("auto", {});
    f.store.migrateAwayFromAuto({"de", "en"});
    EXPECT_EQ(f.store.favorites(), Codes{"de"});
    EXPECT_EQ(f.store.selectedLanguage(), "de");
    // With "auto" selected and no favourites, only the first suggestion is added and selected, and
    // this takes two posts.
    EXPECT_EQ(f.delivered(), 2);

    StoreFixture g;
    g.stored("auto", {});
    g.store.migrateAwayFromAuto({});
    // With no suggestions the fallback is "en".
    EXPECT_EQ(g.store.selectedLanguage(), "en");

    StoreFixture h;
    h.stored("auto", {"uk", "pl"});
    h.store.migrateAwayFromAuto({"de"});
    // Existing favourites win over the suggestions: the first favourite is selected and the list
    // is unchanged.
    EXPECT_EQ(h.store.selectedLanguage(), "uk");
    EXPECT_EQ(h.store.favorites(), (Codes{"uk", "pl"}));

    StoreFixture o;
    o.stored("fr", {"en"});
    o.store.migrateOrphanActive();
    EXPECT_EQ(o.store.favorites(), (Codes{"en", "fr"}));
    // A selection missing from the favourites is appended and reported as a migration notice.
    EXPECT_EQ(o.store.migrationNotice(), "fr");
    EXPECT_EQ(o.delivered(), 1);
    o.store.migrateOrphanActive();
    // A second run finds nothing to migrate and posts nothing; dismissing the notice likewise
    // posts only when a notice is present.
    EXPECT_EQ(o.delivered(), 0);
    o.store.dismissMigrationNotice();
    EXPECT_FALSE(o.store.migrationNotice());
    EXPECT_EQ(o.delivered(), 1);
    o.store.dismissMigrationNotice();
    EXPECT_EQ(o.delivered(), 0);
}

TEST(TranscriptionLanguageStore, FirstLaunchNeverFallsBackToRussian) {
    // Nothing stored, onboarding dismissed: the set-up migrations run with the suggestions.
    StoreFixture known;
    // With nothing stored, the selection already reads "de" from the system before either
    // migration runs.
    known.system = "de";
    known.store.migrateAwayFromAuto({"de", "en"});
    known.store.migrateOrphanActive();
    EXPECT_EQ(known.store.selectedLanguage(), "de");
    EXPECT_EQ(known.store.favorites(), Codes{"de"});

    StoreFixture unknown;
    // With no system language the selection reads "auto", so the migration falls back to "en".
    unknown.store.migrateAwayFromAuto({});
    unknown.store.migrateOrphanActive();
    EXPECT_EQ(unknown.store.selectedLanguage(), "en");
    EXPECT_EQ(unknown.store.favorites(), Codes{"en"});
}
