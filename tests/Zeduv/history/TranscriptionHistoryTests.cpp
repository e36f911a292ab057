/*
 * Exercises the transcription history store against a real temporary folder: loading and migrating
 * history.json, repairing folders, setting unreadable or newer files aside, cleaning leftovers and
 * orphan recordings at launch, and the entry, trash, folder and search operations. Each test
 * builds the file it needs with the JSON helpers, opens a store through the fixture, then checks
 * both the in-memory lists and the bytes on disk. The fixture's clock is shared with every store
 * it opens, so advancing it moves "now" for timestamps, deletions and retention. Only one store at
 * a time owns the folder, so tests close a store by leaving a scope or calling reset before the
 * next one is meant to own it.
 */
#include "HistoryTestSupport.h"
#include "kit/HistorySettings.h"
#include "kit/TranscriptionHistory.h"
#include "kit/WAVWriter.h"

#include <gmock/gmock.h>

#include <chrono>
#include <memory>

using kit::Folder;
using kit::HistoryDate;
using kit::TranscriptionEntry;
using kit::TranscriptionHistory;
using platform::core::Defaults;
using platform::core::Json;
using namespace historytest;
using namespace std::chrono_literals;
using TimePoint = HistoryDate::TimePoint;

namespace {

// Fixed-form UUID whose last group is n zero-padded to 12 digits, e.g. uuid(7) ends in
// "000000000007", so tests can name entries and folders by small numbers.
std::string uuid(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", n);
    return buf;
}

// extra's keys are merged over the three base fields, adding folderID, deletedAt, audioFileName
// and the like.
Json entryJson(int n, const std::string& text, double timestamp, Json extra = Json::object()) {
    Json e = {{"id", uuid(n)}, {"text", text}, {"timestamp", timestamp}};
    e.update(extra);
    return e;
}

// The All folder gets hue -1, any other folder 30.
Json folderJson(int n, const std::string& name, std::int64_t order, bool all = false, bool isDefault = false) {
    return {{"id", uuid(n)}, {"name", name}, {"hue", all ? -1.0 : 30.0}, {"order", order}, {"isAllFolder", all},
            {"isDefault", isDefault}};
}

// The version parameter lets a test write a container claiming another schema version.
std::string v2(const Json& folders, const Json& entries, int version = 2) {
    return Json{{"version", version}, {"folders", folders}, {"entries", entries}}.dump();
}

// Projects entries to ids so a test can assert their order.
std::vector<std::string> ids(const std::vector<TranscriptionEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.id);
    return out;
}

std::vector<std::string> texts(const std::vector<TranscriptionEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.text);
    return out;
}

std::vector<std::string> names(const std::vector<Folder>& folders) {
    std::vector<std::string> out;
    for (const auto& f : folders) out.push_back(f.name);
    return out;
}

// Each test gets its own temporary directory, in-memory settings and captured log lines.
class HistoryStore : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    LogCapture log;
    // A fixed "now": 2026-06-15 12:00:00 UTC.
    TimePoint clock = HistoryDate{803'217'600}.timePoint();

    std::unique_ptr<TranscriptionHistory> open() {
        // The lambda captures this, so an open store sees every later change to clock; a store
        // must not outlive the fixture.
        return std::make_unique<TranscriptionHistory>(dir.path(), *defaults, [this] { return clock; });
    }
    fs::path file() const { return dir.path() / "history.json"; }
    fs::path audio(const std::string& name) const { return dir.path() / "audio" / name; }
    // A timestamp s seconds before the fixed now on the seconds-since-2001 scale, e.g.
    // secondsAgo(60) is 803217540.
    double secondsAgo(double s) const { return HistoryDate::fromTimePoint(clock).secondsSince2001 - s; }
    Json fileJson() const { return Json::parse(readAll(file())); }
    // Adds a dictation with a recording of `samples` and moves the clock on a second.
    std::string addWithAudio(TranscriptionHistory& h, const std::string& text, std::size_t samples = 16000) {
        // add writes a recording only while this setting is on, as the Inbox test shows.
        defaults->setBool(kit::HistorySettings::saveAudioEnabledKey, true);
        h.add(text, std::vector<float>(samples, 0.1f));
        // Advancing the clock gives each added entry a distinct timestamp; the new entry is read
        // from the front because entries() lists newest first.
        clock += 1s;
        return h.entries().front().id;
    }
};

}  // namespace

