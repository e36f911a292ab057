#pragma once
// Where Zeduv keeps its files, after the XDG base directories:
//   application support  $XDG_DATA_HOME/Zeduv       (~/.local/share/Zeduv)
//   configuration        $XDG_CONFIG_HOME/Zeduv     (~/.config/Zeduv)
//   documents            XDG_DOCUMENTS_DIR           (~/Documents)
//   cache                $XDG_CACHE_HOME/Zeduv      (~/.cache/Zeduv)
//   private temp         $XDG_RUNTIME_DIR/zeduv, else <application support>/tmp — never /tmp
//   instance lock        /run/user/<uid>/zeduv, else <application support>/run (see below)
// Folders we create are 0700 and files 0600.
#include "platform/core/Expected.h"

#include <filesystem>
#include <string>

namespace platform::core::Paths {

namespace fs = std::filesystem;

fs::path home();
fs::path applicationSupport();
fs::path configuration();
fs::path documents();
fs::path cache();
fs::path privateTemp();

// The lock file that lets one copy run per user and X display: "zeduv-<display>.lock" in the
// user's runtime folder found from the uid (/run/user/<uid>/zeduv, when /run/user/<uid> is a
// folder of the user's own that others cannot enter), else in <application support>/run.
// It does not follow XDG_RUNTIME_DIR, which a second copy may see set otherwise or not at
// all. The display is $DISPLAY without its screen number (":0.1" is ":0"), or "none".
fs::path instanceLock();
// The same with the root of the users' runtime folders given.
fs::path instanceLock(const fs::path& runtimeRoot);

// Creates the folder and its missing parents with mode 0700; ok when it exists.
Expected<void, Error> ensureDirectory(const fs::path& dir);
// A name is a plain file name: not empty, no "/" or "\", not "." or "..", no NUL.
bool isPlainFileName(const std::string& name);
// True when `path`, resolved lexically, lies inside `dir`.
bool isInside(const fs::path& path, const fs::path& dir);

}  // namespace platform::core::Paths
