/*
 * Keeps a JSON record of each listed file's path, size and digest beside a downloaded folder.
 * write serialises the record, and read parses it back, refusing the whole record if it is
 * malformed or names an unsafe path. differsFromListing compares that record against what is on
 * disk. A folder without a readable record counts as unchanged, so only folders that have a record
 * can ever be flagged.
 */
#include "platform/hub/ListingRecord.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Json.h"
#include "platform/hub/RepoPath.h"

namespace platform::hub::ListingRecord {

namespace fs = std::filesystem;
using platform::core::Json;

platform::core::Expected<void, HubError> write(const fs::path& folder, const std::vector<HubFile>& files) {
    Json record = Json::object();
    Json entries = Json::object();
    for (const auto& f : files) {
        Json entry = Json::object();
        // An unknown size or digest is left out of the entry rather than written as null, and read
        // treats a missing key as unknown.
        if (f.size) entry["size"] = *f.size;
        if (f.sha256) entry["sha256"] = *f.sha256;
        // A duplicate path overwrites the earlier entry, so the record holds one entry per path
        // and the last one wins.
        entries[f.path] = entry;
    }
    record["files"] = entries;
    auto written = platform::core::writeFileAtomically(folder / fileName, record.dump(2), 0600);
    if (!written) {
        return platform::core::unexpected(
            HubError{HubError::Kind::file, "Cannot write " + (folder / fileName).string() + ": " + written.error().message});
    }
    return {};
}

std::optional<std::vector<HubFile>> read(const fs::path& folder) {
    auto text = platform::core::readFile(folder / fileName);
    if (!text) return std::nullopt;
    auto json = platform::core::JsonText::parse(*text);
    // Any parse failure or wrong shape yields no record at all, which differsFromListing reads as
    // nothing to compare.
    if (!json || !json->is_object() || !json->contains("files") || !(*json)["files"].is_object()) return std::nullopt;
    std::vector<HubFile> files;
    for (const auto& [path, entry] : (*json)["files"].items()) {
        // A record is our own file, but it sits in a user-writable folder: never let it name
        // a path outside the folder.
        if (!RepoPath::isSafeRelativePath(path) || !entry.is_object()) return std::nullopt;
        HubFile file{path, std::nullopt, std::nullopt};
        // A size that is not an unsigned JSON number, or a digest that is not a string, is dropped
        // quietly instead of failing the record.
        if (entry.contains("size") && entry["size"].is_number_unsigned()) file.size = entry["size"].get<std::uint64_t>();
        if (entry.contains("sha256") && entry["sha256"].is_string()) file.sha256 = entry["sha256"].get<std::string>();
        files.push_back(std::move(file));
    }
    return files;
}

bool differsFromListing(const fs::path& folder) {
    auto files = read(folder);
    // There is no readable record, so there is nothing to compare and the folder is not called
    // changed.
    if (!files) return false;
    for (const auto& f : *files) {
        std::error_code ec;
        if (!fs::is_regular_file(folder / f.path, ec)) return true;
        // A file without a listed size is never flagged by size. On error, file_size returns
        // (uintmax_t)-1, and the ec check below catches the case where that happens to equal the
        // listed size.
        if (f.size && fs::file_size(folder / f.path, ec) != *f.size) return true;
        if (ec) return true;
    }
    return false;
}

}  // namespace platform::hub::ListingRecord
