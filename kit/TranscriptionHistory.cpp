/*
 * Keeps the dictation history, its folders and its recordings for one base directory, holding
 * every entry and folder in memory and rewriting history.json as a whole through encode and an
 * atomic write on each change. The constructor takes an exclusive flock on history.lock, loads the
 * file (an empty history, a version-2 container or a legacy entry array), then, if this process
 * may write, removes entries past retention, expired trash and unreferenced recordings. A file
 * that could not be read, or that has a newer version, is kept aside through keepPreviousFileAside
 * before history.json is written over. Mutators look up entries and folders by canonical ID and
 * then call save, whose errors are logged and recorded in access_.
 */
#include "kit/TranscriptionHistory.h"

#include "kit/HistoryJson.h"
#include "kit/HistorySettings.h"
#include "kit/WAVWriter.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Logging.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace kit {

namespace fs = std::filesystem;
using platform::core::Error;
using platform::core::Expected;
using platform::core::Json;
using platform::core::unexpected;
namespace Log = platform::core::Log;
namespace Emoji = platform::core::Emoji;
namespace Text = platform::core::Text;

namespace {

constexpr std::string_view trashEmoji = "🗑";          // no variation selector
constexpr std::string_view retentionEmoji = "🗑️";     // with U+FE0F
constexpr std::string_view restoreEmoji = "♻️";
constexpr std::string_view archiveEmoji = "📦";
constexpr const char* lockFileName = "history.lock";
// Written beside history.json with the bytes of a legacy file just before migration; an existing
// backup is never replaced.
constexpr const char* legacyBackupName = "history.v1.backup.json";

// Lower-cases and then NFC-normalizes, so that a query and an entry's text are compared in the
// same case and composition form.
std::string searchable(std::string_view s) { return Text::nfc(Text::lowercased(s)); }

// Lookups compare this form with the stored ids. Text that Uuid::normalized rejects is compared as
// given.
std::string canonicalID(const std::string& id) { return platform::core::Uuid::normalized(id).value_or(id); }

// Foundation's description of a date: "2026-12-14 08:30:00 +0000".
std::string describeUTC(HistoryDate::TimePoint t) {
    // The time is floored to whole seconds, so a time half a second before midnight still prints
    // the earlier day. gmtime_r makes the fields UTC, which matches the literal "+0000".
    std::time_t secs = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

// The decoded version-2 file. version holds whatever number the file declared, and load compares
// it with 2.
struct Container {
    std::int64_t version = 2;
    std::vector<Folder> folders;
    std::vector<TranscriptionEntry> entries;
};

// Stops at the first entry that fails to decode. The error names its position, for example
// "entries[3]: missing id", and no partial list is returned.
Expected<std::vector<TranscriptionEntry>, Error> decodeEntries(const Json& array, const char* where) {
    if (!array.is_array()) return unexpected(Error{0, std::string(where) + " is not an array"});
    std::vector<TranscriptionEntry> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        auto e = TranscriptionEntry::fromJson(array[i]);
        if (!e) return unexpected(Error{0, std::string(where) + "[" + std::to_string(i) + "]: " + e.error().message});
        out.push_back(std::move(*e));
    }
    return out;
}

// Requires an object with an integer version and with folders and entries arrays. Any failure here
// makes load try the legacy form, a bare entry array, which always fails the first check.
Expected<Container, Error> decodeContainer(const Json& j) {
    if (!j.is_object()) return unexpected(Error{0, "the history is not an object"});
    auto version = HistoryJson::optionalInt64(j, "version");
    if (!version) return unexpected(version.error());
    // A version key that is missing or null comes back as nullopt and is reported as missing.
    if (!*version) return unexpected(HistoryJson::missing("version"));
    auto f = j.find("folders");
    if (f == j.end()) return unexpected(HistoryJson::missing("folders"));
    if (!f->is_array()) return unexpected(Error{0, "\"folders\" is not an array"});
    auto e = j.find("entries");
    if (e == j.end()) return unexpected(HistoryJson::missing("entries"));
    Container c;
    c.version = **version;
    for (std::size_t i = 0; i < f->size(); ++i) {
        auto folder = Folder::fromJson((*f)[i]);
        if (!folder) return unexpected(Error{0, "folders[" + std::to_string(i) + "]: " + folder.error().message});
        c.folders.push_back(std::move(*folder));
    }
    auto entries = decodeEntries(*e, "entries");
    if (!entries) return unexpected(entries.error());
    c.entries = std::move(*entries);
    return c;
}

// "<file>.<suffix>-<yyyyMMdd-HHmmss>", numbered when that name is taken.
fs::path asidePath(const fs::path& file, const std::string& suffix) {
    // The stamp uses local time. If "history.json.unreadable-<stamp>" exists, the name becomes
    // "<stamp>-2", then "<stamp>-3" and so on. symlink_status makes a dangling link count as
    // taken.
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path target = file;
    target += "." + suffix + "-" + stamp;
    std::error_code ec;
    for (int i = 2; fs::exists(fs::symlink_status(target, ec)); ++i) {
        target = file;
        target += "." + suffix + "-" + stamp + "-" + std::to_string(i);
    }
    return target;
}

}  // namespace

