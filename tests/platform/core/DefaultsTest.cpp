/*
 * Exercises the Defaults settings store in both its file-backed and in-memory forms. Typed values
 * written through the setters must come back with the same types after the file is reopened.
 * Registered values answer reads where nothing is stored, and numbers and strings convert when
 * read. An unparseable or over-deep file, or a folder in its place, is moved aside once under a
 * "defaults.json.corrupt-" name and reported through takeSetAside. Permission failures are
 * reported through takeAccessProblem and leave the file untouched. Each write's outcome is read
 * through lastWriteResult.
 */
#include "platform/core/AtomicFile.h"
#include "platform/core/Defaults.h"
#include "platform/core/Json.h"

#include "TestSupport.h"
#include "support/FileModes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform::core;

// The inner braces end the first handle's scope before the file is reopened, so the second handle
// starts from what was saved.
TEST(Defaults, TypesSurviveARoundTripThroughTheFile) {
    testsupport::TempDir dir;
    auto file = dir / "defaults.json";
    {
        auto d = Defaults::atPath(file);
        d->setBool("flag", true);
        d->setInteger("count", 42);
        // 1.0 is written with setDouble so the type checks below can show that a whole-valued
        // double comes back as a double and not as an integer.
        d->setDouble("level", 1.0);
        d->setString("name", "base");
        d->set("list", std::vector<std::string>{"en", "de"});
        // The bytes 0 and 255 sit at both ends of the byte range, so the round trip shows binary
        // data keeps its extremes.
        d->set("blob", DefaultsData{0, 1, 254, 255});
        d->set("position", DefaultsNumbers{1364, 500.5});
        // This is an ASSERT because every check after the reopen depends on the last write having
        // reached the file.
        ASSERT_TRUE(d->lastWriteResult());
    }
    auto d = Defaults::atPath(file);
    EXPECT_TRUE(std::holds_alternative<bool>(*d->object("flag")));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*d->object("count")));
    EXPECT_TRUE(std::holds_alternative<double>(*d->object("level")));
    EXPECT_EQ(d->integer("count"), 42);
    EXPECT_DOUBLE_EQ(d->doubleValue("level"), 1.0);
    EXPECT_EQ(d->string("name"), "base");
    EXPECT_EQ(d->stringArray("list"), (std::vector<std::string>{"en", "de"}));
    EXPECT_EQ(d->data("blob"), (DefaultsData{0, 1, 254, 255}));
    EXPECT_EQ(d->numberArray("position"), (DefaultsNumbers{1364, 500.5}));
    // A number array is not offered as a string array: the typed getter gives nullopt when the
    // stored type does not match.
    EXPECT_EQ(d->stringArray("position"), std::nullopt);
    // Masking with perms::all keeps only the nine rwx bits, so the expected result is mode 0600:
    // owner read and write, nothing for group or others.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(Defaults, AbsentRegisteredAndStoredValues) {
    auto d = Defaults::inMemory();
    // With nothing stored or registered, object is empty, boolValue is false, integer is 0 and
    // string is empty.
    EXPECT_FALSE(d->object("k"));
    EXPECT_FALSE(d->boolValue("k"));
    EXPECT_EQ(d->integer("k"), 0);
    EXPECT_FALSE(d->string("k"));

    // Registered values answer reads but are not stored values, as hasStoredValue shows.
    d->registerDefaults({{"k", true}, {"level", 0.2}});
    EXPECT_TRUE(d->boolValue("k"));
    EXPECT_FALSE(d->hasStoredValue("k"));
    EXPECT_DOUBLE_EQ(d->doubleValue("level"), 0.2);

    // A stored false overrides the registered true, so the override does not depend on the value
    // being truthy.
    d->setBool("k", false);
    EXPECT_TRUE(d->hasStoredValue("k"));
    EXPECT_FALSE(d->boolValue("k"));
    d->remove("k");
    EXPECT_TRUE(d->boolValue("k"));  // back to the registered value
}

