/*
 * Tests the styles store: the JSON file it keeps in a folder, the selected style id it keeps in
 * defaults, the six built-in styles, and the checks applied when custom styles are added, edited,
 * duplicated, selected and deleted. Each test gets an empty temp folder, in-memory defaults,
 * English tables and a console capture, then opens a service over them. Helpers write a styles
 * file by hand or read the written one back as text or JSON. Later tests check that each change
 * runs the onChange callback before its notification, and what happens when the file cannot be
 * read or written.
 */
#include "Zeduv/Rewriting/AIStylesBuiltIn.h"
#include "Zeduv/Rewriting/AIStylesService.h"

#include "StylesTestSupport.h"
#include "TestSupport.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Notifications.h"
#include "platform/core/Text.h"

#include <gtest/gtest.h>

using kit::AIStyle;
using kit::AIStyleTrailing;
using platform::core::Defaults;
using platform::core::Json;
using zeduv::AIStylesService;
using zeduv::StylesError;
using testsupport::repeated;
namespace BuiltIn = zeduv::AIStylesBuiltIn;
using Kind = StylesError::Kind;
using namespace std::chrono_literals;

namespace {

struct StylesStore : ::testing::Test {
    testsupport::EnglishTables tables;
    testsupport::ConsoleCapture console;
    testsupport::TempDir dir;
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();

    std::filesystem::path file() const { return dir / "styles.json"; }
    // Each call makes a new service over the same folder and defaults, so a second call reads what
    // the first one wrote.
    std::unique_ptr<AIStylesService> open() { return std::make_unique<AIStylesService>(dir.path(), defaults.get()); }
    void write(const std::string& text) { ASSERT_TRUE(platform::core::writeFileAtomically(file(), text)); }
    std::string fileText() const { return platform::core::readFile(file()).value_or(""); }
    Json fileJson() const { return platform::core::JsonText::parse(fileText()).value_or(Json()); }
    // "<absent>" marks a missing key, so a missing id and a stored one stay apart.
    std::string selected() const { return defaults->string("selectedStyleID").value_or("<absent>"); }

    // Builds a version 1 file. `styles` is pasted between the brackets as it is, so callers join
    // objects with commas, and root("A", "") gives an empty list.
    static std::string root(const std::string& selected, const std::string& styles) {
        return R"({"version":1,"selectedStyleID":")" + selected + R"(","customStyles":[)" + styles + "]}";
    }
    // Every field a custom style needs, with trailing "period"; `extra` must begin with a comma.
    static std::string styleObject(const std::string& id, const std::string& name, const std::string& extra = "") {
        return R"({"id":")" + id + R"(","name":")" + name +
               R"(","prompt":"p","allowRewrite":true,"trailing":"period","isBuiltIn":false)" + extra + "}";
    }
};

}  // namespace

TEST_F(StylesStore, FirstStartPicksTheStyleFromTheOlderSmartFormatSetting) {
    struct Case {
        std::optional<bool> smartFormat;
        std::string expected;
        std::string line;
    };
    // With no stored smartFormatEnabled the outcome matches false: builtin.none.
    for (const auto& c : {Case{std::nullopt, "builtin.none", "🎨 AIStylesService: migrated smartFormatEnabled=false → builtin.none"},
                          Case{true, "builtin.polish", "🎨 AIStylesService: migrated smartFormatEnabled=true → builtin.polish"},
                          Case{false, "builtin.none", "🎨 AIStylesService: migrated smartFormatEnabled=false → builtin.none"}}) {
        testsupport::TempDir fresh;
        // Each case gets fresh defaults and a fresh folder, so nothing from an earlier case
        // carries over.
        defaults = Defaults::inMemory();
        if (c.smartFormat) defaults->setBool("smartFormatEnabled", *c.smartFormat);
        AIStylesService service(fresh.path(), defaults.get());
        EXPECT_EQ(selected(), c.expected);
        EXPECT_EQ(service.activeStyle().id, c.expected);
        EXPECT_TRUE(service.customStyles().empty());
        auto json = platform::core::JsonText::parse(platform::core::readFile(fresh / "styles.json").value_or(""));
        ASSERT_TRUE(json);
        // The first start writes a file with no custom styles and the chosen id.
        EXPECT_EQ(*json, (Json{{"version", 1}, {"selectedStyleID", c.expected}, {"customStyles", Json::array()}}));
        EXPECT_TRUE(console.has(c.line));
    }
}

