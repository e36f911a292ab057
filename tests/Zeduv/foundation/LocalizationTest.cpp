/*
 * Tests text lookup: StringsTable parses quoted key = value tables, Localization picks one
 * language folder from a bundle and resolves keys through L and the Qt wrapper Lq, and formatText
 * fills placeholders. The fixture writes en, de and pt-BR tables into a temporary bundle and
 * points the shared Localization at it, at an in-memory Defaults and at an English system. The
 * table that answers is chosen first by a live ScopedLanguage, then by the appInterfaceLanguage
 * setting, then by the preferred system languages; a key missing from that table comes back as
 * itself.
 */
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Foundation/StringsTable.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Defaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zeduv;
using platform::core::Defaults;
using platform::core::writeFileAtomically;

TEST(StringsTable, ParsesEntriesCommentsAndEscapes) {
    // One input covers a block comment, a line comment, no spaces around =, escaped quotes and an
    // escaped newline.
    auto t = StringsTable::parse("\xEF\xBB\xBF/* menus */\n\"menu.quit\" = \"Quit \\\"Zeduv\\\"\";\n// x\n\"a.b\"=\"line\\nnext\";");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), 2u);
    EXPECT_EQ(*t->find("menu.quit"), "Quit \"Zeduv\"");
    EXPECT_EQ(*t->find("a.b"), "line\nnext");
    EXPECT_EQ(t->find("absent"), nullptr);
    // Rejected in turn: a missing semicolon, a missing =, an unterminated value and an
    // unterminated comment.
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"b;", "/* open"})
        EXPECT_FALSE(StringsTable::parse(bad)) << bad;
}

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        table("en.lproj", "\"menu.quit\" = \"Quit Zeduv\";\n\"only.en\" = \"English only\";\n");
        table("de.lproj", "\"menu.quit\" = \"Zeduv beenden\";\n");
        table("pt-BR.lproj", "\"menu.quit\" = \"Sair do Zeduv\";\n");
        loc.setBundle(ResourceBundle(dir.path()));
        loc.setDefaults(defaults.get());
        loc.setPreferredLanguages(std::vector<std::string>{"en"});
    }
    // Localization is a process-wide singleton, so its bundle, defaults and languages are reset
    // for the tests that follow.
    void TearDown() override {
        loc.setBundle(std::nullopt);
        loc.setDefaults(nullptr);
        loc.setPreferredLanguages(std::nullopt);
    }
    void table(const std::string& folder, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(dir / folder / Localization::tableName, text));
    }
    testsupport::TempDir dir;
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    Localization& loc = Localization::shared();
};

TEST_F(LocalizationTest, FollowsTheSystemWhenUnsetOrSystem) {
    EXPECT_EQ(L("menu.quit"), "Quit Zeduv");
    // de-AT has no folder, so the next preferred language, de, is used.
    loc.setPreferredLanguages(std::vector<std::string>{"de-AT", "de"});
    EXPECT_EQ(L("menu.quit"), "Zeduv beenden");
    defaults->setString("appInterfaceLanguage", "system");
    EXPECT_EQ(L("menu.quit"), "Zeduv beenden");
    // No preferred language with a table: the development language.
    loc.setPreferredLanguages(std::vector<std::string>{"fi"});
    EXPECT_EQ(L("menu.quit"), "Quit Zeduv");
}

TEST_F(LocalizationTest, ChosenLanguageIsTheOnlyTableConsulted) {
    defaults->setString("appInterfaceLanguage", "de");
    EXPECT_EQ(L("menu.quit"), "Zeduv beenden");
    EXPECT_EQ(L("only.en"), "only.en");  // missing there: the key, not English
    EXPECT_EQ(L("no.such.key"), "no.such.key");
}

TEST_F(LocalizationTest, FolderMatchIgnoresCaseAndSwitchingBackWorks) {
    // pt-br finds the pt-BR.lproj folder despite the case difference.
    defaults->setString("appInterfaceLanguage", "pt-br");
    EXPECT_EQ(L("menu.quit"), "Sair do Zeduv");
    defaults->setString("appInterfaceLanguage", "de");
    EXPECT_EQ(L("menu.quit"), "Zeduv beenden");
    defaults->setString("appInterfaceLanguage", "pt-br");
    EXPECT_EQ(L("menu.quit"), "Sair do Zeduv");
    // A code without a folder follows the system.
    defaults->setString("appInterfaceLanguage", "xx");
    EXPECT_EQ(L("menu.quit"), "Quit Zeduv");
}