// With no file present the store builds one default All folder in memory (hue -1, order 0) and
// creates the audio folder, but writes no history.json until something changes.
TEST_F(HistoryStore, FirstLaunchHoldsOneDefaultAllFolderAndWritesNothing) {
    auto h = open();
    ASSERT_EQ(h->folders().size(), 1u);
    const Folder& all = h->folders()[0];
    EXPECT_TRUE(all.isAllFolder && all.isDefault);
    EXPECT_EQ(all.name, "All");
    EXPECT_EQ(all.hue, -1.0);
    EXPECT_EQ(all.order, 0);
    EXPECT_TRUE(h->entries().empty());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(fs::is_directory(dir.path() / "audio"));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(HistoryStore, RoundTripOfFoldersPinsTrashAndAudio) {
    std::vector<TranscriptionEntry> entries;
    std::vector<Folder> folders;
    {
        auto h = open();
        std::string a = addWithAudio(*h, "first / with slash");
        std::string b = addWithAudio(*h, "zweite Notiz äöü");
        // Arguments after the samples are raw text, formatting model, style, engine and the
        // formatting-failed flag, as the field checks in the Inbox test show.
        h->add("third", {}, "raw", "Groq", "Formal", "cloud→base", std::nullopt);
        h->add("fourth", {}, "raw4", std::nullopt, std::nullopt, "base", true);
        Folder work = h->createFolder("Work", 120);
        h->moveEntry(a, work.id);
        h->setPinned(b, true);
        h->softDelete(a);
        entries = h->entries();
        folders = h->folders();
    }
    std::string bytes = readAll(file());
    // The file is written compact, on one line.
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    // Written whole through a temporary file: nothing else is left beside it, private to the user.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& p : fs::directory_iterator(dir.path()))
        EXPECT_THAT(p.path().filename().string(), ::testing::AnyOf("history.json", "history.lock", "audio"));
    EXPECT_THAT(bytes, ::testing::HasSubstr("\"version\":2"));
    // The slash is written escaped as \/, while non-ASCII text stays raw UTF-8.
    EXPECT_THAT(bytes, ::testing::HasSubstr("first \\/ with slash"));
    EXPECT_THAT(bytes, ::testing::HasSubstr("äöü"));

    auto h = open();
    EXPECT_EQ(h->entries(), entries);
    EXPECT_EQ(h->folders(), folders);
    for (const auto& e : entries) {
        if (e.text == "first / with slash" || e.text == "zweite Notiz äöü") {
            ASSERT_TRUE(h->audioURL(e));
            // 16000 samples at 4 bytes each plus a 44-byte WAV header gives 64044 bytes.
            EXPECT_EQ(fs::file_size(*h->audioURL(e)), 44u + 64000u);
        } else {
            EXPECT_FALSE(h->audioURL(e));
        }
    }
}

// A version-1 file is a bare array of entries. Migration files every entry in the new All folder,
// even one naming an unknown folder (uuid 77), keeps isPinned, backs up the original bytes, and
// writes a version-2 file at once.
TEST_F(HistoryStore, MigratesAVersion1FileAndKeepsItsBytes) {
    const std::string v1 = Json::array({entryJson(1, "one", 10, {{"folderID", uuid(77)}, {"isPinned", true}}),
                                        entryJson(2, "two", 20)})
                               .dump();
    writeAll(file(), v1);
    {
        auto h = open();
        ASSERT_EQ(h->folders().size(), 1u);
        const Folder all = h->folders()[0];
        EXPECT_TRUE(all.isAllFolder && all.isDefault);
        ASSERT_EQ(h->entries().size(), 2u);
        for (const auto& e : h->entries()) EXPECT_EQ(e.folderID, all.id);
        EXPECT_TRUE(h->entries()[0].isPinned);
        EXPECT_EQ(readAll(dir.path() / "history.v1.backup.json"), v1);
        EXPECT_TRUE(log.contains("📦 Backed up legacy history → history.v1.backup.json"));
        EXPECT_TRUE(log.contains("📦 Migrated 2 entries to v2 schema (All folder " + all.id + ")"));
        EXPECT_EQ(fileJson()["version"], 2);
        EXPECT_EQ(fileJson()["entries"].size(), 2u);
    }
    // A second version-1 file never replaces the first backup.
    log.lines.clear();
    // "[]" is still a version-1 file: it migrates with 0 entries, but the existing backup is not
    // overwritten and no backup line is logged.
    writeAll(file(), "[]");
    auto h = open();
    EXPECT_TRUE(h->entries().empty());
    EXPECT_EQ(readAll(dir.path() / "history.v1.backup.json"), v1);
    EXPECT_FALSE(log.contains("Backed up"));
    EXPECT_TRUE(log.contains("📦 Migrated 0 entries to v2 schema (All folder " + h->folders()[0].id + ")"));
}

// The file holds one default folder that is not the All folder. Opening adds an All folder at the
// front without making it default, and when no entry needs refiling the file is left byte for byte
// as it was.
TEST_F(HistoryStore, RepairAddsTheAllFolderAndRefilesOrphans) {
    const Json folders = Json::array({folderJson(1, "Inbox", 0, false, true)});
    const std::string filed = v2(folders, Json::array({entryJson(10, "a", 1, {{"folderID", uuid(1)}})}));
    writeAll(file(), filed);
    {
        auto h = open();
        ASSERT_EQ(h->folders().size(), 2u);
        EXPECT_TRUE(h->folders()[0].isAllFolder);
        EXPECT_FALSE(h->folders()[0].isDefault);
        EXPECT_EQ(h->defaultFolder().id, uuid(1));
        EXPECT_EQ(readAll(file()), filed);  // nothing to refile: nothing written
    }
    // Entry 11 names an unknown folder and entry 12 has none; both are refiled to the All folder,
    // and that change causes a save that includes the added folder.
    writeAll(file(), v2(folders, Json::array({entryJson(10, "a", 1, {{"folderID", uuid(1)}}),
                                              entryJson(11, "b", 2, {{"folderID", uuid(99)}}), entryJson(12, "c", 3)})));
    auto h = open();
    const std::string allID = h->folders()[0].id;
    EXPECT_EQ(h->entries()[0].folderID, uuid(1));
    EXPECT_EQ(h->entries()[1].folderID, allID);
    EXPECT_EQ(h->entries()[2].folderID, allID);
    Json saved = fileJson();
    EXPECT_EQ(saved["folders"].size(), 2u);
    EXPECT_EQ(saved["entries"][1]["folderID"], allID);
}

// A version-3 file loads, and its unknown fields ("mood", "tags") are dropped, but opening writes
// nothing.
TEST_F(HistoryStore, NewerVersionIsCopiedBeforeItIsRewritten) {
    Json newer = {{"version", 3},
                  {"folders", Json::array({folderJson(1, "All", 0, true, true)})},
                  {"entries", Json::array({entryJson(10, "a", 1, {{"folderID", uuid(1)}, {"mood", "happy"}})})},
                  {"tags", Json::array({"x"})}};
    const std::string bytes = newer.dump();
    writeAll(file(), bytes);
    auto h = open();
    ASSERT_EQ(h->entries().size(), 1u);
    EXPECT_EQ(readAll(file()), bytes);  // loading writes nothing
    // The first save writes version 2 and first copies the original bytes to a file named
    // history.json.v3- plus a suffix.
    h->setPinned(uuid(10), true);
    Json saved = fileJson();
    EXPECT_EQ(saved["version"], 2);
    EXPECT_FALSE(saved.contains("tags"));
    std::vector<fs::path> copies;
    for (const auto& p : fs::directory_iterator(dir.path()))
        if (p.path().filename().string().rfind("history.json.v3-", 0) == 0) copies.push_back(p.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readAll(copies[0]), bytes);
    EXPECT_TRUE(log.contains("📦 Kept a copy of the version 3 history as history.json.v3-"));
    // Only the first save keeps a copy.
    h->setPinned(uuid(10), false);
    int count = 0;
    for (const auto& p : fs::directory_iterator(dir.path())) count += p.path().filename().string().rfind("history.json.v3-", 0) == 0;
    EXPECT_EQ(count, 1);
}

// Each bad input fails a different way: a parse error, a container missing "version", an entry
// without text, a JSON string, and nesting deeper than the loader accepts. Each time the store
// starts empty with one All folder and moves the file aside under history.json.unreadable-,
// reporting that path.
TEST_F(HistoryStore, UnreadableFileStartsEmptyAndIsKeptAsideWhenTheStoreOpens) {
    const std::string noText = v2(Json::array({folderJson(1, "All", 0, true, true)}),
                                  Json::array({Json{{"id", uuid(5)}, {"timestamp", 1}}}));
    // Valid JSON, but deeper than any history: one entry's text inside 100,000 arrays.
    const std::string deep = R"({"version":2,"folders":[],"entries":[{"text":)" + std::string(100000, '[') + "1" +
                             std::string(100000, ']') + "}]}";
    for (const std::string& bad : {std::string("{not json"), std::string(R"({"folders":[],"entries":[]})"), noText,
                                   std::string("\"just a string\""), deep}) {
        SCOPED_TRACE(bad.substr(0, 80));
        // Clears the previous iteration's files so exactly one set-aside file is found.
        for (const auto& p : fs::directory_iterator(dir.path()))
            if (p.is_regular_file()) fs::remove(p.path());
        log.lines.clear();
        writeAll(file(), bad);
        auto h = open();
        EXPECT_TRUE(log.contains("Failed to load history: "));
        EXPECT_TRUE(h->entries().empty());
        ASSERT_EQ(h->folders().size(), 1u);
        EXPECT_TRUE(h->folders()[0].isAllFolder);
        EXPECT_FALSE(fs::exists(file())) << "moved aside, so the next start does not meet it again";
        EXPECT_TRUE(log.contains("⚠️ Kept the unreadable history as history.json.unreadable-"));
        std::vector<fs::path> aside;
        for (const auto& p : fs::directory_iterator(dir.path()))
            if (p.path().filename().string().rfind("history.json.unreadable-", 0) == 0) aside.push_back(p.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(h->unreadableFileKeptAt(), aside[0]);
        EXPECT_EQ(readAll(aside[0]), bad);
        // After the set-aside, the first change writes a fresh history.json.
        h->add("new");
        EXPECT_EQ(fileJson()["entries"][0]["text"], "new");
        h.reset();
        // A later open finds a readable file, so nothing is reported as kept aside.
        EXPECT_FALSE(open()->unreadableFileKeptAt());
    }
    // A store that does not own the folder leaves the file where it is.
    writeAll(file(), "{not json");
    {
        // owner has already moved the first bad file aside; the rewritten one meets a store that
        // does not own the folder and stays where it is.
        auto owner = open();
        writeAll(file(), "{not json");
        EXPECT_FALSE(open()->unreadableFileKeptAt());
        EXPECT_EQ(readAll(file()), "{not json");
    }
    // A container without "version" reports the error of the bare-array attempt.
    writeAll(file(), R"({"folders":[],"entries":[]})");
    log.lines.clear();
    open();
    // The error quoted is the one from reading the file as a version-1 array, not one about the
    // missing key.
    EXPECT_TRUE(log.contains("Failed to load history: the history is not an array"));
}

// Names that climb out of the audio folder, point into a subfolder, are ".." or are absolute are
// dropped at load from trashed and live entries alike. audioURL rejects such a name even on an
// entry handed in by the caller, and emptying the trash or deleting entries leaves the outside
// files alone.
TEST_F(HistoryStore, RecordingNamesOutsideTheAudioFolderAreIgnored) {
    writeAll(dir.path() / "victim.wav", "keep me");
    writeAll(dir.path() / "audio" / "sub" / "x.wav", "keep me too");
    const Json folders = Json::array({folderJson(1, "All", 0, true, true)});
    Json entries = Json::array();
    int n = 10;
    // Trashed a minute ago (kept by the open) or live: every one of them is read.
    for (const char* name : {"../victim.wav", "sub/x.wav", "..", "/etc/hostname"})
        entries.push_back(entryJson(n++, name, 1, {{"folderID", uuid(1)}, {"audioFileName", name}, {"deletedAt", secondsAgo(60)}}));
    entries.push_back(entryJson(n++, "live", 1, {{"folderID", uuid(1)}, {"audioFileName", "../victim.wav"}}));
    writeAll(file(), v2(folders, entries));
    auto h = open();
    ASSERT_EQ(h->entries().size(), 5u);
    for (const auto& e : h->entries()) {
        EXPECT_FALSE(e.audioFileName) << e.text;
        EXPECT_FALSE(h->audioURL(e)) << e.text;
    }
    TranscriptionEntry handed = h->entries()[0];
    handed.audioFileName = "../victim.wav";
    EXPECT_FALSE(h->audioURL(handed));
    // Empties the four trashed entries, leaving the live one.
    h->emptyTrash();
    ASSERT_EQ(h->entries().size(), 1u);
    h->softDelete(h->entries()[0].id);
    h->emptyTrash();
    EXPECT_TRUE(h->entries().empty());
    EXPECT_EQ(readAll(dir.path() / "victim.wav"), "keep me");
    EXPECT_EQ(readAll(dir.path() / "audio" / "sub" / "x.wav"), "keep me too");
}

TEST_F(HistoryStore, OpeningRemovesTheLeftoversOfKilledSavesOnly) {
    writeAll(file(), v2(Json::array({folderJson(1, "All", 0, true, true)}),
                        Json::array({entryJson(2, "kept", 1, {{"folderID", uuid(1)}, {"audioFileName", "keep.wav"}})})));
    for (const char* name : {".history.json.tmp-ab12", "audio/.1234.wav.tmp-cd34", ".notes.txt.tmp-12", "audio/keep.wav"})
        writeAll(dir.path() / name, "x");
    auto h = open();
    EXPECT_FALSE(fs::exists(dir.path() / ".history.json.tmp-ab12"));
    EXPECT_FALSE(fs::exists(dir.path() / "audio" / ".1234.wav.tmp-cd34"));
    EXPECT_TRUE(fs::exists(dir.path() / ".notes.txt.tmp-12")) << "not the store's";
    EXPECT_TRUE(fs::exists(dir.path() / "audio" / "keep.wav"));
}

// A process killed after it wrote a recording and before it saved the entry leaves the file
// behind: the next start removes it, never a recording that an entry (live or trashed) names,
// and none while the history itself could not be read.
TEST_F(HistoryStore, OpeningRemovesRecordingsThatNoEntryNames) {
    const Json folders = Json::array({folderJson(1, "All", 0, true, true)});
    const Json entries = Json::array(
        {entryJson(2, "live", 1, {{"folderID", uuid(1)}, {"audioFileName", "live.wav"}}),
         entryJson(3, "trashed", 1, {{"folderID", uuid(1)}, {"audioFileName", "trashed.wav"}, {"deletedAt", secondsAgo(60)}})});
    writeAll(file(), v2(folders, entries));
    // notes.txt is in the audio folder but is not removed, only the unnamed orphan.wav.
    for (const char* name : {"live.wav", "trashed.wav", "orphan.wav", "notes.txt"}) writeAll(audio(name), "x");
    {
        auto owner = open();
        EXPECT_FALSE(fs::exists(audio("orphan.wav")));
        EXPECT_TRUE(log.contains("🗑️ History: removed 1 recording(s) that no entry names"));
        for (const char* name : {"live.wav", "trashed.wav", "notes.txt"}) EXPECT_TRUE(fs::exists(audio(name))) << name;
        // A second process's store is not the owner: it removes nothing.
        writeAll(audio("orphan.wav"), "x");
        // A second open of the same folder is not the owner and leaves the new orphan alone.
        EXPECT_FALSE(open()->ownsStore());
        EXPECT_TRUE(fs::exists(audio("orphan.wav")));
    }

    writeAll(audio("orphan.wav"), "x");
    // With the history unreadable nothing tells which recordings are named, so none is removed.
    writeAll(file(), "{not json");
    open();
    for (const char* name : {"live.wav", "trashed.wav", "orphan.wav"}) EXPECT_TRUE(fs::exists(audio(name))) << name;
}

// A second store still loads and lists entries, but each save fails with a log line. softDelete
// logs its in-memory-only variant instead of the normal line, and neither add, clear nor
// permanentlyDelete changes the file or removes the owner's recording.
TEST_F(HistoryStore, OnlyOneStoreOwnsTheFolder) {
    auto owner = open();
    std::string kept = addWithAudio(*owner, "owner's");
    const std::string bytes = readAll(file());
    {
        auto second = open();
        EXPECT_FALSE(second->ownsStore());
        EXPECT_TRUE(log.contains("History is open in another Zeduv process"));
        ASSERT_EQ(second->entries().size(), 1u);
        log.lines.clear();
        second->softDelete(kept);
        EXPECT_TRUE(log.contains("Failed to save history: "));
        EXPECT_TRUE(log.contains("⚠️ Trash: soft-deleted " + kept + " (in memory only"));
        EXPECT_FALSE(log.contains("🗑 Trash: soft-deleted"));
        second->add("second's", std::vector<float>(100, 0.f));
        second->clear();
        second->permanentlyDelete(kept);
        EXPECT_EQ(readAll(file()), bytes);
        EXPECT_TRUE(fs::exists(audio(kept + ".wav")));
    }
    EXPECT_TRUE(owner->ownsStore());
    owner.reset();
    // Dropping the owner releases the folder, so the next open owns it.
    EXPECT_TRUE(open()->ownsStore());
}

// Setting Inbox as default makes add file new entries there; with audio saving off, samples are
// discarded.
TEST_F(HistoryStore, AddFilesTheEntryAndKeepsAudioOnlyWhenAsked) {
    auto h = open();
    Folder f = h->createFolder("Inbox", 10);
    h->setDefaultFolder(f.id);
    h->add("no setting", std::vector<float>(16000, 0.5f));
    EXPECT_FALSE(h->entries()[0].audioFileName);
    EXPECT_EQ(h->entries()[0].folderID, f.id);
    EXPECT_EQ(h->entries()[0].timestamp, HistoryDate::fromTimePoint(clock));
    defaults->setBool(kit::HistorySettings::saveAudioEnabledKey, true);
    log.lines.clear();
    // Empty samples with saving on produce no recording and no log line.
    h->add("empty clip", std::vector<float>{});
    EXPECT_FALSE(h->entries()[0].audioFileName);
    EXPECT_TRUE(log.lines.empty());

    // 47999 samples give 44 + 4 × 47999 = 192040 bytes; the log shows 2s, one sample short of 3 ×
    // 16000, so seconds are cut down, not rounded.
    h->add("long", std::vector<float>(47999, 0.25f), "raw", "Groq", "Formal", "cloud", std::nullopt);
    const TranscriptionEntry& e = h->entries()[0];
    ASSERT_EQ(e.audioFileName, e.id + ".wav");
    EXPECT_EQ(fs::file_size(audio(*e.audioFileName)), 44u + 191996u);
    EXPECT_TRUE(log.contains("🔊 Audio saved: " + e.id + ".wav (2s)"));
    EXPECT_EQ(e.rawText, "raw");
    EXPECT_EQ(e.formattedByModel, "Groq");
    EXPECT_EQ(e.formattedByStyle, "Formal");
    EXPECT_EQ(e.engine, "cloud");
    EXPECT_FALSE(e.formattingFailed);
    EXPECT_FALSE(e.isPinned || e.deletedAt);
    auto samples = kit::WAVWriter::read(*h->audioURL(e));
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), 47999u);
    // Entries are listed newest first.
    EXPECT_EQ(texts(h->entries()), (std::vector<std::string>{"long", "empty clip", "no setting"}));
}

