/*
 * Tests the Unicode helpers in Text and the folder, naming and instance-lock rules in Paths. The
 * Text cases cover grapheme counting, NFC, case-insensitive comparison that also normalises, code
 * point classes and regex replacement, which returns an empty optional for a bad pattern. The
 * Paths tests run under a temporary home from TempHome, derive the XDG folders, check private
 * directory modes, and show that the instance lock file depends only on the user and the display,
 * whatever XDG_RUNTIME_DIR says.
 */
#include "platform/core/Paths.h"
#include "platform/core/Text.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // A precomposed é matches E followed by a combining accent, so the comparison normalises as
    // well as ignoring case.
    EXPECT_TRUE(Text::equalsIgnoringCase("Café", "CAFE\xCC\x81"));
    // Lowercasing leaves ß as it is.
    EXPECT_EQ(Text::lowercased("ÄÖÜ Straße"), "äöü straße");
    EXPECT_EQ(Text::capitalizeFirstLetter("élan vital"), "Élan vital");
    // The no-break space U+00A0 is trimmed along with the ASCII whitespace.
    EXPECT_EQ(Text::trimmed("\u00A0 hi there\n\t"), "hi there");
    // "a" takes one UTF-16 unit and the emoji, being outside the BMP, takes a surrogate pair, for
    // 3 in all.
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
    // The unbalanced "(" is an invalid pattern, which gives an empty result rather than an
    // exception.
    EXPECT_FALSE(Text::regexReplace("x", "(", "y"));  // invalid pattern
    // The expected offset is the byte length of "Grüße aus ", so the index counts UTF-8 bytes, not
    // characters.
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
    // Masking st_mode with 0777 drops the file-type bits, leaving the 0700 that ensureDirectory
    // gives.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Paths, PlainNamesAndContainment) {
    // The rejected names are empty names, dot names, names containing either kind of slash, and
    // absolute paths.
    for (const char* bad : {"", ".", "..", "../x.wav", "a/b.wav", "a\\b.wav", "/etc/passwd"})
        EXPECT_FALSE(Paths::isPlainFileName(bad)) << bad;
    EXPECT_TRUE(Paths::isPlainFileName("3F2504E0-4F89-11D3-9A0C-0305E82C3301.wav"));
    EXPECT_TRUE(Paths::isInside("/a/b/c.wav", "/a/b"));
    // A path that climbs out with ".." is not counted as inside, and a folder is not inside
    // itself.
    EXPECT_FALSE(Paths::isInside("/a/b/../c.wav", "/a/b"));
    EXPECT_FALSE(Paths::isInside("/a/b", "/a/b"));
}

namespace {

// Takes the lock as the application does, an exclusive flock on the file: the descriptor
// holding it, or -1 when another holder refuses it.
int takeInstanceLock(const std::filesystem::path& file) {
    // The parent folder is created first, since open with O_CREAT does not create directories.
    if (!Paths::ensureDirectory(file.parent_path())) return -1;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // LOCK_NB makes a held lock fail at once instead of blocking. On failure the descriptor is
    // closed, so only a successful take leaves it open.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}

// A null value removes the variable instead of setting it.
void setOrUnset(const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

}  // namespace

TEST(Paths, OneInstanceLockPerUserAndDisplayWhateverTheRuntimeFolderSays) {
    testsupport::TempHome home;
    const char* display = std::getenv("DISPLAY");
    // DISPLAY is copied before it changes so it can be restored at the end.
    const std::optional<std::string> savedDisplay = display ? std::optional<std::string>(display) : std::nullopt;
    testsupport::TempDir runRoots;
    const auto uid = std::to_string(::getuid());
    ASSERT_TRUE(Paths::ensureDirectory(runRoots / "own" / uid));
    // Both folders start private; the "open" one is then made 0755 so others may enter it.
    ASSERT_TRUE(Paths::ensureDirectory(runRoots / "open" / uid));
    ::chmod((runRoots / "open" / uid).c_str(), 0755);

    struct Case {
        const char* name;
        std::filesystem::path root;
        std::filesystem::path folder;
    };
    // Only the private runtime folder is used. A missing runtime folder, or one that others may
    // enter, falls back to the run folder under the home.
    const Case cases[] = {
        {"the user's runtime folder", runRoots / "own", runRoots / "own" / uid / "zeduv"},
        {"no runtime folder", runRoots / "none", home.path() / ".local/share/Zeduv/run"},
        {"a runtime folder others may enter", runRoots / "open", home.path() / ".local/share/Zeduv/run"},
    };
    for (const auto& c : cases) {
        ::setenv("DISPLAY", ":7", 1);
        ::setenv("XDG_RUNTIME_DIR", (runRoots / "first").c_str(), 1);
        const auto firstFile = Paths::instanceLock(c.root);
        EXPECT_EQ(firstFile, c.folder / "zeduv-:7.lock") << c.name;
        const int first = takeInstanceLock(firstFile);
        ASSERT_GE(first, 0) << c.name;
        // Other XDG_RUNTIME_DIR values (elsewhere, unset, relative) and other spellings of display
        // 7 must all name the file already locked.
        for (const char* runtime : {"/run/user/elsewhere", static_cast<const char*>(nullptr), "relative"}) {
            setOrUnset("XDG_RUNTIME_DIR", runtime);
            for (const char* sameDisplay : {":7", ":7.0", "unix:7.1"}) {
                ::setenv("DISPLAY", sameDisplay, 1);
                const int second = takeInstanceLock(Paths::instanceLock(c.root));
                EXPECT_LT(second, 0) << c.name << ", XDG_RUNTIME_DIR " << (runtime ? runtime : "unset") << ", DISPLAY "
                                     << sameDisplay;
                if (second >= 0) ::close(second);
            }
        }
        ::setenv("DISPLAY", ":8", 1);
        // Display :8 gets a lock file of its own, so taking it succeeds.
        const int otherDisplay = takeInstanceLock(Paths::instanceLock(c.root));
        EXPECT_GE(otherDisplay, 0) << c.name << ": another display runs a copy of its own";
        if (otherDisplay >= 0) ::close(otherDisplay);
        ::close(first);
        // Once the first descriptor is closed, the lock can be taken again.
        const int again = takeInstanceLock(firstFile);
        EXPECT_GE(again, 0) << c.name << ": the lock goes with its holder";
        if (again >= 0) ::close(again);
    }
    // DISPLAY is put back as it was, or unset if it was absent.
    setOrUnset("DISPLAY", savedDisplay ? savedDisplay->c_str() : nullptr);
}
