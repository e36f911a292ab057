/*
 * Looks for a model in a folder, by name or by extension, and prefers the compiled form over a
 * package. pathExists and the directory iterators take an error_code, so a missing or unlistable
 * folder reads as absent and is not thrown.
 */
#include "OstrelCore/ModelUtilities.h"

#include <system_error>

namespace ostrelcore::ModelUtilities {

namespace fs = std::filesystem;

namespace {
// The relative location of the model file inside a package folder.
const fs::path packageModel = fs::path("Data") / "com.apple.CoreML" / "model.mlmodel";

bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}
}  // namespace

fs::path detectModelURL(const fs::path& inFolder, const std::string& named) {
    const fs::path compiled = inFolder / (named + ".mlmodelc");
    const fs::path package = inFolder / (named + ".mlpackage") / packageModel;
    // The package is chosen only when its model file exists and the compiled model does not.
    // Otherwise the compiled path is returned, existing or not.
    if (pathExists(package) && !exists(compiled)) return package;
    return compiled;
}

fs::path detectModelURL(const fs::path& inFolder, const std::string& named, bool recursive) {
    if (!recursive) return detectModelURL(inFolder, named);
    const fs::path compiled = inFolder / (named + ".mlmodelc");
    if (pathExists(compiled)) return compiled;
    std::error_code ec;
    fs::recursive_directory_iterator it(inFolder, fs::directory_options::skip_permission_denied, ec);
    if (!ec) {
        // skip_permission_denied passes over unreadable subfolders. Any other error ends the walk
        // and falls back to the direct compiled path.
        for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            if (it->path().filename() == named + ".mlmodelc") return it->path();
        }
    }
    return compiled;
}

std::optional<fs::path> detectModelURL(const fs::path& inFolder) {
    std::error_code ec;
    fs::directory_iterator it(inFolder, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> package;
    // A compiled entry wins even when listed after a package, and only the first package is kept.
    // An error during the listing gives none, even after a package was seen.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const auto ext = it->path().extension();
        if (ext == ".mlmodelc") return it->path();
        if (ext == ".mlpackage" && !package) package = it->path() / packageModel;
    }
    return package;
}

}  // namespace ostrelcore::ModelUtilities