// A dictation that could not be transcribed keeps its recording whatever the setting says;
// the retry's new text ends its failed mark; both survive a reload.
TEST_F(HistoryStore, AnUntranscribedDictationKeepsItsRecordingUntilARetryGivesItText) {
    auto h = open();
    // The untranscribed entry has empty text and transcriptionFailed true, and keeps its recording
    // although audio saving is off.
    h->addUntranscribed(std::vector<float>(32000, 0.25f));
    const TranscriptionEntry failed = h->entries()[0];
    EXPECT_EQ(failed.text, "");
    EXPECT_EQ(failed.transcriptionFailed, true);
    ASSERT_TRUE(h->audioURL(failed)) << "kept with saveAudioEnabled off";
    h.reset();
    h = open();
    ASSERT_EQ(h->entries().size(), 1u);
    EXPECT_EQ(h->entries()[0], failed);

    // updateEntry takes id, text, raw text, model, style, engine and formatting-failed flag; new
    // text clears transcriptionFailed to absent while the recording name stays.
    h->updateEntry(failed.id, "Retried text.", std::nullopt, std::nullopt, std::nullopt, "Base", std::nullopt);
    EXPECT_EQ(h->entries()[0].transcriptionFailed, std::nullopt);
    EXPECT_EQ(h->entries()[0].audioFileName, failed.audioFileName);
    h.reset();
    EXPECT_EQ(open()->entries()[0].text, "Retried text.");
}

