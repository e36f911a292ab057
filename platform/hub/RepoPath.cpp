/*
 * Validates and reshapes strings from the hub before they become file paths, repository
 * identifiers, revisions or URL parts. Path checks split on '/' and test each component on its
 * own. Identifier checks accept only a fixed ASCII set. percentEncode escapes every other byte as
 * %XX, and glob matching is handed to fnmatch.
 */
#include "platform/hub/RepoPath.h"

#include <fnmatch.h>

namespace platform::hub::RepoPath {

namespace {

// An empty component rejects "//" and a trailing '/'. Refusing "." and ".." rules out traversal,
// and bytes below 0x20, DEL and backslash are refused as well.
bool isPlainComponent(std::string_view c) {
    if (c.empty() || c == "." || c == "..") return false;
    for (char ch : c) {
        // The cast to unsigned makes bytes at 0x80 and above compare as large values, so UTF-8
        // bytes pass instead of going negative and failing the control test.
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F || ch == '\\') return false;
    }
    return true;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

bool isSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    std::size_t start = 0;
    while (true) {
        auto slash = path.find('/', start);
        // When no slash remains, the component runs to the end. For example, "a/b" yields "a"
        // (start 0, slash 1) and then "b" (start 2, npos).
        auto component = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!isPlainComponent(component)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool isHiddenPath(std::string_view path) {
    // Matches a leading dot or a dot right after any slash, so "a/.cache/x" is hidden but "a.b/c"
    // is not.
    return !path.empty() && (path.front() == '.' || path.find("/.") != std::string_view::npos);
}

bool isValidRepositoryId(std::string_view repo) {
    auto slash = repo.find('/');
    // Exactly one slash is required, so "a/b/c" and "ab" both fail.
    if (slash == std::string_view::npos || repo.find('/', slash + 1) != std::string_view::npos) return false;
    for (auto part : {repo.substr(0, slash), repo.substr(slash + 1)}) {
        if (part.empty() || part == "." || part == ".." || part.size() > 96) return false;
        for (char c : part) {
            if (!isNameChar(c)) return false;
        }
    }
    return true;
}

bool isValidRevision(std::string_view revision) {
    // Rejecting any ".." substring also rules out names like "a..b", not only a ".." component.
    if (revision.empty() || revision.size() > 255 || revision.find("..") != std::string_view::npos) return false;
    if (revision.front() == '/' || revision.back() == '/') return false;
    for (char c : revision) {
        if (!isNameChar(c) && c != '/') return false;
    }
    return true;
}

std::string percentEncode(std::string_view text, bool keepSlashes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        bool unreserved = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                          b == '.' || b == '_' || b == '~' || (keepSlashes && b == '/');
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // Writes the high nibble, then the low one. For example, byte 0x2F ('/') without
            // keepSlashes becomes "%2F".
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0x0F]);
        }
    }
    return out;
}

bool matchesGlob(std::string_view path, std::string_view glob) {
    // Copies into std::string because fnmatch takes NUL-terminated strings; a return of 0 means a
    // match.
    return ::fnmatch(std::string(glob).c_str(), std::string(path).c_str(), 0) == 0;
}

std::string firstComponent(std::string_view path) {
    auto slash = path.find('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(0, slash));
}

}  // namespace platform::hub::RepoPath
