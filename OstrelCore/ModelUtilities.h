#pragma once
// Finding a compiled model in a model folder: N.mlmodelc, or the model file inside an
// N.mlpackage when only the package exists.
#include <filesystem>
#include <optional>
#include <string>

namespace ostrelcore::ModelUtilities {

// F/N.mlmodelc, or F/N.mlpackage/Data/com.apple.CoreML/model.mlmodel when that file exists
// and the compiled model does not. The result need not exist.
std::filesystem::path detectModelURL(const std::filesystem::path& inFolder, const std::string& named);
// With `recursive`: F/N.mlmodelc when it exists, else the first entry named N.mlmodelc in a
// depth-first walk below F, else the (missing) F/N.mlmodelc. Packages are not considered.
std::filesystem::path detectModelURL(const std::filesystem::path& inFolder, const std::string& named, bool recursive);
// The first direct entry with the extension "mlmodelc", else the model file of the first
// "mlpackage" entry; absent when there is neither or the folder cannot be listed.
std::optional<std::filesystem::path> detectModelURL(const std::filesystem::path& inFolder);

}  // namespace ostrelcore::ModelUtilities