TEST_F(HistoryStore, AddTrimsTheLiveEntriesBeyondTheLimitWithTheirAudio) {
    // Limit 0 means no trimming while the four entries are added.
    defaults->setInteger(kit::HistorySettings::maxEntriesKey, 0);
    auto h = open();
    std::string d = addWithAudio(*h, "D");
    std::string c = addWithAudio(*h, "C");
    std::string b = addWithAudio(*h, "B");
    std::string a = addWithAudio(*h, "A");
    h->setPinned(c, true);
    h->softDelete(b);
    defaults->setInteger(kit::HistorySettings::maxEntriesKey, 2);
    // Live entries are now N, A, C, D; keeping the newest two drops C and D with their recordings,
    // the pin on C notwithstanding, while trashed B does not count toward the limit and stays.
    h->add("N");
    EXPECT_EQ(texts(h->entries()), (std::vector<std::string>{"N", "A", "B"}));
    EXPECT_TRUE(fs::exists(audio(a + ".wav")));
    EXPECT_TRUE(fs::exists(audio(b + ".wav")));
    EXPECT_FALSE(fs::exists(audio(c + ".wav")));
    EXPECT_FALSE(fs::exists(audio(d + ".wav")));
    EXPECT_EQ(fileJson()["entries"].size(), 3u);

    // A limit of 0 or below disables trimming.
    for (std::int64_t limit : {0, -3}) {
        defaults->setInteger(kit::HistorySettings::maxEntriesKey, limit);
        std::size_t before = h->entries().size();
        h->add("more");
        EXPECT_EQ(h->entries().size(), before + 1) << limit;
    }
}

