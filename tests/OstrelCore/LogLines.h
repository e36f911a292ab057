/*
 * Captures every line the shared logger writes, at debug level, for as long as a LogLines object
 * lives, and puts the previous level back when it is destroyed. The destructor clears the callback
 * rather than restoring any earlier one. Lines are appended under a mutex that the reading methods
 * also take.
 */
#pragma once
// Collects the shared logger's lines at debug level while it lives.
#include "OstrelCore/Logging.h"

#include <mutex>
#include <string>
#include <vector>

namespace ostrelcoretest {

class LogLines {
public:
    LogLines() {
        auto& log = ostrelcore::Logging::shared();
        saved_ = log.logLevel();
        log.setLogLevel(ostrelcore::LogLevel::debug);
        // The callback captures this, so the object must stay at one address while the logger can
        // call it.
        log.setLoggingCallback([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogLines() {
        auto& log = ostrelcore::Logging::shared();
        log.setLoggingCallback(std::nullopt);
        log.setLogLevel(saved_);
    }
    // With the copy constructor deleted, no move constructor is declared either, so the object
    // cannot be moved away from the address the callback holds.
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    bool contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // A copy is returned so that callers can read the lines without holding the lock.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    ostrelcore::LogLevel saved_{};
};

}  // namespace ostrelcoretest
