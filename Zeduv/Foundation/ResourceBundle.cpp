/*
 * Finds and reads the resource bundle folder. zeduvResources searches two places next to the
 * executable once, unless a test override is set. url resolves a name at the top level first, then
 * in the subfolders that are not localisation folders. The override and the found bundle live in
 * function-local statics.
 */
#include "Zeduv/Foundation/ResourceBundle.h"

#include "platform/core/Logging.h"

#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace zeduv {
namespace fs = std::filesystem;
namespace {

// This is set once overrideForProcess runs, even for a missing folder, which then means there is
// no bundle.
std::optional<fs::path>& overridePath() {
    static std::optional<fs::path> p;
    return p;
}

std::optional<ResourceBundle>& overriddenBundle() {
    static std::optional<ResourceBundle> b;
    return b;
}

fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read, the working directory stands in for the executable's
    // folder.
    return ec ? fs::current_path(ec) : exe.parent_path();
}

std::vector<fs::path> candidates() {
    fs::path dir = executableDir();
    // The installed layout is tried first. lexically_normal removes the "..", so an executable in
    // /usr/bin gives /usr/share/zeduv/Davov_Oziro.bundle.
    return {(dir / ".." / "share" / "zeduv" / "Davov_Oziro.bundle").lexically_normal(), dir / "Davov_Oziro.bundle"};
}

}  // namespace

std::optional<fs::path> ResourceBundle::url(const std::string& name, const std::string& ext) const {
    const std::string file = name + "." + ext;
    std::error_code ec;
    fs::path top = root_ / file;
    // A localisation name must be a folder and any other name a regular file; "lproj" never
    // searches subfolders.
    if (ext == "lproj" ? fs::is_directory(top, ec) : fs::is_regular_file(top, ec)) return top;
    if (ext == "lproj") return std::nullopt;
    // Resources sorted into folders resolve as if they stood at the top level.
    std::vector<fs::path> folders;
    // A listing error ends the scan quietly. ".lproj" folders are skipped, so a language folder
    // never supplies a resource.
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && it->path().extension() != ".lproj") folders.push_back(it->path());
    // The folders are sorted so that a name present in two of them always resolves the same way:
    // the alphabetically first folder wins, e.g. Fonts before Icons.
    std::sort(folders.begin(), folders.end());
    for (const auto& f : folders)
        if (fs::is_regular_file(f / file, ec)) return f / file;
    return std::nullopt;
}

std::optional<fs::path> ResourceBundle::url(const std::string& name, const std::string& ext,
                                            const std::string& subdirectory) const {
    std::error_code ec;
    fs::path file = root_ / subdirectory / (name + "." + ext);
    if (fs::is_regular_file(file, ec)) return file;
    return std::nullopt;
}

std::vector<std::string> ResourceBundle::topLevelNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

std::string ResourceBundle::missingBundleMessage() {
    auto c = candidates();
    return "could not load resource bundle: from " + c[0].string() + " or " + c[1].string();
}

void ResourceBundle::overrideForProcess(fs::path root) {
    std::error_code ec;
    // The old bundle is dropped first, so a root that is not a folder leaves no bundle at all.
    overriddenBundle().reset();
    if (fs::is_directory(root, ec)) overriddenBundle().emplace(root);
    overridePath() = std::move(root);
}

const std::optional<ResourceBundle>& ResourceBundle::zeduvResources() {
    // This returns a reference to the override static, which a later overrideForProcess replaces
    // in place.
    if (overridePath()) return overriddenBundle();  // a test's bundle, which it may change
    static std::optional<ResourceBundle> bundle;
    static std::once_flag once;
    // call_once makes the search and its single log line happen once, even when several threads
    // make the first call at the same time.
    std::call_once(once, [] {
        std::error_code ec;
        for (const auto& c : candidates()) {
            if (fs::is_directory(c, ec)) {
                bundle.emplace(c);
                break;
            }
        }
        if (!bundle) platform::core::Log::event(platform::core::Emoji::failure, missingBundleMessage());
    });
    return bundle;
}

}  // namespace zeduv