// ---------------------------------------------------------------- construction and file

TranscriptionHistory::TranscriptionHistory(platform::core::Defaults& defaults)
    : TranscriptionHistory(platform::core::Paths::applicationSupport(), defaults) {}

// Order matters here. The lock comes first, because ownsStore_ decides whether stale temporaries
// may be removed; another process could be in the middle of a save. Loading comes before the
// clean-ups, and the clean-ups and the aside move run only when mayWrite allows.
TranscriptionHistory::TranscriptionHistory(fs::path baseDirectory, platform::core::Defaults& defaults, Clock clock)
    : defaults_(defaults), clock_(std::move(clock)), baseDirectory_(std::move(baseDirectory)) {
    (void)platform::core::Paths::ensureDirectory(baseDirectory_);
    audioDirectory_ = baseDirectory_ / "audio";
    (void)platform::core::Paths::ensureDirectory(audioDirectory_);
    fileURL_ = baseDirectory_ / "history.json";
    acquireLock();
    if (ownsStore_) {
        // Temporary files of saves that a killed process left behind.
        platform::core::removeStaleTemporaries(fileURL_);
        platform::core::removeStaleTemporaries(audioDirectory_, [](std::string_view) { return true; });
    }
    load();
    if (!mayWrite()) return;  // the owning process applies the clean-up rules
    // Retention runs only when cutoffDate yields a time for the configured period. It removes live
    // and trashed entries older than that time, together with their recordings.
    if (auto cutoff = cutoffDate(HistorySettings::retentionPeriod(defaults_), now().timePoint())) removeOlderThan(*cutoff);
    purgeExpiredTrash();
    removeOrphanRecordings();
    // An unreadable history is moved aside now, so that the user can be told where it is and
    // the next start does not meet it again.
    if (pendingAside_ == Aside::unreadable) {
        // Dropping the bytes makes keepPreviousFileAside rename the unreadable file instead of
        // writing a copy, so history.json is no longer in its place at the next start.
        loadedBytes_.reset();
        std::string error;
        if (!keepPreviousFileAside(error)) Log::event(Emoji::warning, "History: " + error);
    }
}

TranscriptionHistory::~TranscriptionHistory() {
    if (lockFd_ >= 0) ::close(lockFd_);  // closing releases the lock
}

// A non-blocking exclusive flock: on success the descriptor stays open until the destructor.
// EWOULDBLOCK means another process holds it, and ownsStore_ becomes false, so save refuses. Any
// other open or flock failure drops the descriptor and leaves ownsStore_ as it was.
void TranscriptionHistory::acquireLock() {
    fs::path lockPath = baseDirectory_ / lockFileName;
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) return;  // no folder to lock: every write fails on its own anyway
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EWOULDBLOCK) {
        ownsStore_ = false;
        Log::event(Emoji::warning, "History is open in another Zeduv process; this one will not change it");
    }
    ::close(lockFd_);
    lockFd_ = -1;
}

// Uses the injected clock when one is set, and ReferenceDate::now otherwise, so every timestamp
// and cutoff in this class comes from the same source.
HistoryDate TranscriptionHistory::now() const {
    return HistoryDate::fromTimePoint(clock_ ? clock_() : platform::core::ReferenceDate::now());
}

// The same single All folder that migrateV1 creates, built with makeAllFolder(true).
void TranscriptionHistory::startEmpty() {
    folders_ = {Folder::makeAllFolder(true)};
    entries_.clear();
}