TEST_F(StylesStore, FileIsPrettySortedAndReadsBackTheSameStyles) {
    auto service = open();
    // Leading and trailing spaces and the newline are trimmed from the name.
    auto added = service->addCustom("  Release notes \n");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, "Release notes");
    // The id is 36 characters long and has no lowercase letters, since upper-casing it changes
    // nothing.
    EXPECT_EQ(added->id.size(), 36u);
    EXPECT_EQ(added->id, platform::core::Text::uppercased(added->id));
    AIStyle edited = *added;
    edited.emoji = " 📝 ";
    edited.prompt = "Write it as a/b list.\n";
    edited.allowRewrite = false;
    edited.trailing = AIStyleTrailing::space;
    ASSERT_TRUE(service->updateCustom(edited));
    ASSERT_TRUE(service->addCustom("Second"));
    ASSERT_TRUE(service->setActiveStyle(added->id));

    // Keys are sorted at every level, with two-space indents and " : " between key and value; "/"
    // is written as "\/" and the emoji is stored trimmed.
    const std::string expectedStart =
        "{\n  \"customStyles\" : [\n    {\n      \"allowRewrite\" : false,\n      \"emoji\" : \"📝\",\n      \"id\" : \"" +
        added->id +
        "\",\n      \"isBuiltIn\" : false,\n      \"name\" : \"Release notes\",\n      \"prompt\" : \"Write it as "
        "a\\/b list.\\n\",\n      \"trailing\" : \"space\"\n    },\n    {\n      \"allowRewrite\" : true,\n      \"id\"";
    EXPECT_EQ(fileText().substr(0, expectedStart.size()), expectedStart);
    // The root's keys follow the same order, so version comes last.
    EXPECT_NE(fileText().find("\"selectedStyleID\" : \"" + added->id + "\",\n  \"version\" : 1\n}"), std::string::npos);
    // The second style has no emoji: the key is left out rather than written as null.
    EXPECT_EQ(fileJson()["customStyles"][1].count("emoji"), 0u);

    const auto before = service->customStyles();
    // With the id gone from defaults, the reopened service takes the file's selectedStyleID.
    defaults->remove("selectedStyleID");  // the file's copy is moved back in at start-up
    auto reopened = open();
    EXPECT_EQ(reopened->customStyles(), before);
    EXPECT_EQ(reopened->activeStyle().id, added->id);
    EXPECT_EQ(reopened->customStyles()[0].emoji, std::optional<std::string>("📝"));
}

TEST_F(StylesStore, StyleObjectsReadWithOrWithoutEmoji) {
    // Style A's name "With" is only a label: none of the three objects carries an emoji value,
    // since C's is null.
    write(root("A", styleObject("A", "With") + "," + styleObject("B", "Without") + "," +
                        styleObject("C", "Null", R"(,"emoji":null)")));
    auto service = open();
    ASSERT_EQ(service->customStyles().size(), 3u);
    // A missing emoji key and an explicit null both read as no emoji.
    EXPECT_EQ(service->customStyles()[0].emoji, std::nullopt);
    EXPECT_EQ(service->customStyles()[2].emoji, std::nullopt);
    EXPECT_EQ(service->customStyles()[1].trailing, AIStyleTrailing::period);
    EXPECT_EQ(service->activeStyle().name, "With");
    // A readable file is never set aside.
    EXPECT_FALSE(service->unreadableFileKeptAt());
}

