#pragma once
// Writes a whole file so that readers see the old or the new contents, never a mix:
// a temporary file in the same folder, fsync, rename, fsync of the folder.
#include "platform/core/Expected.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::core {

Expected<void, Error> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                          unsigned mode = 0600);
// The whole file; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);
// Moves an unreadable file aside as "<name>.<suffix>-<yyyyMMdd-HHmmss>" and returns the
// new path. Used before a store that could not read its file writes a fresh one.
Expected<std::filesystem::path, Error> moveAside(const std::filesystem::path& path, std::string_view suffix);

}  // namespace platform::core