// Outcomes: no file gives an empty history with nothing pending. Access denial gives an empty
// history recorded in access_, which save checks before writing. A read error, invalid JSON or a
// shape that is neither form marks the file unreadable. A container is loaded as is. A legacy
// array is backed up and migrated.
void TranscriptionHistory::load() {
    entries_.clear();
    folders_.clear();
    std::error_code ec;
    auto status = fs::symlink_status(fileURL_, ec);
    if (status.type() == fs::file_type::not_found) {
        startEmpty();
        return;
    }
    auto fail = [&](const std::string& why) {
        Log::line("Failed to load history: " + why);
        pendingAside_ = Aside::unreadable;
        startEmpty();
    };
    auto bytes = platform::core::readWholeFile(fileURL_);  // a folder on the way that keeps us out: EACCES too
    if (!bytes && platform::core::isAccessDenial(bytes.error().code)) {
        // Its permissions keep us out: nothing is wrong with it. It is never written over, and
        // the recordings it names stay.
        Log::event(Emoji::warning, "History: " + fileURL_.string() + " cannot be read (" + bytes.error().message +
                                       "); starting empty and leaving the file as it is");
        access_.note(platform::core::AccessProblem::Kind::unreadable, fileURL_, bytes.error().message);
        startEmpty();
        return;
    }
    if (!bytes) {
        fail("cannot read " + fileURL_.string() + " (" + bytes.error().message + ")");
        return;
    }
    // Kept until the decoded result is known, because an unreadable or newer-version file may
    // still need these exact bytes written aside.
    loadedBytes_ = *bytes;
    auto json = platform::core::JsonText::parse(*bytes);
    if (!json) {
        fail("the file is not valid JSON");
        return;
    }
    if (auto container = decodeContainer(*json)) {
        folders_ = std::move(container->folders);
        entries_ = std::move(container->entries);
        loadedVersion_ = container->version;
        // For version 3 the bytes stay, so the first save writes a "v3" copy before replacing the
        // file with version 2.
        if (loadedVersion_ > 2) pendingAside_ = Aside::newerVersion;
        else loadedBytes_.reset();
        sanitizeAudioFileNames();
        ensureMigrationIntegrity();
        return;
    }
    // A legacy (version 1) history is a bare array of entries with no folders.
    auto legacy = decodeEntries(*json, "the history");
    if (!legacy) {
        fail(legacy.error().message);
        return;
    }
    loadedBytes_.reset();
    backupLegacyFile(*bytes);
    migrateV1(std::move(*legacy));
}

// Entries in the trash are included in the named set, so their recordings survive until the
// entries are purged.
void TranscriptionHistory::removeOrphanRecordings() {
    // A history that could not be read (or of a newer version) may name recordings we do not
    // know of: they stay.
    if (pendingAside_ != Aside::none) return;
    std::unordered_set<std::string> named;
    for (const auto& e : entries_)
        if (e.audioFileName) named.insert(*e.audioFileName);
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(audioDirectory_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Recordings only (a killed save's temporary file starts with "."); other files stay.
        if (name.front() == '.' || it->path().extension() != ".wav" || named.count(name)) continue;
        std::error_code typeError;
        // is_regular_file follows links, so a link to a regular file would pass. The is_symlink
        // check keeps links out.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    if (removed > 0)
        Log::event(retentionEmoji, "History: removed " + std::to_string(removed) + " recording(s) that no entry names");
}

// An entry whose name fails this check is still kept, but without a recording.
void TranscriptionHistory::sanitizeAudioFileNames() {
    // A recording name must be a plain file name inside the audio folder; anything else
    // (a path, "..") is treated as no recording, so no operation reaches another file.
    for (auto& e : entries_)
        if (e.audioFileName && !audioPath(e)) e.audioFileName.reset();
}

// If no All folder exists, one is inserted at the front; it becomes the default only when no other
// folder is. Entries with no folder, or with an unknown one, move into the All folder. Only such a
// move triggers a save; adding the folder alone is written by the next save.
void TranscriptionHistory::ensureMigrationIntegrity() {
    bool hasAll = std::any_of(folders_.begin(), folders_.end(), [](const Folder& f) { return f.isAllFolder; });
    if (!hasAll) {
        bool anyDefault = std::any_of(folders_.begin(), folders_.end(), [](const Folder& f) { return f.isDefault; });
        folders_.insert(folders_.begin(), Folder::makeAllFolder(!anyDefault));
    }
    const std::string allID =
        std::find_if(folders_.begin(), folders_.end(), [](const Folder& f) { return f.isAllFolder; })->id;
    std::unordered_set<std::string> ids;
    for (const auto& f : folders_) ids.insert(f.id);
    bool changed = false;
    for (auto& e : entries_) {
        if (!e.folderID || !ids.count(*e.folderID)) {
            e.folderID = allID;
            changed = true;
        }
    }
    if (changed) (void)save();
}

// Skipped when a backup already exists, so repeated failed migrations keep the oldest legacy
// bytes.
void TranscriptionHistory::backupLegacyFile(const std::string& bytes) {
    fs::path backup = fileURL_.parent_path() / legacyBackupName;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(backup, ec))) return;  // the first backup is kept
    if (!mayWrite()) return;
    auto written = platform::core::writeFileAtomically(backup, bytes);
    if (written)
        Log::event(archiveEmoji, std::string("Backed up legacy history → ") + legacyBackupName);
    else
        Log::event(Emoji::warning, "Failed to back up legacy history: " + written.error().message);
}