TEST_F(StylesStore, RetiredSelectionBecomesPolishAndTheFileWaitsForTheNextChange) {
    // Each retired id in the file wins over the "builtin.email" stored in defaults and becomes
    // builtin.polish.
    for (const std::string retired : {"builtin.bugreport", "builtin.slack", "builtin.punctuation"}) {
        const std::string original = root(retired, styleObject("A", "Mine"));
        write(original);
        defaults->setString("selectedStyleID", "builtin.email");
        auto service = open();
        EXPECT_EQ(selected(), "builtin.polish");
        EXPECT_EQ(service->activeStyle().id, "builtin.polish");
        // The migration leaves the file exactly as written; only the next change rewrites it.
        EXPECT_EQ(fileText(), original);
        EXPECT_TRUE(console.has("🎨 AIStylesService: migrated " + retired + " → builtin.polish"));
        ASSERT_TRUE(service->setActiveStyle("builtin.polish"));
        EXPECT_EQ(fileJson()["selectedStyleID"], "builtin.polish");
    }
    // Any other stored id, even one of no style, is carried over as it is.
    write(root("gone", ""));
    auto service = open();
    EXPECT_EQ(selected(), "gone");
    // An id that names no style reads as none while it stays stored.
    EXPECT_EQ(service->activeStyle().id, "builtin.none");
}

TEST_F(StylesStore, UnreadableFileIsKeptAsideBeforeAFreshOneIsWritten) {
    // Each of the four contents is refused: text that is not JSON, a style with no allowRewrite,
    // an unknown trailing value, and a root with no version.
    const std::string noAllowRewrite =
        root("A", R"({"id":"A","name":"Mine","prompt":"p","trailing":"none","isBuiltIn":false})");
    // Swaps the six letters of "period" for "sometimes".
    const std::string badTrailing = root("A", styleObject("A", "Mine").replace(
                                                   styleObject("A", "Mine").find("period"), 6, "sometimes"));
    for (const std::string& content : {std::string("{not json"), noAllowRewrite, badTrailing,
                                       std::string(R"({"selectedStyleID":"A","customStyles":[]})")}) {
        testsupport::TempDir fresh;
        ASSERT_TRUE(platform::core::writeFileAtomically(fresh / "styles.json", content));
        // With smartFormatEnabled true the fresh file selects polish, as on a first start.
        defaults->setBool("smartFormatEnabled", true);
        // Cleared for each case so console.has sees only this case's lines.
        console.lines.clear();
        AIStylesService service(fresh.path(), defaults.get());
        EXPECT_TRUE(service.customStyles().empty());
        EXPECT_EQ(service.activeStyle().id, "builtin.polish");
        EXPECT_TRUE(console.has("⚠️ AIStylesService: styles.json unreadable — ")) << content;
        ASSERT_TRUE(service.unreadableFileKeptAt()) << content;
        EXPECT_TRUE(service.unreadableFileKeptAt()->filename().string().starts_with("styles.json.unreadable-"));
        // The copy kept aside holds the original bytes unchanged.
        EXPECT_EQ(platform::core::readFile(*service.unreadableFileKeptAt()), content);
        EXPECT_EQ(platform::core::JsonText::parse(platform::core::readFile(fresh / "styles.json").value_or(""))
                      .value_or(Json())["selectedStyleID"],
                  "builtin.polish");
    }
}

