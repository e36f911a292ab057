#pragma once
// Checks of a downloaded file against what the hub's listing says about it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::hub::FileDigest {

// The SHA-256 of the file's bytes as 64 lower-case hex digits; none when it cannot be read.
std::optional<std::string> sha256(const std::filesystem::path& file);

// Whether the file is a regular file of the listed size and, when a digest is listed, has
// that SHA-256 (compared without regard to letter case). Unknown values are not checked.
bool matches(const std::filesystem::path& file, std::optional<std::uint64_t> size,
             const std::optional<std::string>& sha256);

}  // namespace platform::hub::FileDigest
