/*
 * Resolves the application's folders from the XDG environment variables, falling back to paths
 * under the home folder. It also derives a per-user, per-display lock path and creates folders
 * level by level with mode 0700. Every variable goes through absoluteEnv, so an empty or relative
 * value falls back to its default. The last two functions check names and paths lexically, without
 * touching the disk.
 */
#include "platform/core/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::core::Paths {
namespace {

// Unset, empty and relative values all give nullopt, which makes every caller use its own default.
std::optional<fs::path> absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    fs::path p(v);
    if (!p.is_absolute()) return std::nullopt;  // XDG: relative values are ignored
    return p;
}

// XDG_DOCUMENTS_DIR from ~/.config/user-dirs.dirs ("$HOME/Documents" form).
std::optional<fs::path> userDirsDocuments() {
    // The first line that starts with the key decides the result; lines of any other form are
    // skipped and the scan goes on. Example: XDG_DOCUMENTS_DIR="$HOME/Docs" loses its quotes, then
    // "$HOME", leaving "/Docs", and gives home()/Docs.
    fs::path file = absoluteEnv("XDG_CONFIG_HOME").value_or(home() / ".config") / "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // relative_path drops the leading "/" so that operator/ appends to home instead of
        // replacing it.
        if (value.rfind("$HOME", 0) == 0) return home() / fs::path(value.substr(5)).relative_path();
        if (!value.empty() && value.front() == '/') return fs::path(value);
    }
    return std::nullopt;
}

// $DISPLAY as a file-name part: the host ("unix" is the local one) and the display number,
// without the screen number; characters other than letters, digits, ":", "." and "-" as "_".
std::string displayKey() {
    const char* value = std::getenv("DISPLAY");
    std::string display = value && *value ? value : "none";
    // Example: "unix:0.1" becomes ":0.1", and the dot after the last colon cuts it to ":0". A
    // dotted host such as "a.b:0" keeps its dots, because the search starts at the colon.
    if (display.rfind("unix:", 0) == 0) display.erase(0, 4);
    if (const auto colon = display.rfind(':'); colon != std::string::npos) {
        if (const auto dot = display.find('.', colon); dot != std::string::npos) display.erase(dot);
    }
    for (char& c : display) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                          c == '.' || c == '-';
        if (!kept) c = '_';
    }
    return display;
}

// The user's own runtime folder under `root`: <root>/<uid>, a real folder (not a link) owned
// by the user that no one else may enter.
std::optional<fs::path> userRuntimeFolder(const fs::path& root) {
    const fs::path folder = root / std::to_string(::getuid());
    struct stat st {};
    // lstat does not follow links, so a symbolic link in place of the folder is not a directory
    // and is refused.
    if (::lstat(folder.c_str(), &st) != 0) return std::nullopt;
    // Any group or other permission bit disqualifies the folder.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return std::nullopt;
    return folder;
}

}  // namespace

fs::path home() {
    if (auto h = absoluteEnv("HOME")) return *h;
    // Without a usable $HOME the password database is asked, and "/" is the last resort.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::path("/");
}

fs::path applicationSupport() { return absoluteEnv("XDG_DATA_HOME").value_or(home() / ".local/share") / "Zeduv"; }
fs::path configuration() { return absoluteEnv("XDG_CONFIG_HOME").value_or(home() / ".config") / "Zeduv"; }
fs::path documents() {
    // The variable, when set to an absolute path, wins over user-dirs.dirs.
    if (auto d = absoluteEnv("XDG_DOCUMENTS_DIR")) return *d;
    return userDirsDocuments().value_or(home() / "Documents");
}
fs::path cache() { return absoluteEnv("XDG_CACHE_HOME").value_or(home() / ".cache") / "Zeduv"; }
fs::path privateTemp() {
    if (auto run = absoluteEnv("XDG_RUNTIME_DIR")) return *run / "zeduv";
    return applicationSupport() / "tmp";
}

fs::path instanceLock() { return instanceLock("/run/user"); }

fs::path instanceLock(const fs::path& runtimeRoot) {
    const auto run = userRuntimeFolder(runtimeRoot);
    // The lock name embeds displayKey(), so each X display gets its own lock file in whichever
    // folder is chosen.
    return (run ? *run / "zeduv" : applicationSupport() / "run") / ("zeduv-" + displayKey() + ".lock");
}

Expected<void, Error> ensureDirectory(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    // Create each missing level with 0700 so nothing we make is readable by others.
    fs::path current;
    // An existing non-folder at some level makes mkdir fail with EEXIST, and the loop moves on;
    // the check after the loop then reports it as ENOTDIR. A level created by someone else between
    // the check and mkdir is accepted the same way.
    for (const auto& part : dir) {
        current /= part;
        if (fs::is_directory(current, ec)) continue;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            return unexpected(Error{errno, "cannot create folder " + current.string()});
    }
    if (!fs::is_directory(dir, ec)) return unexpected(Error{ENOTDIR, "not a folder: " + dir.string()});
    return {};
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

bool isInside(const fs::path& path, const fs::path& dir) {
    fs::path p = path.lexically_normal();
    fs::path d = dir.lexically_normal();
    auto rel = p.lexically_relative(d);
    // An empty result means no relative path exists, for example one absolute and one relative
    // path, and "." means the path is the folder itself; neither counts as inside. Example:
    // "/a/b/../c" against "/a" gives "c", which is inside, while "/a/../etc" gives "../etc", which
    // is not.
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

}  // namespace platform::core::Paths