TEST_F(StylesStore, BuiltInStylesAreTheSixInOrderAndCannotBeChanged) {
    // makeAll returns the six styles in a fixed order, and the loop matches them to `expected` by
    // position.
    const auto all = BuiltIn::makeAll();
    ASSERT_EQ(all.size(), 6u);
    struct Expect {
        const char* id;
        const char* emoji;
        const char* name;
        bool allowRewrite;
        AIStyleTrailing trailing;
    };
    const Expect expected[] = {
        {"builtin.none", "\U0001F6AB", "None", false, AIStyleTrailing::useGlobal},
        {"builtin.polish", "\u2728", "Polish", true, AIStyleTrailing::useGlobal},
        {"builtin.email", "\u2709\uFE0F", "Email", true, AIStyleTrailing::period},
        {"builtin.bullets", "\u2022", "Bullet points", true, AIStyleTrailing::none},
        {"builtin.commit", "\U0001F3F7\uFE0F", "Commit message", true, AIStyleTrailing::none},
        {"builtin.shorter", "\u2702\uFE0F", "Shorter", true, AIStyleTrailing::useGlobal},
    };
    // Entry 0 is for none, whose prompt is empty, so the loop never reads it.
    const std::pair<const char*, const char*> outputLines[] = {
        {"", ""},
        {"builtin.polish", "Output only the polished text."},
        {"builtin.email", "Output only the body."},
        {"builtin.bullets", "Do not number bullets. Output only the list."},
        {"builtin.commit", "Output only the one line."},
        {"builtin.shorter", "Output only the shortened text."},
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& s = all[i];
        SCOPED_TRACE(s.id);
        EXPECT_EQ(s.id, expected[i].id);
        EXPECT_EQ(s.emoji, std::optional<std::string>(expected[i].emoji));
        EXPECT_EQ(s.name, expected[i].name);
        EXPECT_EQ(s.allowRewrite, expected[i].allowRewrite);
        EXPECT_EQ(s.trailing, expected[i].trailing);
        EXPECT_TRUE(s.isBuiltIn);
        if (i == 0) {
            EXPECT_TRUE(s.prompt.empty());
            continue;
        }
        EXPECT_NE(s.prompt.find(outputLines[i].second), std::string::npos);
        EXPECT_NE(s.prompt.find("\nExample input: "), std::string::npos);
        EXPECT_NE(s.prompt.find("\nExample output:"), std::string::npos);
        // Every prompt except the bullets one carries the priority rules line.
        EXPECT_EQ(s.prompt.find("Rules, in order of priority:") != std::string::npos, s.id != "builtin.bullets");
        // The prompts forbid long dashes, so they use none themselves.
        EXPECT_EQ(s.prompt.find("\u2014"), std::string::npos);
        EXPECT_EQ(s.prompt.find("\u2013"), std::string::npos);
        // Prompt length is counted in graphemes and must stay within the limit that custom prompts
        // have.
        EXPECT_LE(platform::core::Text::graphemeCount(s.prompt), AIStylesService::maxPromptLength);
    }

    auto service = open();
    for (const auto& s : all) {
        AIStyle changed = s;
        changed.prompt = "something else";
        // Editing a built-in fails, while deleting one succeeds and changes nothing.
        EXPECT_EQ(service->updateCustom(changed).error().kind, Kind::cannotMutateBuiltIn);
        ASSERT_TRUE(service->deleteCustom(s.id));
    }
    // Not even a made-up id escapes the check.
    AIStyle invented = all[1];
    invented.id = "builtin.invented";
    EXPECT_EQ(service->updateCustom(invented).error().kind, Kind::cannotMutateBuiltIn);
    // makeAll still returns an equal list, so the refused edits left the built-ins as they were.
    EXPECT_EQ(BuiltIn::makeAll(), all);
    EXPECT_TRUE(service->customStyles().empty());
}

TEST_F(StylesStore, UpdateChecksInOrderAndAFailedEditChangesNothing) {
    auto service = open();
    auto mine = *service->addCustom("Mine");
    auto other = *service->addCustom("Other");
    const std::string before = fileText();

    AIStyle unsaved = mine;
    // An id that matches no stored style gives notFound before any field is checked.
    unsaved.id = "4B1C1E0A-0000-4000-8000-000000000000";
    EXPECT_EQ(service->updateCustom(unsaved).error().kind, Kind::notFound);

    struct Case {
        std::string name;
        std::string prompt;
        std::optional<StylesError> error;
    };
    // It counts as one grapheme, so 5001 of them make 5001 characters rather than 25005.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, five code points
    const Case cases[] = {
        {"  oTHER \n", "", StylesError::duplicateName()},
        {" \n\t ", "", StylesError::emptyName()},
        {"Mine", repeated(family, 5001), StylesError::promptTooLong(5001)},
        // A name that is empty and a prompt that is too long: the name is checked first.
        {"", repeated("x", 5001), StylesError::emptyName()},
    };
    for (const auto& c : cases) {
        AIStyle edit = mine;
        edit.name = c.name;
        edit.prompt = c.prompt;
        auto r = service->updateCustom(edit);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), *c.error);
    }
    // Failed edits leave both the stored style and the file untouched.
    EXPECT_EQ(service->customStyles()[0], mine);
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(StylesError::promptTooLong(5001).localizedDescription(),
              "The prompt has 5001 characters; a style's prompt may have at most 5000.");

    // All three are accepted: 5000 graphemes is exactly the limit, a built-in's name may be
    // reused, and a style may change the case of its own name; an empty prompt is allowed.
    for (const auto& [name, prompt] : std::vector<std::pair<std::string, std::string>>{
             {"MINE", repeated(family, 5000)}, {"Polish", "p"}, {"mine", ""}}) {
        AIStyle edit = mine;
        edit.name = name;
        edit.prompt = prompt;
        ASSERT_TRUE(service->updateCustom(edit)) << name;
        EXPECT_EQ(service->customStyles()[0].name, name);
        EXPECT_EQ(service->customStyles()[0].prompt, prompt);
    }
    EXPECT_EQ(service->customStyles()[1], other);
    // addCustom applies the same trimmed, case-blind duplicate check.
    EXPECT_EQ(service->addCustom(" OTHER").error().kind, Kind::duplicateName);
}