TEST_F(LocalizationTest, ScopedLanguageWinsOverTheSettingAndNeverWritesIt) {
    defaults->setString("appInterfaceLanguage", "de");
    {
        // A ScopedLanguage overrides the setting while alive and restores the previous choice when
        // it ends, nested or not.
        Localization::ScopedLanguage brazilian("pt-BR");
        EXPECT_EQ(L("menu.quit"), "Sair do Zeduv");
        {
            Localization::ScopedLanguage inner("en");
            EXPECT_EQ(L("menu.quit"), "Quit Zeduv");
        }
        EXPECT_EQ(L("menu.quit"), "Sair do Zeduv");
        EXPECT_EQ(defaults->string("appInterfaceLanguage"), "de");
    }
    EXPECT_EQ(L("menu.quit"), "Zeduv beenden");
    defaults->remove("appInterfaceLanguage");
    // Leaving the scope through an exception restores the language as well.
    try {
        Localization::ScopedLanguage leaving("de");
        EXPECT_EQ(L("menu.quit"), "Zeduv beenden");
        throw std::runtime_error("the scope ends early");
    } catch (const std::runtime_error&) {
    }
    // With the setting removed and the scope gone, the English system language answers again.
    EXPECT_EQ(L("menu.quit"), "Quit Zeduv");
    EXPECT_FALSE(defaults->hasStoredValue("appInterfaceLanguage"));
}

TEST_F(LocalizationTest, MissingBundleOrTableGivesTheKey) {
    loc.setBundle(std::nullopt);
    // A folder that does not exist behaves like having no bundle at all.
    loc.setBundle(ResourceBundle(dir / "nowhere"));
    EXPECT_EQ(L("menu.quit"), "menu.quit");
    loc.setBundle(ResourceBundle(dir.path()));
    // An unparseable fr table yields the key, not an English fallback.
    table("fr.lproj", "\"menu.quit\" = broken");
    defaults->setString("appInterfaceLanguage", "fr");
    EXPECT_EQ(L("menu.quit"), "menu.quit");
}

// Views take L's texts as QStrings: UTF-8 decoded, arguments filled, a missing key as itself.
TEST_F(LocalizationTest, QtBridgeDecodesUtf8AndFillsArguments) {
    table("de.lproj", "\"menu.quit\" = \"Zeduv beenden \u2026\";\n\"history.symbols\" = \"%@ Zeichen \u00b7 %2$@\";\n");
    // Clears cached tables so the rewritten de file is read.
    loc.clearCache();
    defaults->setString("appInterfaceLanguage", "de");
    EXPECT_EQ(Lq("menu.quit"), QString::fromUtf8("Zeduv beenden \u2026"));
    // %@ takes the first argument in sequence and %2$@ the second by position.
    EXPECT_EQ(Lq("history.symbols", {"12", "\u00fc"}), QString::fromUtf8("12 Zeichen \u00b7 \u00fc"));
    EXPECT_EQ(Lq("no.such.key"), QStringLiteral("no.such.key"));
    EXPECT_EQ(qs("gr\u00fc\u00dfe"), QString::fromUtf8("gr\u00fc\u00dfe"));
}

TEST(FormatText, PositionalAndSequentialArguments) {
    // %d is filled from the argument list just like %@.
    EXPECT_EQ(formatText("%@ of %d", {"3", "5"}), "3 of 5");
    EXPECT_EQ(formatText("%2$@ before %1$@", {"a", "b"}), "b before a");
    // %% is a literal percent sign, and %ld consumes the first argument.
    EXPECT_EQ(formatText("100%% %ld", {"7"}), "100% 7");
    // A placeholder with no argument left becomes empty.
    EXPECT_EQ(formatText("%@ %@", {"only"}), "only ");
}

TEST(SystemLanguages, FromTheEnvironment) {
    ::setenv("LANGUAGE", "de_AT:fr", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    auto langs = Localization::systemPreferredLanguages();
    // Each regional code is followed by its base language, underscores become hyphens, the
    // encoding after the dot is dropped, and LANGUAGE entries come before LANG.
    EXPECT_EQ(langs, (std::vector<std::string>{"de-AT", "de", "fr", "en-US", "en"}));
    ::unsetenv("LANGUAGE");
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    // With LANGUAGE, LC_ALL and LC_MESSAGES unset only LANG remains, and the C locale names no
    // language, so the list is empty.
    EXPECT_TRUE(Localization::systemPreferredLanguages().empty());
}
