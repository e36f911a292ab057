#pragma once
// The application's resource bundle "Davov_Oziro.bundle": a folder of localisation tables
// (<lang>.lproj), fonts, icons, cue sounds and data files. Every resource is read through it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

class ResourceBundle {
public:
    explicit ResourceBundle(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& path() const { return root_; }
    // The file "<name>.<ext>" at the top level of the bundle, else in one of its folders
    // (Fonts, Icons, ...); "lproj" names a localisation folder. nullopt when absent.
    std::optional<std::filesystem::path> url(const std::string& name, const std::string& ext) const;
    // The file "<name>.<ext>" in the named subfolder only. nullopt when absent.
    std::optional<std::filesystem::path> url(const std::string& name, const std::string& ext,
                                             const std::string& subdirectory) const;
    // The names at the top level of the bundle, in listing order.
    std::vector<std::string> topLevelNames() const;

    // The process-wide bundle, found once (thread-safely) on first use:
    //   1. <exe dir>/../share/zeduv/Davov_Oziro.bundle   (installed layout)
    //   2. <exe dir>/Davov_Oziro.bundle                  (a build run from its output folder)
    // nullopt when neither exists; the failure is logged once.
    static const std::optional<ResourceBundle>& zeduvResources();
    // The message for a missing bundle, naming the places searched.
    static std::string missingBundleMessage();
    // Tests and tools point the process at another bundle (a missing folder: no bundle);
    // a later call points it elsewhere.
    static void overrideForProcess(std::filesystem::path root);

private:
    std::filesystem::path root_;
};

}  // namespace zeduv