TEST_F(StylesStore, NormalizeEmojiKeepsOneCharacter) {
    // Leading whitespace is trimmed and only the first grapheme is kept, so an emoji with a skin
    // tone or a variation selector stays whole and "ab" gives "a"; whitespace or nothing gives no
    // emoji.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"  \U0001F44D\U0001F3FDa", "\U0001F44D\U0001F3FD"},
        {"   \n", std::nullopt},
        {std::nullopt, std::nullopt},
        {"\u2709\uFE0F", "\u2709\uFE0F"},
        {"ab", "a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(AIStylesService::normalizeEmoji(in), out) << in.value_or("<none>");
}

TEST_F(StylesStore, DuplicatesGetFreeNamesAndStayInactive) {
    auto service = open();
    ASSERT_TRUE(service->setActiveStyle("builtin.email"));
    auto first = service->duplicate("builtin.polish");
    auto second = service->duplicate("builtin.polish");
    ASSERT_TRUE(first && second);
    // The first copy adds " copy" to the name, and the next free name adds a number, starting at
    // 2.
    EXPECT_EQ(first->name, "Polish copy");
    EXPECT_EQ(second->name, "Polish copy 2");
    EXPECT_NE(first->id, second->id);
    const auto polish = BuiltIn::makeAll()[1];
    EXPECT_EQ(first->prompt, polish.prompt);
    EXPECT_EQ(first->emoji, polish.emoji);
    EXPECT_EQ(first->trailing, polish.trailing);
    EXPECT_TRUE(first->allowRewrite);
    EXPECT_FALSE(first->isBuiltIn);
    // Duplicating never changes the active style.
    EXPECT_EQ(service->activeStyle().id, "builtin.email");

    auto ofCustom = service->duplicate(first->id);
    ASSERT_TRUE(ofCustom);
    // A copy of a copy adds " copy" to a name that already ends in it.
    EXPECT_EQ(ofCustom->name, "Polish copy copy");
    EXPECT_EQ(service->customStyles().size(), 3u);
    EXPECT_EQ(service->duplicate("no such id").error().kind, Kind::notFound);
    // Each duplicate is written to the file as it is made.
    EXPECT_EQ(fileJson()["customStyles"].size(), 3u);
}

TEST_F(StylesStore, DuplicateRefusesAStoredPromptOverTheLimit) {
    // A stored prompt of 5001 characters loads without complaint; only duplicate applies the
    // limit.
    write(root("builtin.none", R"({"id":"A","name":"Long","prompt":")" + repeated("y", 5001) +
                                   R"(","allowRewrite":true,"trailing":"none","isBuiltIn":false})"));
    auto service = open();
    EXPECT_EQ(service->duplicate("A").error(), StylesError::promptTooLong(5001));
    EXPECT_EQ(service->customStyles().size(), 1u);
}

