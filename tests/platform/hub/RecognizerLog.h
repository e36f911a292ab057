/*
 * Collects, for the lifetime of one object, every line from ostrelcore's shared logger with the
 * level raised to debug, and every line sent to the platform console sink. Both callbacks append
 * under a single mutex, and the accessors return copies, so tests can read while logging
 * continues. The destructor restores the previous level but clears both hooks rather than
 * restoring them, so a second live instance would take over the callbacks and leave both cleared
 * when it ends.
 */
#pragma once
// Captures the recognizer's log lines (all levels) and the console lines for a test.
#include "OstrelCore/Logging.h"
#include "platform/core/Logging.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace test_hub {

class RecognizerLog {
public:
    RecognizerLog() {
        auto& log = ostrelcore::Logging::shared();
        previousLevel_ = log.logLevel();
        // Debug level makes lines of every level reach the callback.
        log.setLogLevel(ostrelcore::LogLevel::debug);
        log.setLoggingCallback([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
        platform::core::Log::setSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            console_.push_back(line);
        });
    }
    ~RecognizerLog() {
        ostrelcore::Logging::shared().setLoggingCallback(std::nullopt);
        ostrelcore::Logging::shared().setLogLevel(previousLevel_);
        platform::core::Log::setSink({});
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, so callers iterate without holding the lock.
        return lines_;
    }
    std::vector<std::string> console() const {
        std::lock_guard lock(mutex_);
        return console_;
    }
    // Lines that begin with `prefix`, in order.
    std::vector<std::string> startingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            // A reverse search limited to position 0 succeeds only when the line begins with
            // prefix.
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        }
        return out;
    }
    bool has(const std::string& line) const {
        auto all = lines();
        // Only whole-line matches count; a line that merely contains the text does not.
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        console_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> console_;
    ostrelcore::LogLevel previousLevel_ = ostrelcore::LogLevel::none;
};

}  // namespace test_hub