// Every legacy entry goes into a new All folder, overriding any folderID it carried. The save
// happens right away, and if it fails the log says the migration is in memory only.
void TranscriptionHistory::migrateV1(std::vector<TranscriptionEntry> legacy) {
    Folder all = Folder::makeAllFolder(true);
    folders_ = {all};
    entries_ = std::move(legacy);
    for (auto& e : entries_) e.folderID = all.id;
    sanitizeAudioFileNames();
    bool saved = save().hasValue();
    logAfterSave(saved, archiveEmoji,
                 "Migrated " + std::to_string(entries_.size()) + " entries to v2 schema (All folder " + all.id + ")");
}

// Called before each write and at startup. Returns true when nothing is pending or history.json is
// gone. With stored bytes it writes a copy and leaves the original to be replaced; without them it
// renames the file. On failure the pending state stays, so save keeps refusing and retrying
// instead of overwriting the file.
bool TranscriptionHistory::keepPreviousFileAside(std::string& error) {
    if (pendingAside_ == Aside::none) return true;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(fileURL_, ec))) {  // nothing left to keep
        pendingAside_ = Aside::none;
        return true;
    }
    const bool unreadable = pendingAside_ == Aside::unreadable;
    // Gives "unreadable" for an unreadable file, or "v" followed by the loaded version, for
    // example "v3".
    const std::string suffix = unreadable ? "unreadable" : "v" + std::to_string(loadedVersion_);
    fs::path target;
    if (loadedBytes_) {
        target = asidePath(fileURL_, suffix);
        auto written = platform::core::writeFileAtomically(target, *loadedBytes_);
        if (!written) {
            error = "cannot keep a copy of the previous history.json: " + written.error().message;
            return false;
        }
    } else {
        auto moved = platform::core::moveAside(fileURL_, suffix);
        if (!moved) {
            error = "cannot move the unreadable history.json aside: " + moved.error().message;
            return false;
        }
        target = *moved;
    }
    if (unreadable) {
        unreadableKeptAt_ = target;
        Log::event(Emoji::warning, "Kept the unreadable history as " + target.filename().string());
    }
    else
        Log::event(archiveEmoji, "Kept a copy of the version " + std::to_string(loadedVersion_) + " history as " +
                                     target.filename().string());
    pendingAside_ = Aside::none;
    loadedBytes_.reset();
    return true;
}

// The top-level keys follow alphabetical order, as the entries' keys do. The version is always
// written as 2, so a newer file is rewritten as version 2 once its copy has been kept.
std::string TranscriptionHistory::encode() const {
    std::string out;
    out.reserve(256 + entries_.size() * 256);
    out += "{\"entries\":[";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i) out += ',';
        entries_[i].appendJson(out);
    }
    out += "],\"folders\":[";
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (i) out += ',';
        folders_[i].appendJson(out);
    }
    out += "],\"version\":2}";
    return out;
}

// Refuses to write when another process owns the store, when access_ blocks writing, or when the
// earlier file could not be kept aside. These are checked in that order. Write errors are recorded
// in access_ only by the owning process.
Expected<void, Error> TranscriptionHistory::save() {
    Expected<void, Error> result;
    std::string asideError;
    if (!ownsStore_)
        result = unexpected(Error{EWOULDBLOCK, "another Zeduv process owns the history"});
    else if (access_.writeBlocked())
        result = unexpected(Error{EACCES, "history.json could not be read, so it is not written over"});
    else if (!keepPreviousFileAside(asideError))
        result = unexpected(Error{0, asideError});
    else
        result = platform::core::writeFileAtomically(fileURL_, encode());
    if (!result) Log::line("Failed to save history: " + result.error().message);
    if (!result && ownsStore_) access_.noteWriteError(fileURL_, result.error());
    return result;
}

