/*
 * Manages an XDG autostart entry that starts the running binary at login. The constructor settles
 * the folder and the executable once. isEnabled reads the entry file and asks isHidden whether the
 * file switches itself off. setEnabled either deletes the file, or writes entryText to a temporary
 * file and renames that over the entry. execValue builds the Exec line in two rounds of escaping:
 * shell-style quoting first, then the key-file string escapes. Each failure in setEnabled comes
 * back as an Error with the error code and a message that names the path.
 */
#include "Zeduv/Settings/LaunchAtLogin.h"

#include "platform/core/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zeduv {

namespace fs = std::filesystem;
using platform::core::Error;
using platform::core::Expected;
using platform::core::Unexpected;

namespace {

fs::path defaultFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored. For example, XDG_CONFIG_HOME=cfg falls back
    // to the home folder's .config.
    fs::path base = config && *config && fs::path(config).is_absolute() ? fs::path(config) : platform::core::Paths::home() / ".config";
    return base / "autostart";
}

fs::path defaultExecutable() {
    std::error_code ec;
    // If the link cannot be read, the path stays empty, and setEnabled(true) then reports ENOENT.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    // An all-blank line gives an empty string, which isHidden skips.
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

Unexpected<Error> failure(const std::string& what, const std::error_code& ec) {
    return Unexpected<Error>(Error{ec.value(), what + ": " + ec.message()});
}

}  // namespace

LaunchAtLogin::LaunchAtLogin(fs::path autostartFolder, fs::path executable)
    : folder_(autostartFolder.empty() ? defaultFolder() : std::move(autostartFolder)),
      executable_(executable.empty() ? defaultExecutable() : std::move(executable)) {}

std::string LaunchAtLogin::execValue(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        // Inside double quotes these four characters keep a meaning, so each gets a backslash
        // first. For example, a$b becomes "a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    // This second pass runs over the quoted text, so the backslashes added above are doubled as
    // well. The path a$b ends up in the file as "a\\$b".
    for (char c : quoted) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // A literal percent sign is written as %% in the Exec value.
        case '%': out += "%%"; break;
        default: out += c;
        }
    }
    return out;
}

std::string LaunchAtLogin::entryText(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zeduv\n"
           "Exec=" +
           execValue(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool LaunchAtLogin::isHidden(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        line = trim(line);
        // Comments and blank lines are skipped. A group header decides whether the keys after it
        // count, so a Hidden key in any other group is ignored.
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The first Hidden key in the entry group decides. Hidden=false, or any other value, means
        // not hidden, and later duplicates are never read.
        if (trim(line.substr(0, eq)) == "Hidden") return trim(line.substr(eq + 1)) == "true";
    }
    return false;
}

bool LaunchAtLogin::isEnabled() const {
    // A missing or unreadable file counts as off. Otherwise the whole file is read so isHidden can
    // follow its groups.
    std::ifstream in(entryPath(), std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    return !isHidden(text.str());
}

Expected<void, Error> LaunchAtLogin::setEnabled(bool on) {
    std::error_code ec;
    if (!on) {
        // std::filesystem::remove reports no error for a file that does not exist, so turning off
        // twice succeeds.
        fs::remove(entryPath(), ec);
        if (ec) return failure("could not remove " + entryPath().string(), ec);
        return {};
    }
    if (executable_.empty()) return Unexpected<Error>(Error{ENOENT, "the path of this program is unknown"});
    fs::create_directories(folder_, ec);
    if (ec) return failure("could not create " + folder_.string(), ec);
    // Written beside the entry, then moved over it in one step.
    const fs::path temporary = folder_ / (std::string(fileName) + ".tmp");
    {
        // trunc discards whatever an earlier failed attempt left in the temporary file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return failure("could not write " + temporary.string(), std::error_code(errno, std::generic_category()));
        out << entryText(executable_.string());
        // close flushes the stream, so checking it again afterwards catches write errors that only
        // show up on the flush.
        out.close();
        if (!out) return failure("could not write " + temporary.string(), std::error_code(errno, std::generic_category()));
    }
    // The temporary file sits in the same folder, so the rename replaces the entry in one step. A
    // reader sees either the old text or the new text.
    fs::rename(temporary, entryPath(), ec);
    if (ec) {
        std::error_code ignored;
        // The temporary file is removed as far as possible. Its own error is ignored so that the
        // rename error is the one reported.
        fs::remove(temporary, ignored);
        return failure("could not write " + entryPath().string(), ec);
    }
    return {};
}

}  // namespace zeduv