TEST(Defaults, NumbersConvertLikeFoundation) {
    auto d = Defaults::inMemory();
    d->setDouble("x", 2.9);
    d->setString("yes", "YES");
    d->setString("num", "7");
    d->setDouble("huge", 1e300);
    // 2.9 reads as 2, so the conversion to integer truncates rather than rounds.
    EXPECT_EQ(d->integer("x"), 2);
    EXPECT_TRUE(d->boolValue("x"));
    // The string "YES" reads as true, and the string "7" parses to the integer 7.
    EXPECT_TRUE(d->boolValue("yes"));
    EXPECT_EQ(d->integer("num"), 7);
    // 1e300 is far beyond the int64 range, and only a positive result is required.
    EXPECT_GT(d->integer("huge"), 0);  // clamped, no overflow
}

namespace {
// A settings file whose "a" holds a number inside `depth` arrays.
std::string nestedSettings(std::size_t depth) {
    // For example, depth 2 gives {"b": 1, "a": [[1]]}, which is depth arrays plus one level for
    // the enclosing object.
    return R"({"b": 1, "a": )" + std::string(depth, '[') + "1" + std::string(depth, ']') + "}";
}
}  // namespace

TEST(Defaults, AnUnusableFileIsSetAsideOnceAndNeverOverwritten) {
    namespace fs = std::filesystem;
    // make creates the unusable settings path, and expectKept checks that the set-aside copy still
    // holds exactly what make wrote.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<void(const fs::path&)> expectKept;
    };
    const std::vector<Case> cases = {
        {"not JSON", [](const fs::path& f) { ASSERT_TRUE(writeFileAtomically(f, "{\"a\": tru")); },
         [](const fs::path& kept) { EXPECT_EQ(readFile(kept), "{\"a\": tru"); }},
        // Valid JSON, but deeper than any settings file: writing the value back out would
        // overflow the stack.
        {"nested 100,000 levels deep",
         [](const fs::path& f) { ASSERT_TRUE(writeFileAtomically(f, nestedSettings(100000))); },
         [](const fs::path& kept) { EXPECT_EQ(readFile(kept), nestedSettings(100000)); }},
        {"a folder",
         [](const fs::path& f) {
             // A directory stands at the settings path with a file inside, so setting it aside has
             // to move the folder together with its contents.
             fs::create_directories(f);
             ASSERT_TRUE(writeFileAtomically(f / "inside", "mine"));
         },
         [](const fs::path& kept) { EXPECT_EQ(readFile(kept / "inside"), "mine"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const auto file = dir / "defaults.json";
        c.make(file);
        auto d = Defaults::atPath(file);
        // Nothing from the unusable file is loaded, so the store starts empty.
        EXPECT_FALSE(d->object("a"));
        auto notice = d->takeSetAside();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->file, file);
        ASSERT_TRUE(notice->keptAs);
        EXPECT_EQ(notice->keptAs->parent_path(), dir.path());
        // rfind(prefix, 0) == 0 is a starts-with test: the copy sits beside the original under a
        // name beginning "defaults.json.corrupt-".
        EXPECT_EQ(notice->keptAs->filename().string().rfind("defaults.json.corrupt-", 0), 0u);
        c.expectKept(*notice->keptAs);
        EXPECT_FALSE(d->takeSetAside()) << "told once";

        // This write creates a fresh file at the original path. The reopen then reads it with no
        // set-aside, and exactly one corrupt- entry shows the bad file was neither moved twice nor
        // overwritten.
        d->setInteger("b", 1);
        EXPECT_TRUE(d->lastWriteResult());
        auto reopened = Defaults::atPath(file);
        EXPECT_EQ(reopened->integer("b"), 1);
        EXPECT_FALSE(reopened->takeSetAside());
        // Each comparison adds 1 or 0, so aside counts the directory entries that carry the
        // corrupt- prefix.
        int aside = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            aside += e.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0;
        EXPECT_EQ(aside, 1);
    }
    testsupport::TempDir empty;
    EXPECT_FALSE(Defaults::atPath(empty / "defaults.json")->takeSetAside()) << "no file yet is no fault";
}

TEST(Defaults, AValueNestedWithinTheLimitIsKeptAsRead) {
    testsupport::TempDir dir;
    const auto file = dir / "defaults.json";
    // Together with the enclosing object, the 255 arrays reach 256 levels.
    ASSERT_TRUE(writeFileAtomically(file, nestedSettings(255)));  // the file's object is one level more
    {
        auto d = Defaults::atPath(file);
        EXPECT_FALSE(d->takeSetAside());
        EXPECT_EQ(d->integer("b"), 1);
        // This change forces a save, and the block closes the store before the file is read back.
        d->setInteger("b", 2);
    }
    auto saved = readFile(file);
    ASSERT_TRUE(saved);
    // Parsed JSON is compared rather than text, so formatting does not matter while the 255-deep
    // array must still come back whole.
    auto expected = JsonText::parse(nestedSettings(255));
    ASSERT_TRUE(expected);
    (*expected)["b"] = 2;
    EXPECT_EQ(JsonText::parse(*saved), expected);
}

// A save killed midway leaves its temporary file behind; the next start removes it at once,
// with no save (a store that is only read would otherwise keep it for good).
TEST(Defaults, OpeningRemovesTheTemporaryFileOfADeadWriter) {
    testsupport::TempDir dir;
    const auto file = dir / "defaults.json";
    const std::string settings = R"({"a": 1})";
    ASSERT_TRUE(writeFileAtomically(file, settings));
    // The leftover sits beside the settings file with a leading dot and a .tmp- suffix, the form
    // of name the store is expected to remove when it opens.
    const auto leftover = dir / ".defaults.json.tmp-1a2b3c";
    ASSERT_TRUE(writeFileAtomically(leftover, "half a save"));
    auto d = Defaults::atPath(file);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    // The file is byte-identical to what was written, so opening removed the leftover without
    // rewriting the settings.
    EXPECT_EQ(readFile(file), settings) << "nothing was saved";
    EXPECT_EQ(d->integer("a"), 1);
}

// A settings file or folder whose permissions keep the store out is not damaged: nothing is
// set aside, reset or written over, and the store says once which file and why. (Run as root,
// the test gives up the capabilities that override file modes while the store works.)
TEST(Defaults, PermissionsThatKeepTheStoreOutAreToldOnceAndNothingIsReset) {
    namespace fs = std::filesystem;
    using Kind = Defaults::AccessProblem::Kind;
    struct Case {
        const char* what;
        fs::perms locked;         // of the file, or of its folder
        bool folder;
        Kind kind;
        // The mode-000 file cannot be read at all, so "a" reads as 0. The read-only folder still
        // lets the file be read, so "a" reads as 1.
        std::int64_t readBack;    // "a" as the store reads it
    };
    for (const Case& c : {Case{"a file of mode 000", fs::perms::none, false, Kind::unreadable, 0},
                          Case{"a read-only folder", fs::perms::owner_read | fs::perms::owner_exec, true,
                               Kind::unwritable, 1}}) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const auto folder = dir / "config";
        const auto file = folder / "defaults.json";
        ASSERT_TRUE(writeFileAtomically(file, "{\"a\": 1}"));
        // Either the folder or the file itself is locked, depending on the case.
        fs::permissions(c.folder ? folder : file, c.locked);
        int told = 0;
        {
            testsupport::FileModesApply modes;
            auto d = Defaults::atPath(file);
            // told counts how many times the store announces a problem through this callback.
            d->setOnAccessProblem([&] { ++told; });
            EXPECT_EQ(d->integer("a"), c.readBack);
            EXPECT_FALSE(d->takeSetAside()) << "not called damaged";
            // In both cases this change is expected to fail to save while still holding in memory.
            d->setInteger("b", 2);
            EXPECT_FALSE(d->lastWriteResult()) << "a change that is not kept says so";
            EXPECT_EQ(d->integer("b"), 2) << "it holds for this run";
            auto problem = d->takeAccessProblem();
            ASSERT_TRUE(problem);
            // The problem names its kind, the settings file and the system's error text.
            EXPECT_EQ(*problem, (Defaults::AccessProblem{c.kind, file, "Permission denied"}));
            d->setInteger("b", 3);
            EXPECT_FALSE(d->takeAccessProblem()) << "told once";
            // The callback is set only after opening. The count is 1 when the first failed write
            // meets the problem (the read-only folder) and 0 for the file that was already
            // unreadable at open.
            EXPECT_EQ(told, c.kind == Kind::unwritable ? 1 : 0) << "a problem met by a change is announced";
        }
        // The modes are restored so the file can be read here and TempDir can delete the tree.
        fs::permissions(folder, fs::perms::owner_all);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(readFile(file), "{\"a\": 1}") << "never written over";
        // A single entry shows there is only the settings file: no set-aside copy and no temporary
        // file.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "nothing set aside";
    }
}