void TranscriptionHistory::logAfterSave(bool saved, std::string_view emoji, const std::string& text) {
    if (saved) Log::event(emoji, text);
    else Log::event(Emoji::warning, text + " (in memory only: the history could not be saved)");
}

// ---------------------------------------------------------------- recordings

std::optional<fs::path> TranscriptionHistory::audioPath(const TranscriptionEntry& entry) const {
    // Two checks are made: the stored name must be a plain file name, and the joined path must
    // still resolve inside the audio folder.
    if (!entry.audioFileName || !platform::core::Paths::isPlainFileName(*entry.audioFileName)) return std::nullopt;
    fs::path p = audioDirectory_ / *entry.audioFileName;
    if (!platform::core::Paths::isInside(p, audioDirectory_)) return std::nullopt;
    return p;
}

// Errors are ignored, so a missing file or one that cannot be removed leaves the entry's own
// removal unaffected.
void TranscriptionHistory::deleteAudioFile(const TranscriptionEntry& entry) {
    if (!mayWrite()) return;  // the recordings belong to the owning process, and stay with an unread history
    if (auto p = audioPath(entry)) {
        std::error_code ec;
        fs::remove(*p, ec);  // a missing or stuck file is not worth a line
    }
}

// exists follows links, so a dangling link counts as no recording.
std::optional<fs::path> TranscriptionHistory::audioURL(const TranscriptionEntry& entry) const {
    auto p = audioPath(entry);
    if (!p) return std::nullopt;
    std::error_code ec;
    if (!fs::exists(*p, ec)) return std::nullopt;
    return p;
}

// ---------------------------------------------------------------- lookups

TranscriptionEntry* TranscriptionHistory::findEntry(const std::string& id) {
    std::string key = canonicalID(id);
    for (auto& e : entries_)
        if (e.id == key) return &e;
    return nullptr;
}

Folder* TranscriptionHistory::findFolder(const std::string& id) {
    std::string key = canonicalID(id);
    for (auto& f : folders_)
        if (f.id == key) return &f;
    return nullptr;
}

// ---------------------------------------------------------------- adding

void TranscriptionHistory::add(const std::string& text, std::span<const float> audioBuffer,
                               std::optional<std::string> rawText, std::optional<std::string> formattedByModel,
                               std::optional<std::string> formattedByStyle, std::optional<std::string> engine,
                               std::optional<bool> formattingFailed, std::optional<bool> incomplete) {
    TranscriptionEntry entry;
    entry.text = text;
    entry.rawText = std::move(rawText);
    entry.formattedByModel = std::move(formattedByModel);
    entry.formattedByStyle = std::move(formattedByStyle);
    entry.engine = std::move(engine);
    entry.formattingFailed = formattingFailed;
    entry.incomplete = incomplete;
    file(std::move(entry), audioBuffer, HistorySettings::saveAudioEnabled(defaults_));
}

void TranscriptionHistory::addUntranscribed(std::span<const float> audioBuffer, std::optional<std::string> engine) {
    TranscriptionEntry entry;
    entry.engine = std::move(engine);
    entry.transcriptionFailed = true;
    // The recording is always kept, whatever the setting, so that the failed transcription can be
    // retried from it.
    file(std::move(entry), audioBuffer, true);
}

// Assigns a fresh id and timestamp, the default folder and no pin. The recording is written only
// when keepAudio is set, samples exist and this process may write; a failed write still files the
// entry, only without a recording. Newest entries go first, so the limit keeps the most recent
// ones.
void TranscriptionHistory::file(TranscriptionEntry entry, std::span<const float> audioBuffer, bool keepAudio) {
    if (folders_.empty()) folders_.push_back(Folder::makeAllFolder(true));
    entry.id = platform::core::Uuid::make();
    entry.timestamp = now();
    entry.folderID = defaultFolder().id;
    entry.isPinned = false;

    if (keepAudio && !audioBuffer.empty()) {
        std::string name = entry.id + ".wav";
        auto bytes = WAVWriter::encode(audioBuffer);
        Expected<void, Error> written;
        if (!mayWrite()) written = unexpected(Error{EWOULDBLOCK, "the history is not written by this process"});
        else if (!bytes) written = unexpected(Error{0, bytes.error().message});
        else written = platform::core::writeFileAtomically(audioDirectory_ / name, *bytes);
        if (written) {
            entry.audioFileName = name;
            // Integer division truncates the duration, so 2.9 seconds of samples is logged as 2s.
            Log::event(Emoji::audioSave, "Audio saved: " + name + " (" +
                                             std::to_string(audioBuffer.size() / WAVWriter::sampleRate) + "s)");
        } else {
            Log::event(Emoji::warning, "Failed to save audio: " + written.error().message);
        }
    }

    entries_.insert(entries_.begin(), std::move(entry));

    std::int64_t limit = HistorySettings::maxEntries(defaults_);
    // With limit 2 and live entries A (new), B and C plus trashed T, the count reaches 3 at C. C's
    // recording is deleted and C is erased, while T is skipped. Both passes count in the same
    // order, so they pick the same entries.
    if (limit >= 1) {
        // The live entries after the first `limit` ones go, with their recordings; trashed
        // entries are neither counted nor dropped.
        std::int64_t live = 0;
        for (const auto& e : entries_)
            if (e.isLive() && ++live > limit) deleteAudioFile(e);
        if (live > limit) {
            live = 0;
            std::erase_if(entries_, [&](const TranscriptionEntry& e) { return e.isLive() && ++live > limit; });
        }
    }
    (void)save();
}

