#pragma once
// The history store: every dictation and its folders, kept in <base>/history.json with
// the recordings in <base>/audio/<entry id>.wav. Built once at service set-up; main thread
// only. Every operation that changes entries or folders rewrites history.json whole, through
// a temporary file and a rename, before it returns. Nothing is thrown: failures are logged
// and the store goes on with what it holds in memory.
//
// One process owns a base folder at a time (an flock on <base>/history.lock). A second
// store on the same folder reads the history but never writes: its saves fail and say so,
// and it neither writes nor removes recordings.
#include "kit/Folder.h"
#include "kit/HistoryDate.h"
#include "kit/RetentionPeriod.h"
#include "kit/TranscriptionEntry.h"
#include "platform/core/Defaults.h"
#include "platform/core/Expected.h"
#include "platform/core/StoreAccess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

class TranscriptionHistory {
public:
    using Clock = std::function<HistoryDate::TimePoint()>;

    // The default base folder: Paths::applicationSupport() (~/.local/share/Zeduv).
    explicit TranscriptionHistory(platform::core::Defaults& defaults = platform::core::Defaults::standard());
    // Tests and benchmarks give a folder of their own and may fix the clock.
    explicit TranscriptionHistory(std::filesystem::path baseDirectory,
                                  platform::core::Defaults& defaults = platform::core::Defaults::standard(),
                                  Clock clock = {});
    ~TranscriptionHistory();
    TranscriptionHistory(const TranscriptionHistory&) = delete;
    TranscriptionHistory& operator=(const TranscriptionHistory&) = delete;

