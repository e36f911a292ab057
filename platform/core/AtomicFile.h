#pragma once
// Writes a whole file so that readers see the old or the new contents, never a mix:
// a temporary file in the same folder, fsync, rename, fsync of the folder.
//
// The temporary file is ".<name>.tmp-<random hex>" and is locked (flock) by its writer from
// creation to rename. A writer killed midway leaves it behind unlocked: the next write of the
// same file removes such leftovers first, and a store can remove them when it loads.
#include "platform/core/Expected.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::core {

Expected<void, Error> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                          unsigned mode = 0600);
// Removes the temporary files that writes of `path` left behind when their writer died. Files
// of other names, and temporary files a live writer still holds, are left alone. Returns how
// many were removed.
std::size_t removeStaleTemporaries(const std::filesystem::path& path);
// The same for every file of `folder` whose name `owned` accepts (a store that writes many
// files of its own, named by pattern).
std::size_t removeStaleTemporaries(const std::filesystem::path& folder,
                                   const std::function<bool(std::string_view name)>& owned);
// The whole file; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);
// The whole file, or the system's error number and words (EACCES for a file the user may not
// read, EISDIR for a folder, EINVAL for a pipe or device), for a caller that answers them
// differently.
Expected<std::string, Error> readWholeFile(const std::filesystem::path& path);
// Moves an unreadable file aside as "<name>.<suffix>-<yyyyMMdd-HHmmss>" and returns the
// new path. Used before a store that could not read its file writes a fresh one.
Expected<std::filesystem::path, Error> moveAside(const std::filesystem::path& path, std::string_view suffix);

}  // namespace platform::core
