/*
 * Tests the JSON form of history entries and folders, read through fromJson and written through
 * json(), and EngineLabel's reading of the engine string. Reading accepts ids in either case,
 * treats null as absent, ignores unknown keys and rejects wrongly typed fields. Writing sorts
 * keys, escapes slashes and replaces invalid UTF-8. Out-of-range timestamps are clamped to a
 * limit, and hues are adjusted as the cases show.
 */
#include "kit/Folder.h"
#include "kit/TranscriptionEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using kit::EngineLabel;
using kit::Folder;
using kit::TranscriptionEntry;
using platform::core::Json;

namespace {

// The upper-case form that every stored id takes.
const char* kID = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";

auto readEntry(const std::string& text) { return TranscriptionEntry::fromJson(Json::parse(text)); }
auto readFolder(const std::string& text) { return Folder::fromJson(Json::parse(text)); }

}  // namespace

TEST(HistoryRecords, MinimalEntryReadsAsLiveUnpinnedAndGainsOnlyIsPinned) {
    // isPinned and folderID are null and an unknown key is present; all three are accepted.
    auto e = readEntry(R"({"id":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9","text":"hi","timestamp":12.5,
                           "isPinned":null,"folderID":null,"unknown":[1,2]})");
    ASSERT_TRUE(e) << e.error().message;
    EXPECT_EQ(e->id, kID);  // read in either case, kept upper-case
    EXPECT_TRUE(e->isLive());
    EXPECT_FALSE(e->isPinned);
    EXPECT_FALSE(e->folderID || e->audioFileName || e->engine || e->rawText || e->formattingFailed);
    // Keys come out sorted, isPinned is written even when false, and absent optional fields are
    // left out.
    EXPECT_EQ(e->json(), std::string(R"({"id":")") + kID + R"(","isPinned":false,"text":"hi","timestamp":12.5})");
}

