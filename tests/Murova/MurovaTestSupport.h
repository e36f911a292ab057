/*
 * TableTokenizer answers the tokenizer interface from a map of ids to texts that subclasses fill,
 * with empty results for encoding and word splitting. LogCapture routes the shared logger's lines
 * into a list while it exists and restores the previous log level when destroyed.
 */
#pragma once
// Pieces shared by the recognizer's test binaries: a tokenizer over a fixed table of token
// texts, and a capture of the shared logger's lines.
#include "Murova/WhisperTokenizer.h"
#include "OstrelCore/Logging.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace murovatest {

// A tokenizer whose token texts are a fixed table: derived fixtures fill `names_`.
class TableTokenizer : public murova::WhisperTokenizer {
public:
    TableTokenizer(murova::SpecialTokens special, std::set<int> languages)
        : special_(special), languages_(std::move(languages)) {}

    std::vector<int> encode(const std::string&) const override { return {}; }
    std::string decode(const std::vector<int>& tokens) const override {
        std::string text;
        // Ids missing from the table decode as "?".
        for (int t : tokens) text += names_.contains(t) ? names_.at(t) : "?";
        return text;
    }
    std::optional<int> convertTokenToId(const std::string& token) const override {
        // Linear search in id order, so a text shared by several ids yields the lowest id.
        for (const auto& [id, name] : names_)
            if (name == token) return id;
        return std::nullopt;
    }
    std::optional<std::string> convertIdToToken(int id) const override {
        if (names_.contains(id)) return names_.at(id);
        return std::nullopt;
    }
    const murova::SpecialTokens& specialTokens() const override { return special_; }
    const std::set<int>& allLanguageTokens() const override { return languages_; }
    murova::WordTokens splitToWordTokens(const std::vector<int>&) const override { return {}; }

protected:
    // "<|0.00|>", "<|0.02|>", ... for ids begin..end-1.
    void addTimestamps(int begin, int end) {
        for (int i = begin; i < end; ++i) {
            char text[16];
            // Text starts at 0.00 for `begin` and steps by 0.02; e.g. begin 100 makes id 150
            // "<|1.00|>".
            std::snprintf(text, sizeof text, "<|%.2f|>", (i - begin) * 0.02);
            names_[i] = text;
        }
    }

    murova::SpecialTokens special_;
    std::set<int> languages_;
    std::map<int, std::string> names_;
};

// Collects the shared logger's lines at debug level while it lives.
class LogCapture {
public:
    LogCapture() {
        auto& log = ostrelcore::Logging::shared();
        savedLevel_ = log.logLevel();
        // Debug level lets every line reach the callback; the destructor restores the saved level.
        log.setLogLevel(ostrelcore::LogLevel::debug);
        // The callback captures `this`, which is why copying is deleted. The mutex guards lines_
        // between the logger's calls and the readers.
        log.setLoggingCallback([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() {
        auto& log = ostrelcore::Logging::shared();
        // The callback is cleared first, so the logger stops writing into this object before its
        // members are destroyed.
        log.setLoggingCallback(std::nullopt);
        log.setLogLevel(savedLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        // Returns a copy under the lock, so callers iterate without holding it.
        return lines_;
    }
    int count(const std::string& text) const {
        // Counts lines that contain the text; a line with two matches counts once.
        int n = 0;
        for (const auto& line : lines())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    ostrelcore::LogLevel savedLevel_{};
};

}  // namespace murovatest
