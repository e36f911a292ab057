#include "platform/core/Paths.h"
#include "platform/core/Text.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform::core;

TEST(Text, GraphemesCountWhatAReaderSees) {
    struct Case {
        const char* text;
        std::size_t graphemes;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\xCC\x81", 1},                                    // e + combining acute
        {"👍🏽", 1},                                          // emoji with skin tone
        {"👨‍👩‍👧", 1},                                           // family (zero-width joiners)
        {"🇩🇪🇫🇷", 2},                                         // two flags
        {"日本語", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::graphemeCount(c.text), c.graphemes) << c.text;
}

TEST(Text, NormalisationAndCase) {
    EXPECT_EQ(Text::nfc("e\xCC\x81"), "\xC3\xA9");
    EXPECT_TRUE(Text::equalsIgnoringCase("Café", "CAFE\xCC\x81"));
    EXPECT_EQ(Text::lowercased("ÄÖÜ Straße"), "äöü straße");
    EXPECT_EQ(Text::capitalizeFirstLetter("élan vital"), "Élan vital");
    EXPECT_EQ(Text::trimmed("\u00A0 hi there\n\t"), "hi there");
    EXPECT_EQ(Text::utf16Length("a😀"), 3u);
}

TEST(Text, CharacterClasses) {
    EXPECT_TRUE(Text::isLetter(U'ж'));
    EXPECT_TRUE(Text::isPunctuation(U'—'));
    EXPECT_TRUE(Text::isPunctuation(U'¿'));
    EXPECT_FALSE(Text::isPunctuation(U'a'));
    EXPECT_TRUE(Text::isWhitespace(U'\u2009'));
    EXPECT_TRUE(Text::isNewline(U'\u2028'));
    EXPECT_TRUE(Text::isSymbol(U'€'));
}

TEST(Text, RegexOverUnicode) {
    EXPECT_EQ(Text::regexReplace("naïve  café", "\\s+", " "), "naïve café");
    EXPECT_EQ(Text::regexReplace("Hello HELLO", "hello", "hi", {.caseInsensitive = true}), "hi hi");
    EXPECT_EQ(Text::regexReplace("a.b", Text::regexEscape("."), "-"), "a-b");
    EXPECT_FALSE(Text::regexReplace("x", "(", "y"));  // invalid pattern
    EXPECT_EQ(Text::findIgnoringCase("Grüße aus KÖLN", "köln"), std::optional<std::size_t>(std::string("Grüße aus ").size()));
}

TEST(Paths, XdgFoldersAndPrivateModes) {
    testsupport::TempHome home;
    EXPECT_EQ(Paths::applicationSupport(), home.path() / ".local/share/Zeduv");
    EXPECT_EQ(Paths::configuration(), home.path() / ".config/Zeduv");
    EXPECT_EQ(Paths::documents(), home.path() / "Documents");
    // Without XDG_RUNTIME_DIR private temporary files stay in our own folder, never /tmp.
    EXPECT_EQ(Paths::privateTemp(), home.path() / ".local/share/Zeduv/tmp");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(Paths::applicationSupport(), home.path() / ".local/share/Zeduv");

    ASSERT_TRUE(Paths::ensureDirectory(Paths::applicationSupport() / "audio"));
    struct stat st {};
    ASSERT_EQ(::stat((Paths::applicationSupport() / "audio").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Paths, PlainNamesAndContainment) {
    for (const char* bad : {"", ".", "..", "../x.wav", "a/b.wav", "a\\b.wav", "/etc/passwd"})
        EXPECT_FALSE(Paths::isPlainFileName(bad)) << bad;
    EXPECT_TRUE(Paths::isPlainFileName("3F2504E0-4F89-11D3-9A0C-0305E82C3301.wav"));
    EXPECT_TRUE(Paths::isInside("/a/b/c.wav", "/a/b"));
    EXPECT_FALSE(Paths::isInside("/a/b/../c.wav", "/a/b"));
    EXPECT_FALSE(Paths::isInside("/a/b", "/a/b"));
}