// ---------------------------------------------------------------- trash and retention

std::vector<TranscriptionEntry> TranscriptionHistory::deletedEntries() const {
    // Sorted with the most recently trashed first. Dereferencing deletedAt is valid because only
    // trashed entries are collected.
    std::vector<TranscriptionEntry> out;
    for (const auto& e : entries_)
        if (!e.isLive()) out.push_back(e);
    std::stable_sort(out.begin(), out.end(),
                     [](const TranscriptionEntry& a, const TranscriptionEntry& b) { return *a.deletedAt > *b.deletedAt; });
    return out;
}

// Matches by substring on the normalized text, so "CAF" finds "café".
std::vector<TranscriptionEntry> TranscriptionHistory::searchDeleted(const std::string& query) const {
    auto trashed = deletedEntries();
    if (query.empty()) return trashed;
    std::string q = searchable(query);
    std::vector<TranscriptionEntry> out;
    for (auto& e : trashed)
        if (searchable(e.text).find(q) != std::string::npos) out.push_back(std::move(e));
    return out;
}

// Does nothing for an unknown id or an entry already in the trash, so its original deletion date
// is kept.
void TranscriptionHistory::softDelete(const std::string& entryID) {
    TranscriptionEntry* e = findEntry(entryID);
    if (!e || e->deletedAt) return;
    e->deletedAt = now();
    std::string id = e->id;
    logAfterSave(save().hasValue(), trashEmoji, "Trash: soft-deleted " + id);
}

// If the entry's folder was deleted while it was in the trash, the entry goes to the default
// folder.
void TranscriptionHistory::restore(const std::string& entryID) {
    TranscriptionEntry* e = findEntry(entryID);
    if (!e || !e->deletedAt) return;
    e->deletedAt.reset();
    if (!e->folderID || !findFolder(*e->folderID)) e->folderID = defaultFolder().id;
    std::string id = e->id;
    const Folder* folder = findFolder(*e->folderID);
    std::string folderName = folder ? folder->name : "?";
    logAfterSave(save().hasValue(), restoreEmoji, "Trash: restored " + id + " (folder " + folderName + ")");
}

// Works on live and trashed entries alike. The file is saved even when no entry matched.
void TranscriptionHistory::permanentlyDelete(const std::string& entryID) {
    std::string id = canonicalID(entryID);
    if (TranscriptionEntry* e = findEntry(id)) deleteAudioFile(*e);
    std::erase_if(entries_, [&](const TranscriptionEntry& e) { return e.id == id; });
    (void)save();
}

// An empty trash neither saves nor logs.
void TranscriptionHistory::emptyTrash() {
    std::size_t count = 0;
    for (const auto& e : entries_) {
        if (e.isLive()) continue;
        deleteAudioFile(e);
        ++count;
    }
    if (count == 0) return;
    std::erase_if(entries_, [](const TranscriptionEntry& e) { return !e.isLive(); });
    logAfterSave(save().hasValue(), trashEmoji, "Trash: emptied (" + std::to_string(count) + " entries)");
}

// Applies to trashed entries too. The comparison is strict, so an entry stamped exactly at the
// cutoff stays.
void TranscriptionHistory::removeOlderThan(HistoryDate::TimePoint cutoff) {
    HistoryDate limit = HistoryDate::fromTimePoint(cutoff);
    std::size_t count = 0;
    for (const auto& e : entries_) {
        if (!(e.timestamp < limit)) continue;
        deleteAudioFile(e);
        ++count;
    }
    if (count == 0) return;
    std::erase_if(entries_, [&](const TranscriptionEntry& e) { return e.timestamp < limit; });
    logAfterSave(save().hasValue(), retentionEmoji,
                 "History: removed " + std::to_string(count) + " entries older than " + describeUTC(cutoff));
}

