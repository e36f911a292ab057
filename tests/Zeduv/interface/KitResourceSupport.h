#pragma once
// A resource bundle of the test's own making: a copy of chosen files of the built bundle.
#include "TestSupport.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "platform/core/Logging.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kittest {

namespace fs = std::filesystem;

inline fs::path builtBundle() { return fs::path(ZEDUV_BUNDLE_DIR); }

// Copies the built bundle's `files` (paths inside it) and points the process at the copy.
class TestBundle {
public:
    explicit TestBundle(const std::vector<std::string>& files) {
        for (const auto& f : files) {
            fs::create_directories((dir_.path() / f).parent_path());
            fs::copy_file(builtBundle() / f, dir_.path() / f, fs::copy_options::overwrite_existing);
        }
        zeduv::ResourceBundle::overrideForProcess(dir_.path());
    }
    ~TestBundle() { zeduv::ResourceBundle::overrideForProcess(builtBundle()); }
    const fs::path& path() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
};

// Collects the console lines for the life of the object.
class LogCapture {
public:
    LogCapture() {
        platform::core::Log::setSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { platform::core::Log::setSink(nullptr); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int count(const std::string& text) {
        int n = 0;
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline std::vector<std::string> displayFonts(std::vector<int> weights) {
    std::vector<std::string> files;
    for (int w : weights) files.push_back("Fonts/BricolageGrotesque-" + std::to_string(w) + ".ttf");
    return files;
}

}  // namespace kittest
