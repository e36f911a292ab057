/*
 * TempDir names its folder from two random_device draws under the system temp directory and
 * deletes the whole tree on destruction, passing an error_code so that removal failures do not
 * throw. LogCapture installs itself as the log sink for its lifetime and clears the sink when
 * destroyed.
 */
#pragma once
// Shared helpers of the history tests: a private folder per test, the console captured,
// and small file helpers.
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace historytest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("zeduv-history-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class LogCapture {
public:
    LogCapture() {
        platform::core::Log::setSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() { platform::core::Log::setSink({}); }
    // Matches any substring of a captured line, not only a whole line.
    bool contains(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const fs::path& p, const std::string& bytes) {
    // Creates missing parent folders first, so a nested path can be written directly.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

}  // namespace historytest