TEST(Defaults, FailedWriteIsReported) {
    testsupport::TempDir dir;
    // A file where the settings folder should be: the write fails even for root.
    ASSERT_TRUE(writeFileAtomically(dir / "config", "a file"));
    // This path runs through a regular file named config, so the settings folder cannot be
    // created.
    auto d = Defaults::atPath(dir / "config" / "defaults.json");
    d->setBool("a", true);
    EXPECT_FALSE(d->lastWriteResult());
    EXPECT_TRUE(d->boolValue("a"));  // the value still holds for this run
}

TEST(Defaults, UpdateSetsAndRemovesSeveralKeysInOneWrite) {
    testsupport::TempDir dir;
    auto file = dir / "defaults.json";
    auto d = Defaults::atPath(file);
    d->setDouble("gone", 1.0);
    std::vector<std::string> changed;
    d->setOnChange([&](const std::string& key) { changed.push_back(key); });
    // A nullopt value removes its key, so one call both sets and removes.
    d->update({{"a", DefaultsValue(0.8)}, {"b", DefaultsValue(std::string("x"))}, {"gone", std::nullopt}});
    // The observer hears each key once, including the removed one.
    EXPECT_EQ(changed, (std::vector<std::string>{"a", "b", "gone"}));
    // A fresh handle reads the file, showing the single update reached it.
    auto reread = Defaults::atPath(file);
    EXPECT_DOUBLE_EQ(reread->doubleValue("a"), 0.8);
    EXPECT_EQ(reread->string("b"), "x");
    EXPECT_FALSE(reread->hasStoredValue("gone"));
}