TEST_F(StylesStore, ActiveStyleFollowsTheSelectionAndDeletion) {
    auto service = open();
    auto mine = *service->addCustom("Mine");
    int changes = 0;
    service->setOnChange([&] { ++changes; });

    ASSERT_TRUE(service->setActiveStyle(mine.id));
    EXPECT_EQ(service->activeStyle(), mine);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(service->setActiveStyle(mine.id));  // the same style again still writes and notifies
    EXPECT_EQ(changes, 2);

    // Unknown ids change nothing, in either operation.
    const std::string before = fileText();
    // Unknown ids report success but write nothing and send no notification.
    ASSERT_TRUE(service->setActiveStyle("9D1C1E0A-0000-4000-8000-000000000000"));
    ASSERT_TRUE(service->deleteCustom("9D1C1E0A-0000-4000-8000-000000000000"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(selected(), mine.id);

    // Deleting the active style sets the selection to none, both in defaults and in the file.
    ASSERT_TRUE(service->deleteCustom(mine.id));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(selected(), "builtin.none");
    EXPECT_EQ(service->activeStyle().id, "builtin.none");
    EXPECT_EQ(fileJson()["selectedStyleID"], "builtin.none");

    // A selection that names a style that is gone reads as none and stays stored.
    defaults->setString("selectedStyleID", mine.id);
    EXPECT_EQ(service->activeStyle().id, "builtin.none");
    EXPECT_EQ(selected(), mine.id);
}

TEST_F(StylesStore, EveryChangeRunsOnChangeThenAnnounces) {
    auto service = open();
    std::vector<std::string> events;
    service->setOnChange([&] { events.push_back("onChange"); });
    // The observer is held so it stays subscribed while the changes run.
    auto observer = platform::core::NotificationCenter::shared().addObserver(
        AIStylesService::didChangeNotification, [&](const Json&) { events.push_back("notification"); });

    // Five successful changes in all: add, update, duplicate, select and delete.
    auto mine = *service->addCustom("Mine");
    AIStyle edited = mine;
    edited.prompt = "q";
    ASSERT_TRUE(service->updateCustom(edited));
    auto copy = *service->duplicate(mine.id);
    ASSERT_TRUE(service->setActiveStyle(copy.id));
    ASSERT_TRUE(service->deleteCustom(copy.id));
    // A refused edit announces nothing.
    EXPECT_FALSE(service->addCustom("mine"));

    // Notifications arrive through the main queue, so it runs until ten events arrive or two
    // seconds pass, then 20 ms more to catch any extra event.
    platform::core::Dispatch::main().runUntil([&] { return events.size() >= 10; }, 2s);
    platform::core::Dispatch::main().runFor(20ms);
    ASSERT_EQ(events.size(), 10u);
    // Each change's callback ran before its notification was delivered.
    EXPECT_EQ(std::count(events.begin(), events.begin() + 5, "onChange"), 5);
    EXPECT_EQ(std::count(events.begin() + 5, events.end(), "notification"), 5);
}

TEST_F(StylesStore, AFailedWriteIsReportedAndTheChangeKept) {
    auto service = open();
    int changes = 0;
    service->setOnChange([&] { ++changes; });
    // The folder is replaced by a plain file, so styles.json cannot be written.
    std::filesystem::remove_all(dir.path());
    ASSERT_TRUE(platform::core::writeFileAtomically(dir.path(), "x"));

    auto added = service->addCustom("Mine");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().kind, Kind::saveFailed);
    EXPECT_FALSE(added.error().detail.empty());
    EXPECT_NE(added.error().localizedDescription().find(added.error().detail), std::string::npos);
    // The new style stays in memory although the write failed, and onChange still ran once.
    ASSERT_EQ(service->customStyles().size(), 1u);
    EXPECT_EQ(service->customStyles()[0].name, "Mine");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(console.has("⚠️ AIStylesService: failed to save styles.json — "));
    // setActiveStyle reports the failed write but still changes the active style.
    EXPECT_EQ(service->setActiveStyle("builtin.polish").error().kind, Kind::saveFailed);
    EXPECT_EQ(service->activeStyle().id, "builtin.polish");

    // Once the folder is back, the next change writes everything kept so far.
    std::filesystem::remove(dir.path());
    std::filesystem::create_directories(dir.path());
    // The next successful write holds both styles and the selection made during the failed calls.
    ASSERT_TRUE(service->addCustom("Second"));
    EXPECT_EQ(fileJson()["customStyles"].size(), 2u);
    EXPECT_EQ(fileJson()["selectedStyleID"], "builtin.polish");
}
