#pragma once
// A fresh folder under the build tree, removed afterwards; HOME and XDG_* point into it so
// nothing a test does reaches the real home folder.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace kittest {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::path(ZEDUV_BINARY_DIR) / "test-tmp" / ("kit-text-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
        ::setenv("HOME", path_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (path_ / "cache").c_str(), 1);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kittest