// A value below 1 turns the purge off. With 30 days, entries trashed more than 30 calendar days
// before now are removed with their recordings. No purge happens if the date arithmetic yields
// nothing.
void TranscriptionHistory::purgeExpiredTrash() {
    std::int64_t days = trashRetentionDays(defaults_);
    if (days < 1) return;
    auto cutoffTime = addingCalendarUnits(now().timePoint(), CalendarUnit::day, -days);
    if (!cutoffTime) return;
    HistoryDate cutoff = HistoryDate::fromTimePoint(*cutoffTime);
    auto expired = [&](const TranscriptionEntry& e) { return e.deletedAt && *e.deletedAt < cutoff; };
    std::size_t count = 0;
    for (const auto& e : entries_) {
        if (!expired(e)) continue;
        deleteAudioFile(e);
        ++count;
    }
    if (count == 0) return;
    std::erase_if(entries_, expired);
    logAfterSave(save().hasValue(), trashEmoji, "Trash: TTL purge removed " + std::to_string(count) + " entries");
}

std::int64_t TranscriptionHistory::trashRetentionDays(const platform::core::Defaults& defaults) {
    return HistorySettings::trashRetentionDays(defaults);
}

// ---------------------------------------------------------------- folders

std::vector<Folder> TranscriptionHistory::allFolders() const {
    // A stable sort, so folders with equal order keep their stored order.
    std::vector<Folder> out = folders_;
    std::stable_sort(out.begin(), out.end(), [](const Folder& a, const Folder& b) { return a.order < b.order; });
    return out;
}

// Returns a copy: the folder marked default, otherwise the All folder, otherwise the first folder.
Folder TranscriptionHistory::defaultFolder() const {
    for (const auto& f : folders_)
        if (f.isDefault) return f;
    for (const auto& f : folders_)
        if (f.isAllFolder) return f;
    if (!folders_.empty()) return folders_.front();
    return Folder::makeAllFolder(true);  // never reached once loaded: the list is never empty
}

// Orders 0, 1 and 4 give the new folder order 5. At the int64 maximum the order is repeated
// instead of overflowing.
Folder TranscriptionHistory::createFolder(const std::string& name, double hue) {
    std::int64_t order = 0;
    if (!folders_.empty()) {
        std::int64_t highest = std::max_element(folders_.begin(), folders_.end(), [](const Folder& a, const Folder& b) {
                                   return a.order < b.order;
                               })->order;
        order = highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
    }
    Folder folder{platform::core::Uuid::make(), name, hue, order, false, false};
    folders_.push_back(folder);
    (void)save();
    return folder;
}

void TranscriptionHistory::renameFolder(const std::string& folderID, const std::string& to) {
    Folder* f = findFolder(folderID);
    if (!f) return;
    f->name = to;
    (void)save();
}

void TranscriptionHistory::setFolderHue(const std::string& folderID, double hue) {
    Folder* f = findFolder(folderID);
    if (!f) return;
    f->hue = hue;
    (void)save();
}

// An unknown id leaves no folder marked default, and defaultFolder then falls back to the All
// folder.
void TranscriptionHistory::setDefaultFolder(const std::string& folderID) {
    std::string id = canonicalID(folderID);
    for (auto& f : folders_) f.isDefault = f.id == id;
    (void)save();
}

// With folders A, B and C and the list [C, A], the result is C, A, B with orders 0, 1 and 2.
// Unlisted folders keep their relative order at the end. For a repeated id, its first position
// counts.
void TranscriptionHistory::reorderFolders(const std::vector<std::string>& folderIDs) {
    std::unordered_map<std::string, std::int64_t> position;
    for (std::size_t i = 0; i < folderIDs.size(); ++i)
        position.emplace(canonicalID(folderIDs[i]), static_cast<std::int64_t>(i));
    auto rank = [&](const Folder& f) {
        auto it = position.find(f.id);
        return it == position.end() ? std::numeric_limits<std::int64_t>::max() : it->second;
    };
    std::stable_sort(folders_.begin(), folders_.end(), [&](const Folder& a, const Folder& b) { return rank(a) < rank(b); });
    for (std::size_t i = 0; i < folders_.size(); ++i) folders_[i].order = static_cast<std::int64_t>(i);
    (void)save();
}