TEST_F(HistoryStore, DefaultLimitKeepsFiveHundredLiveEntries) {
    Json entries = Json::array();
    // e_i is 1000 + i seconds old, so e499 is the oldest live entry.
    for (int i = 0; i < 500; ++i) entries.push_back(entryJson(i, "e" + std::to_string(i), secondsAgo(1000 + i), {{"folderID", uuid(9999)}}));
    entries.push_back(entryJson(600, "trashed", secondsAgo(5000), {{"folderID", uuid(9999)}, {"deletedAt", secondsAgo(10)}}));
    writeAll(file(), v2(Json::array({folderJson(9999, "All", 0, true, true)}), entries));
    auto h = open();
    // One more live entry makes 501; the oldest, e499, is trimmed and the trashed entry is kept
    // apart from the count.
    h->add("new");
    auto live = h->allEntries();
    ASSERT_EQ(live.size(), 500u);
    EXPECT_EQ(live.front().text, "new");
    EXPECT_EQ(live.back().text, "e498");
    EXPECT_EQ(h->deletedEntries().size(), 1u);
}

// Retention 0 is one day, so the cutoff at open is a calendar day before now. Older entries go
// with their recordings even when pinned or trashed, while stray.txt, not an entry's file, stays.
// The log gives the cutoff in UTC.
TEST_F(HistoryStore, RetentionAtLaunchRemovesOldEntriesAndTheirAudioOnly) {
    defaults->setInteger(kit::HistorySettings::retentionPeriodKey, 0);  // one day
    const Json folders = Json::array({folderJson(1, "All", 0, true, true)});
    Json entries = Json::array();
    auto withAudio = [&](int n, const std::string& text, double ts, Json extra) {
        writeAll(audio(uuid(n) + ".wav"), *kit::WAVWriter::encode(std::vector<float>(10, 0.f)));
        extra["folderID"] = uuid(1);
        extra["audioFileName"] = uuid(n) + ".wav";
        entries.push_back(entryJson(n, text, ts, extra));
    };
    withAudio(10, "recent", secondsAgo(3600), Json::object());
    withAudio(11, "old pinned", secondsAgo(2 * 86400), {{"isPinned", true}});
    withAudio(12, "old, trashed a minute ago", secondsAgo(2 * 86400), {{"deletedAt", secondsAgo(60)}});
    writeAll(audio("stray.txt"), "not an entry's");
    writeAll(file(), v2(folders, entries));
    auto h = open();
    EXPECT_EQ(texts(h->entries()), std::vector<std::string>{"recent"});
    EXPECT_TRUE(fs::exists(audio(uuid(10) + ".wav")));
    EXPECT_FALSE(fs::exists(audio(uuid(11) + ".wav")));
    EXPECT_FALSE(fs::exists(audio(uuid(12) + ".wav")));
    EXPECT_TRUE(fs::exists(audio("stray.txt")));
    EXPECT_TRUE(log.contains("🗑️ History: removed 2 entries older than 2026-06-14 12:00:00 +0000"));
    EXPECT_EQ(fileJson()["entries"].size(), 1u);

    log.lines.clear();
    const std::string bytes = readAll(file());
    // 48 hours back is earlier than every remaining entry, so nothing changes: no log line and no
    // write.
    h->removeOlderThan(clock - 48h);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(readAll(file()), bytes);
}