TEST(HistoryRecords, FullEntryRoundTripsAndKeepsFormattingFailedFalse) {
    TranscriptionEntry e;
    e.id = kID;
    // The text mixes a slash, quotes, a non-ASCII letter and a newline to exercise escaping.
    e.text = "a/b \"q\" é\n";
    e.timestamp = {-3.25};
    e.audioFileName = std::string(kID) + ".wav";
    e.rawText = "raw";
    e.formattedByModel = "Groq";
    e.formattedByStyle = "Formal";
    e.engine = "cloud→base";
    e.folderID = kID;
    e.isPinned = true;
    e.deletedAt = kit::HistoryDate{1e9 + 0.125};
    // An explicit false is written and survives the round trip, while an absent formattingFailed
    // is not written at all.
    e.formattingFailed = false;
    e.incomplete = true;
    e.transcriptionFailed = true;
    std::string json = e.json();
    EXPECT_NE(json.find(R"("text":"a\/b \"q\" é\n")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("formattingFailed":false)"), std::string::npos);
    // These adjacent keys prove the sorted order: id, incomplete, isPinned.
    EXPECT_NE(json.find(R"("id":")" + std::string(kID) + R"(","incomplete":true,"isPinned":true)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("transcriptionFailed":true})"), std::string::npos) << json;
    auto back = readEntry(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, e);
}

TEST(HistoryRecords, UnreadableRecords) {
    const std::string id = std::string("\"id\":\"") + kID + "\"";
    // Each case breaks one rule: a string timestamp, no timestamp, an id that is not a UUID, a
    // string isPinned, a string deletedAt, and a numeric text.
    for (const std::string& bad : std::vector<std::string>{
             "{" + id + R"(,"text":"t","timestamp":"yesterday"})",
             "{" + id + R"(,"text":"t"})",
             std::string(R"({"id":"not-a-uuid","text":"t","timestamp":1})"),
             "{" + id + R"(,"text":"t","timestamp":1,"isPinned":"yes"})",
             "{" + id + R"(,"text":"t","timestamp":1,"deletedAt":"now"})",
             "{" + id + R"(,"text":5,"timestamp":1})",
         })
        EXPECT_FALSE(readEntry(bad)) << bad;
    const std::string folder = "{" + id + R"(,"name":"A","hue":10,"isAllFolder":false,"isDefault":false)";
    // order must be an integer: 3.0 counts, but a missing order, 2.5, a value past the signed
    // 64-bit range, 1e30 and null do not.
    EXPECT_TRUE(readFolder(folder + R"(,"order":3})"));
    EXPECT_TRUE(readFolder(folder + R"(,"order":3.0})"));
    for (const char* order : {"", R"(,"order":2.5)", R"(,"order":9223372036854775808)", R"(,"order":1e30)",
                                     R"(,"order":null)"})
        EXPECT_FALSE(readFolder(folder + order + "}")) << order;
}

TEST(HistoryRecords, HugeTimestampsAndHuesAreClamped) {
    auto e = readEntry(std::string(R"({"id":")") + kID + R"(","text":"t","timestamp":1e300,"deletedAt":-1e300})");
    ASSERT_TRUE(e);
    // 1e300 and -1e300 clamp to plus and minus HistoryDate::limit.
    EXPECT_EQ(e->timestamp.secondsSince2001, kit::HistoryDate::limit);
    EXPECT_EQ(e->deletedAt->secondsSince2001, -kit::HistoryDate::limit);
    // The clock-time form is then well inside range.
    EXPECT_GT(e->timestamp.timePoint(), kit::HistoryDate{0}.timePoint());

    struct Case {
        double in, out;
    } hues[] = {{30, 30}, {-1, -1}, {-2, -2}, {-1.5, -1.5}, {725, 5}, {1e300, std::fmod(1e300, 360.0)}, {-1e300, -1}};
    for (const auto& c : hues) {
        auto f = Folder::fromJson(Json{{"id", kID}, {"name", "F"}, {"hue", c.in}, {"order", 0},
                                       {"isAllFolder", false}, {"isDefault", false}});
        ASSERT_TRUE(f);
        EXPECT_EQ(f->hue, c.out) << c.in;
    }
}

TEST(HistoryRecords, InvalidUtf8IsWrittenAsReplacementCharacter) {
    // Two invalid byte sequences sit inside plain text; each must become one replacement character
    // so the output still parses as JSON.
    TranscriptionEntry e{kID, "ok \xC3 \xFF end", {1}};
    std::string json = e.json();
    auto parsed = Json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    EXPECT_EQ(parsed["text"], "ok \xEF\xBF\xBD \xEF\xBF\xBD end");
}

TEST(HistoryRecords, FolderJsonHasEveryKey) {
    // Fields in order: id, name, hue, order, isAllFolder, isDefault.
    Folder f{kID, "Work/Home", 210.5, 7, false, true};
    EXPECT_EQ(f.json(), std::string(R"({"hue":210.5,"id":")") + kID +
                            R"(","isAllFolder":false,"isDefault":true,"name":"Work\/Home","order":7})");
    auto back = readFolder(f.json());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f);
}

TEST(HistoryRecords, EngineLabels) {
    struct Case {
        const char* engine;
        EngineLabel::Kind kind;
        const char* model;
    } cases[] = {{"cloud→base", EngineLabel::Kind::cloudFailedLocal, "base"},
                 {"cloud", EngineLabel::Kind::cloud, ""},
                 {"large-v3", EngineLabel::Kind::local, "large-v3"},
                 {"cloudy", EngineLabel::Kind::local, "cloudy"}};
    // Only the exact word cloud means the cloud engine, and an arrow means the cloud failed and
    // the named local model ran; anything else, including cloudy, is a local model name.
    for (const auto& c : cases) {
        auto l = EngineLabel::parse(c.engine);
        EXPECT_EQ(l.kind, c.kind) << c.engine;
        EXPECT_EQ(l.model, c.model) << c.engine;
    }
}