// Refuses when fewer than two folders exist, or when the folder is unknown or the default. Entries
// move to a valid target that differs from this folder. Without one they go to the trash when
// softDeleteEntries is set, and are otherwise erased with their recordings.
void TranscriptionHistory::deleteFolder(const std::string& folderID, std::optional<std::string> moveEntriesTo,
                                        bool softDeleteEntries) {
    if (folders_.size() < 2) return;
    Folder* folder = findFolder(folderID);
    if (!folder || folder->isDefault) return;
    const std::string id = folder->id;
    const std::string name = folder->name;

    std::optional<std::string> target;
    if (moveEntriesTo) {
        std::string t = canonicalID(*moveEntriesTo);
        if (t != id && findFolder(t)) target = t;
    }
    bool trashed = false;
    if (target) {
        for (auto& e : entries_)
            if (e.folderID == id) e.folderID = target;
    } else if (softDeleteEntries) {
        HistoryDate when = now();
        for (auto& e : entries_)
            if (e.folderID == id && e.isLive()) e.deletedAt = when;
        trashed = true;
    } else {
        for (const auto& e : entries_)
            if (e.folderID == id) deleteAudioFile(e);
        std::erase_if(entries_, [&](const TranscriptionEntry& e) { return e.folderID == id; });
    }
    std::erase_if(folders_, [&](const Folder& f) { return f.id == id; });
    bool saved = save().hasValue();
    if (trashed) logAfterSave(saved, trashEmoji, "Trash: folder deletion soft-deleted entries from folder " + name);
}

void TranscriptionHistory::moveEntry(const std::string& entryID, const std::string& toFolder) {
    TranscriptionEntry* e = findEntry(entryID);
    if (!e) return;
    Folder* f = findFolder(toFolder);
    if (!f) return;
    // Stores the folder's own id, not the caller's spelling of it.
    e->folderID = f->id;
    (void)save();
}

// ---------------------------------------------------------------- queries, pins, erasing

std::vector<TranscriptionEntry> TranscriptionHistory::allEntries() const {
    std::vector<TranscriptionEntry> out;
    for (const auto& e : entries_)
        if (e.isLive()) out.push_back(e);
    return out;
}

// Pinned entries come first, then the newest. An empty query matches every live entry, and the
// folder filter compares canonical ids.
std::vector<TranscriptionEntry> TranscriptionHistory::search(const std::string& query,
                                                             const std::optional<std::string>& in) const {
    std::optional<std::string> folder;
    if (in) folder = canonicalID(*in);
    std::string q = query.empty() ? std::string() : searchable(query);
    std::vector<TranscriptionEntry> out;
    for (const auto& e : entries_) {
        if (!e.isLive()) continue;
        if (folder && e.folderID != folder) continue;
        if (!q.empty() && searchable(e.text).find(q) == std::string::npos) continue;
        out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(), [](const TranscriptionEntry& a, const TranscriptionEntry& b) {
        if (a.isPinned != b.isPinned) return a.isPinned;
        return a.timestamp > b.timestamp;
    });
    return out;
}

void TranscriptionHistory::setPinned(const std::string& entryID, bool pinned) {
    TranscriptionEntry* e = findEntry(entryID);
    if (!e) return;
    e->isPinned = pinned;
    (void)save();
}

// Every optional field is replaced, so passing nullopt clears it. A successful update also clears
// transcriptionFailed, while incomplete is left unchanged.
void TranscriptionHistory::updateEntry(const std::string& entryID, const std::string& text,
                                       std::optional<std::string> rawText, std::optional<std::string> formattedByModel,
                                       std::optional<std::string> formattedByStyle, std::optional<std::string> engine,
                                       std::optional<bool> formattingFailed) {
    TranscriptionEntry* e = findEntry(entryID);
    if (!e) return;
    e->text = text;
    e->rawText = std::move(rawText);
    e->formattedByModel = std::move(formattedByModel);
    e->formattedByStyle = std::move(formattedByStyle);
    e->engine = std::move(engine);
    e->formattingFailed = formattingFailed;
    e->transcriptionFailed.reset();
    (void)save();
}

// Trashed entries are removed too, and folders stay. The recordings folder is emptied only when
// this process may write, and save then decides whether the empty list reaches the file.
void TranscriptionHistory::clear() {
    entries_.clear();
    if (mayWrite()) {
        std::error_code ec;
        fs::remove_all(audioDirectory_, ec);
        (void)platform::core::Paths::ensureDirectory(audioDirectory_);
    }
    (void)save();
}

}  // namespace kit