// The trash cutoff is computed with addingCalendarUnits, so the 30-day default is 30 calendar
// days. An entry deleted exactly at the cutoff is kept and only older ones go; 0 or a negative
// setting disables the purge, 365 removes only the 400-day one. The 400-day-old live entry is
// never purged, since retention is forever by default.
TEST_F(HistoryStore, TrashPurgeAtLaunchCountsCalendarDays) {
    auto thirtyDaysAgo = kit::addingCalendarUnits(clock, kit::CalendarUnit::day, -30);
    ASSERT_TRUE(thirtyDaysAgo);
    const double exactly30 = HistoryDate::fromTimePoint(*thirtyDaysAgo).secondsSince2001;
    struct Case {
        std::optional<std::int64_t> days;
        std::vector<std::string> kept;
    } cases[] = {{std::nullopt, {"live", "29 days", "30 days to the second"}},
                 {0, {"live", "29 days", "30 days to the second", "31 days", "a year"}},
                 {-5, {"live", "29 days", "30 days to the second", "31 days", "a year"}},
                 {365, {"live", "29 days", "30 days to the second", "31 days"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days ? std::to_string(*c.days) : "absent");
        if (c.days) defaults->setInteger(kit::HistorySettings::trashRetentionDaysKey, *c.days);
        else defaults->remove(kit::HistorySettings::trashRetentionDaysKey);
        Json entries = Json::array({entryJson(1, "live", secondsAgo(400 * 86400), {{"folderID", uuid(9)}}),
                                    entryJson(2, "29 days", 1, {{"folderID", uuid(9)}, {"deletedAt", secondsAgo(29 * 86400)}}),
                                    entryJson(3, "30 days to the second", 1, {{"folderID", uuid(9)}, {"deletedAt", exactly30}}),
                                    entryJson(4, "31 days", 1, {{"folderID", uuid(9)}, {"deletedAt", secondsAgo(31 * 86400)}}),
                                    entryJson(5, "a year", 1, {{"folderID", uuid(9)}, {"deletedAt", secondsAgo(400 * 86400)}})});
        writeAll(file(), v2(Json::array({folderJson(9, "All", 0, true, true)}), entries));
        auto h = open();
        EXPECT_EQ(texts(h->entries()), c.kept);
    }
}

TEST_F(HistoryStore, SoftDeleteRestoreAndPermanentDelete) {
    auto h = open();
    Folder gone = h->createFolder("Gone", 200);
    Folder stays = h->createFolder("Stays", 300);
    std::string x = addWithAudio(*h, "x");
    std::string y = addWithAudio(*h, "y");
    std::string z = addWithAudio(*h, "z");
    h->moveEntry(x, gone.id);
    h->moveEntry(y, stays.id);
    h->setPinned(x, true);

    // x is pinned; trashing and restoring keep the pin.
    h->softDelete(x);
    const HistoryDate firstDeletion = *h->entries()[2].deletedAt;
    EXPECT_TRUE(log.contains("🗑 Trash: soft-deleted " + x));
    clock += 10s;
    log.lines.clear();
    const std::string bytes = readAll(file());
    // Each of these three calls has nothing to do: no log, no write, and the first deletion time
    // stays.
    h->softDelete(x);                 // already in the trash
    h->restore(y);                    // live
    h->softDelete(uuid(12345));       // unknown
    EXPECT_EQ(*h->entries()[2].deletedAt, firstDeletion);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(readAll(file()), bytes);

    h->softDelete(y);
    // deleteFolder takes the folder, an optional target and a flag. With no target and true, the
    // folder's entries are trashed; x is already trashed and keeps its deletion time.
    h->deleteFolder(gone.id, std::nullopt, true);
    // Restoring keeps each entry's place in the list, as the order z, y, x shows.
    h->restore(x);  // its folder is gone: filed in the default folder
    h->restore(y);  // back to its own folder
    EXPECT_EQ(h->entries()[2].folderID, h->defaultFolder().id);
    EXPECT_TRUE(h->entries()[2].isPinned);
    EXPECT_EQ(h->entries()[1].folderID, stays.id);
    EXPECT_EQ(ids(h->entries()), (std::vector<std::string>{z, y, x}));
    EXPECT_TRUE(log.contains("♻️ Trash: restored " + x + " (folder All)"));
    EXPECT_TRUE(log.contains("♻️ Trash: restored " + y + " (folder Stays)"));

    h->permanentlyDelete(z);
    EXPECT_FALSE(fs::exists(audio(z + ".wav")));
    EXPECT_EQ(ids(h->entries()), (std::vector<std::string>{y, x}));
    fs::remove(file());
    // permanentlyDelete saves even for an unknown id, recreating the removed file.
    h->permanentlyDelete(uuid(4242));  // always writes
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(HistoryStore, TrashListingSearchAndEmptying) {
    auto h = open();
    log.lines.clear();
    // Emptying an empty trash logs nothing and writes no file.
    h->emptyTrash();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(fs::exists(file()));

    std::string a = addWithAudio(*h, "Alpha note");
    h->add("beta NOTE", {}, "raw has gamma");
    std::string b = h->entries()[0].id;
    h->add("gamma");
    std::string c = h->entries()[0].id;
    h->softDelete(a);
    clock += 5s;
    h->softDelete(c);
    // deletedEntries lists latest deletion first; equal times keep stored order.
    h->softDelete(b);  // same instant as c: stored order decides (c before b)
    EXPECT_EQ(ids(h->deletedEntries()), (std::vector<std::string>{c, b, a}));
    // searchDeleted matches text without regard to case and never raw text, so "gamma" finds c but
    // not b.
    EXPECT_EQ(ids(h->searchDeleted("")), ids(h->deletedEntries()));
    EXPECT_EQ(ids(h->searchDeleted("NOTE")), (std::vector<std::string>{b, a}));
    EXPECT_EQ(ids(h->searchDeleted("gamma")), (std::vector<std::string>{c}));  // not b's raw text
    EXPECT_TRUE(h->allEntries().empty());

    h->add("live one");
    log.lines.clear();
    h->emptyTrash();
    EXPECT_TRUE(log.contains("🗑 Trash: emptied (3 entries)"));
    EXPECT_FALSE(fs::exists(audio(a + ".wav")));
    EXPECT_EQ(texts(h->entries()), std::vector<std::string>{"live one"});
}

// Stored order is A, B, All, D, with All and D both at order 2; no folder is flagged default, so
// the All folder is the default.
TEST_F(HistoryStore, FolderOrderDefaultAndReordering) {
    writeAll(file(), v2(Json::array({folderJson(1, "A", 0), folderJson(2, "B", 5), folderJson(3, "All", 2, true),
                                     folderJson(4, "D", 2)}),
                        Json::array()));
    auto h = open();
    EXPECT_EQ(h->defaultFolder().name, "All");  // no default flagged: the All folder
    // A new folder gets order max + 1 = 6, keeps its blank name verbatim, is not default and is
    // appended to the stored list.
    Folder e = h->createFolder("  ", 45);
    EXPECT_EQ(e.order, 6);
    EXPECT_EQ(e.name, "  ");
    EXPECT_FALSE(e.isAllFolder || e.isDefault);
    EXPECT_EQ(h->folders().back(), e);
    // allFolders sorts by order; the tie between All and D keeps stored order.
    EXPECT_EQ(names(h->allFolders()), (std::vector<std::string>{"A", "All", "D", "B", "  "}));

    h->setDefaultFolder(uuid(2));
    EXPECT_EQ(h->defaultFolder().name, "B");
    // An unknown id clears every default flag, so the default falls back to the All folder, and
    // B's false flag is saved.
    h->setDefaultFolder(uuid(777));
    EXPECT_EQ(h->defaultFolder().name, "All");
    EXPECT_FALSE(fileJson()["folders"][1]["isDefault"]);

    // Known ids come first in the given order, the unknown one is skipped, and the rest follow in
    // stored order (B, D, then the blank one), after which orders are renumbered from 0.
    h->reorderFolders({uuid(3), uuid(1), uuid(888)});
    EXPECT_EQ(names(h->folders()), (std::vector<std::string>{"All", "A", "B", "D", "  "}));
    for (std::size_t i = 0; i < h->folders().size(); ++i) EXPECT_EQ(h->folders()[i].order, static_cast<std::int64_t>(i));
    // An empty list leaves the order as it was.
    h->reorderFolders({});
    EXPECT_EQ(names(h->allFolders()), (std::vector<std::string>{"All", "A", "B", "D", "  "}));

    h->renameFolder(uuid(1), "Renamed");
    h->setFolderHue(uuid(1), 90);
    EXPECT_EQ(h->folders()[1].name, "Renamed");
    EXPECT_EQ(h->folders()[1].hue, 90);
    EXPECT_EQ(fileJson()["folders"][1]["name"], "Renamed");
}

// With the All folder deleted and no flagged folder, defaultFolder returns the first stored
// folder.
TEST_F(HistoryStore, DefaultFolderFallsBackToTheFirstStoredFolder) {
    auto h = open();
    Folder f = h->createFolder("Other", 1);
    h->setDefaultFolder(f.id);
    h->deleteFolder(h->folders()[0].id, std::nullopt, true);  // the All folder, not default: allowed
    ASSERT_EQ(h->folders().size(), 1u);
    h->setDefaultFolder(uuid(5));
    EXPECT_EQ(h->defaultFolder().id, f.id);
}

TEST_F(HistoryStore, DeletingFolders) {
    auto h = open();
    const std::string all = h->folders()[0].id;
    Folder work = h->createFolder("Work", 10);
    Folder home = h->createFolder("Home", 20);
    auto fill = [&](const Folder& f) {
        std::string live = addWithAudio(*h, f.name + " live");
        std::string trashed = addWithAudio(*h, f.name + " trashed");
        h->moveEntry(live, f.id);
        h->moveEntry(trashed, f.id);
        h->softDelete(trashed);
        clock += 1s;
        return std::pair{live, trashed};
    };

    // Refusals write nothing.
    std::string bytes = readAll(file());
    // Deleting the default folder or an unknown folder is refused and writes nothing.
    h->deleteFolder(all, work.id, true);         // the default folder
    h->deleteFolder(uuid(404), work.id, false);  // no such folder
    EXPECT_EQ(h->folders().size(), 3u);
    EXPECT_EQ(readAll(file()), bytes);

    // Move outcome: trashed entries move too; a target equal to the folder is no target.
    auto [wLive, wTrashed] = fill(work);
    // A target other than the folder itself moves live and trashed entries there; the trashed one
    // keeps deletedAt.
    h->deleteFolder(work.id, all, true);
    EXPECT_EQ(h->entries()[0].folderID, all);
    EXPECT_EQ(h->entries()[1].folderID, all);
    EXPECT_TRUE(h->entries()[0].deletedAt);
    EXPECT_FALSE(log.contains("folder deletion"));

    // Trash outcome.
    auto [hLive, hTrashed] = fill(home);
    const HistoryDate earlier = *h->entries()[0].deletedAt;
    clock += 60s;
    // A target equal to the folder counts as none, and true trashes. The already trashed entry
    // keeps its earlier time, the live one gets now, and both keep their folderID.
    h->deleteFolder(home.id, home.id, true);
    EXPECT_EQ(*h->entries()[0].deletedAt, earlier);
    EXPECT_EQ(*h->entries()[1].deletedAt, HistoryDate::fromTimePoint(clock));
    EXPECT_EQ(h->entries()[1].folderID, home.id);
    EXPECT_TRUE(log.contains("🗑 Trash: folder deletion soft-deleted entries from folder Home"));

    // Remove outcome: live and trashed entries go with their audio; others keep order.
    Folder tmp = h->createFolder("Tmp", 30);
    const std::int64_t tmpOrder = tmp.order;
    auto [tLive, tTrashed] = fill(tmp);
    Folder last = h->createFolder("Last", 40);
    auto before = h->entries().size();
    // An unknown target and false remove both entries with their recordings; the others keep their
    // order.
    h->deleteFolder(tmp.id, uuid(404), false);
    EXPECT_EQ(h->entries().size(), before - 2);
    EXPECT_FALSE(fs::exists(audio(tLive + ".wav")));
    EXPECT_FALSE(fs::exists(audio(tTrashed + ".wav")));
    EXPECT_TRUE(fs::exists(audio(wLive + ".wav")));
    EXPECT_EQ(ids(h->entries()), (std::vector<std::string>{hTrashed, hLive, wTrashed, wLive}));
    // Folder orders are not renumbered: Last still has Tmp's order plus one.
    EXPECT_EQ(h->folders().back().order, tmpOrder + 1);  // no renumbering

    // moveEntry needs both ends.
    bytes = readAll(file());
    // moveEntry needs both a known entry and a known folder; otherwise nothing is written.
    h->moveEntry(wLive, uuid(404));
    h->moveEntry(uuid(404), last.id);
    EXPECT_EQ(readAll(file()), bytes);
    h->deleteFolder(last.id, std::nullopt, false);
    // Deleting the one remaining folder is refused.
    h->deleteFolder(all, std::nullopt, false);  // the only folder left
    EXPECT_EQ(h->folders().size(), 1u);
}

TEST_F(HistoryStore, SearchOrdersPinnedThenNewest) {
    auto h = open();
    const std::string all = h->folders()[0].id;
    Folder work = h->createFolder("Work", 10);
    h->add("old pinned hello");
    std::string oldPinned = h->entries()[0].id;
    clock += 10s;
    h->add("hello world", {}, "raw text only");
    std::string a = h->entries()[0].id;
    h->add(" Hello  again");  // same instant as a
    std::string b = h->entries()[0].id;
    clock += 10s;
    h->add("newest", {}, std::nullopt, std::nullopt, "hello style");
    std::string newest = h->entries()[0].id;
    h->add("trashed hello");
    h->softDelete(h->entries()[0].id);
    h->setPinned(oldPinned, true);
    h->moveEntry(newest, work.id);

    // search lists live entries only: pinned first, then newest. a and b share an instant, and b,
    // added later and stored in front, comes first; newest is in Work, yet still listed with no
    // folder given.
    EXPECT_EQ(ids(h->search("")), (std::vector<std::string>{oldPinned, newest, b, a}));
    EXPECT_EQ(ids(h->search("HELLO")), (std::vector<std::string>{oldPinned, b, a}));
    // Matching ignores case but not whitespace: " hello" needs a space before, "hello " a space
    // after, and two spaces match only b.
    EXPECT_EQ(ids(h->search(" hello")), (std::vector<std::string>{oldPinned, b}));
    EXPECT_EQ(ids(h->search("hello ")), (std::vector<std::string>{b, a}));
    EXPECT_EQ(ids(h->search("hello  ")), (std::vector<std::string>{b}));
    // Raw text and style are not searched.
    EXPECT_TRUE(h->search("raw text").empty());
    EXPECT_TRUE(h->search("style").empty());
    EXPECT_EQ(ids(h->search("", work.id)), (std::vector<std::string>{newest}));
    EXPECT_EQ(ids(h->search("", all)), (std::vector<std::string>{oldPinned, b, a}));
    // allEntries ignores pins and lists newest first.
    EXPECT_EQ(ids(h->allEntries()), (std::vector<std::string>{newest, b, a, oldPinned}));
    // Canonically equivalent forms match: "é" precomposed and decomposed.
    h->add("Caf\xC3\xA9");
    // "é" as one code point and as "e" plus a combining accent match, with case ignored.
    EXPECT_EQ(h->search("CAFE\xCC\x81").size(), 1u);
}

TEST_F(HistoryStore, UpdateEntryAndClear) {
    auto h = open();
    Folder f = h->createFolder("Keep", 10);
    h->setDefaultFolder(f.id);
    std::string id = addWithAudio(*h, "before");
    h->add("other");
    h->softDelete(h->entries()[0].id);
    const TranscriptionEntry old = h->entries()[1];
    // Absent raw text clears it, false is stored and written as false, and the timestamp and
    // recording stay.
    h->updateEntry(id, "after", std::nullopt, "Groq", "Casual", "cloud→base", false);
    const TranscriptionEntry& e = h->entries()[1];
    EXPECT_EQ(e.text, "after");
    EXPECT_FALSE(e.rawText);
    EXPECT_EQ(e.formattingFailed, false);
    EXPECT_EQ(e.engine, "cloud→base");
    EXPECT_EQ(e.timestamp, old.timestamp);
    EXPECT_EQ(e.audioFileName, old.audioFileName);
    EXPECT_EQ(fileJson()["entries"][1]["formattingFailed"], false);
    const std::string bytes = readAll(file());
    // Unknown ids change nothing and write nothing.
    h->updateEntry(uuid(404), "x", {}, {}, {}, {}, {});
    h->setPinned(uuid(404), true);
    EXPECT_EQ(readAll(file()), bytes);

    writeAll(audio("unrelated.txt"), "x");
    const auto folders = h->folders();
    // clear removes live and trashed entries and empties the audio folder, even files that are not
    // recordings, but keeps every folder.
    h->clear();
    EXPECT_TRUE(h->entries().empty());
    EXPECT_EQ(h->folders(), folders);
    EXPECT_TRUE(fs::is_directory(dir.path() / "audio"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "audio"));
    EXPECT_TRUE(fileJson()["entries"].empty());
    EXPECT_EQ(fileJson()["folders"].size(), 2u);
}