TEST(Defaults, ArraysOfNumbersLoadAndOtherShapesAreKeptAsRead) {
    testsupport::TempDir dir;
    auto file = dir / "defaults.json";
    ASSERT_TRUE(writeFileAtomically(file, R"({"position": [2000, 500], "mixed": [1, "a"], "nested": {"a": [1]},
                                             "empty": [], "nothing": null, "b": 1})"));
    {
        auto d = Defaults::atPath(file);
        EXPECT_EQ(d->numberArray("position"), (DefaultsNumbers{2000, 500}));
        // An empty array is offered as an empty string array.
        EXPECT_EQ(d->stringArray("empty"), std::vector<std::string>{});
        // The mixed array and the nested object are not offered as values, yet they are kept for
        // the next save.
        EXPECT_EQ(d->object("mixed"), std::nullopt);
        EXPECT_EQ(d->object("nested"), std::nullopt);
        d->setInteger("b", 2);  // a save: the unknown shapes go back as they were
        d->remove("nothing");   // removing a kept value drops it
    }
    auto text = readFile(file);
    ASSERT_TRUE(text);
    // The key "a" appears only inside "nested", so finding it shows the nested object survived the
    // save.
    EXPECT_NE(text->find("\"a\""), std::string::npos);
    auto d = Defaults::atPath(file);
    // Setting a key that held an unknown shape replaces it with the new number array.
    d->set("mixed", DefaultsNumbers{1});
    auto reread = Defaults::atPath(file);
    EXPECT_EQ(reread->numberArray("mixed"), (DefaultsNumbers{1}));
    EXPECT_EQ(reread->integer("b"), 2);
    auto after = readFile(file);
    EXPECT_NE(after->find("nested"), std::string::npos);
    EXPECT_EQ(after->find("nothing"), std::string::npos);
}
