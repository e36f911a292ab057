#pragma once
// Checks on what the hub hands us before it reaches the file system or a URL.
#include <string>
#include <string_view>

namespace platform::hub::RepoPath {

// A relative path of plain components: not empty, not absolute, no "." or ".." component,
// no empty component, no backslash, no NUL or control character.
bool isSafeRelativePath(std::string_view path);
// Whether any component begins with ".": the client keeps its own files under such names
// (the listing record, partial downloads, locks, the mark of an unfinished snapshot).
bool isHiddenPath(std::string_view path);
// "owner/name" with letters, digits, ".", "_" and "-", neither part "." or "..".
bool isValidRepositoryId(std::string_view repo);
// A branch, tag or commit: letters, digits, ".", "_", "-" and "/" (no "..").
bool isValidRevision(std::string_view revision);
// Percent-encodes every byte outside the unreserved set; "/" is kept when `keepSlashes`.
std::string percentEncode(std::string_view text, bool keepSlashes);
// fnmatch without flags: "*" and "?" also match "/".
bool matchesGlob(std::string_view path, std::string_view glob);
// The first component of a relative path (the whole path when it has no "/").
std::string firstComponent(std::string_view path);

}  // namespace platform::hub::RepoPath
