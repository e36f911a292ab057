#pragma once
// What the hub listed for the files of a downloaded folder, kept beside them in the hidden
// file ".listing.json" ({"files": {"<path>": {"size": n, "sha256": "..."}}}), so the folder
// can be checked later without asking the hub: a file cut short or missing since the
// download makes the folder incomplete, and the next snapshot fetches it again.
#include "platform/core/Expected.h"
#include "platform/hub/HubApi.h"
#include "platform/hub/HubError.h"

#include <filesystem>
#include <vector>

namespace platform::hub::ListingRecord {

inline constexpr const char* fileName = ".listing.json";

platform::core::Expected<void, HubError> write(const std::filesystem::path& folder, const std::vector<HubFile>& files);
// The recorded files; none when the folder has no readable record.
std::optional<std::vector<HubFile>> read(const std::filesystem::path& folder);
// True when the folder has a record and a recorded file is missing or not of its size.
// (Digests are checked when a file is downloaded or reused, not here: that would read
// every byte of the weights.)
bool differsFromListing(const std::filesystem::path& folder);

}  // namespace platform::hub::ListingRecord