    // Every entry, live and trashed, in stored order (newest added first), and every folder
    // in stored order.
    const std::vector<TranscriptionEntry>& entries() const { return entries_; }
    const std::vector<Folder>& folders() const { return folders_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    const std::filesystem::path& audioDirectory() const { return audioDirectory_; }
    // False when another process holds the store's lock: this store then never writes.
    bool ownsStore() const { return ownsStore_; }
    // Where an unreadable history.json was kept when the store opened, if that happened.
    const std::optional<std::filesystem::path>& unreadableFileKeptAt() const { return unreadableKeptAt_; }
    // A history.json its permissions keep us from reading or writing. One that could not be
    // read is never written, and its recordings are left alone.
    platform::core::StoreAccess& access() { return access_; }

    // Writes history.json from the two lists. The operations call it themselves; the
    // result is also logged ("Failed to save history: ...").
    platform::core::Expected<void, platform::core::Error> save();

    // --- Adding dictations
    // Files a new entry in the default folder at the front of the history, keeps the
    // recording when "saveAudioEnabled" is on, trims the live entries to
    // "historyMaxEntries" (with their recordings) and saves.
    void add(const std::string& text, std::span<const float> audioBuffer = {},
             std::optional<std::string> rawText = std::nullopt,
             std::optional<std::string> formattedByModel = std::nullopt,
             std::optional<std::string> formattedByStyle = std::nullopt,
             std::optional<std::string> engine = std::nullopt,
             std::optional<bool> formattingFailed = std::nullopt,
             std::optional<bool> incomplete = std::nullopt);
    // Files a dictation that could not be transcribed: no text, marked transcriptionFailed,
    // and its recording kept whatever "saveAudioEnabled" says (it is all the entry holds; a
    // retry from the card transcribes it). Trims and saves like add().
    void addUntranscribed(std::span<const float> audioBuffer, std::optional<std::string> engine = std::nullopt);

    // --- Retention and trash
    // Trashed entries, most recently deleted first (ties in stored order).
    std::vector<TranscriptionEntry> deletedEntries() const;
    // Trashed entries whose text contains the query, ignoring case; empty query: all.
    std::vector<TranscriptionEntry> searchDeleted(const std::string& query) const;
    void softDelete(const std::string& entryID);
    void restore(const std::string& entryID);
    void permanentlyDelete(const std::string& entryID);
    void emptyTrash();
    // Removes every entry (live or trashed, pinned or not) dictated before the cutoff.
    void removeOlderThan(HistoryDate::TimePoint cutoff);
    // Removes trashed entries deleted more than trashRetentionDays calendar days ago.
    void purgeExpiredTrash();
    static std::int64_t trashRetentionDays(
        const platform::core::Defaults& defaults = platform::core::Defaults::standard());

    // --- Folders
    // Folders sorted by order (stable).
    std::vector<Folder> allFolders() const;
    // The first default folder, else the first All folder, else the first folder.
    Folder defaultFolder() const;
    Folder createFolder(const std::string& name, double hue);
    void renameFolder(const std::string& folderID, const std::string& to);
    void setFolderHue(const std::string& folderID, double hue);
    void setDefaultFolder(const std::string& folderID);
    void reorderFolders(const std::vector<std::string>& folderIDs);
    void deleteFolder(const std::string& folderID, std::optional<std::string> moveEntriesTo, bool softDeleteEntries);
    void moveEntry(const std::string& entryID, const std::string& toFolder);

    // --- Queries, pins and erasing
    // Live entries in stored order.
    std::vector<TranscriptionEntry> allEntries() const;
    // Live entries (of one folder when `in` is given) whose lower-cased text contains the
    // lower-cased query; pinned first, then newest first, ties in stored order.
    std::vector<TranscriptionEntry> search(const std::string& query,
                                           const std::optional<std::string>& in = std::nullopt) const;
    // The entry's recording when it has one and the file exists.
    std::optional<std::filesystem::path> audioURL(const TranscriptionEntry& entry) const;
    void setPinned(const std::string& entryID, bool pinned);
    // New text for the entry (a retry or a re-style); it then holds a transcript, so it is no
    // longer marked transcriptionFailed.
    void updateEntry(const std::string& entryID, const std::string& text, std::optional<std::string> rawText,
                     std::optional<std::string> formattedByModel, std::optional<std::string> formattedByStyle,
                     std::optional<std::string> engine, std::optional<bool> formattingFailed);
    // Erases every entry and every recording; the folders stay.
    void clear();

private:
    void acquireLock();
    // Puts a new entry at the front (with its recording when `keepAudio`), trims and saves.
    void file(TranscriptionEntry entry, std::span<const float> audioBuffer, bool keepAudio);
    void load();
    void ensureMigrationIntegrity();
    void backupLegacyFile(const std::string& bytes);
    void migrateV1(std::vector<TranscriptionEntry> legacy);
    void startEmpty();
    void sanitizeAudioFileNames();
    // Removes recordings that no entry (live or trashed) names: a process killed between
    // writing a recording and saving its entry leaves one behind.
    void removeOrphanRecordings();
    std::optional<std::filesystem::path> audioPath(const TranscriptionEntry& entry) const;
    void deleteAudioFile(const TranscriptionEntry& entry);
    bool keepPreviousFileAside(std::string& error);
    std::string encode() const;
    // Logs `text` after `emoji` when the save succeeded, else says it was not saved.
    void logAfterSave(bool saved, std::string_view emoji, const std::string& text);
    HistoryDate now() const;
    TranscriptionEntry* findEntry(const std::string& id);
    Folder* findFolder(const std::string& id);

    platform::core::Defaults& defaults_;
    Clock clock_;
    std::filesystem::path baseDirectory_;
    std::filesystem::path fileURL_;
    std::filesystem::path audioDirectory_;
    std::vector<TranscriptionEntry> entries_;
    std::vector<Folder> folders_;
    bool ownsStore_ = true;
    int lockFd_ = -1;
    platform::core::StoreAccess access_;
    // This process owns the store and could read its file: it may write and remove recordings.
    bool mayWrite() const { return ownsStore_ && !access_.writeBlocked(); }

    // What the first save must keep before it replaces history.json.
    enum class Aside { none, unreadable, newerVersion };
    Aside pendingAside_ = Aside::none;
    std::optional<std::string> loadedBytes_;
    std::optional<std::filesystem::path> unreadableKeptAt_;
    std::int64_t loadedVersion_ = 2;
};

}  // namespace kit
