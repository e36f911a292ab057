#pragma once
// The user's replacement rules, kept in replacements.json in the application-support
// folder. Every change is checked with kit::ReplacementRules::check and written at once
// (atomically); a change whose write fails is undone, so list and file agree. Main thread.
#include "kit/ReplacementRules.h"

#include "platform/core/StoreAccess.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeduv {

class Replacements {
public:
    // The result of add, update, replace and remove.
    struct WriteOutcome {
        enum class Kind { rejected, saved, saveFailed };
        Kind kind;
        kit::ReplacementRules::Rejection rejection{};  // rejected: why

        static WriteOutcome rejected(kit::ReplacementRules::Rejection r) { return {Kind::rejected, std::move(r)}; }
        static WriteOutcome saved() { return {Kind::saved, {}}; }
        static WriteOutcome saveFailed() { return {Kind::saveFailed, {}}; }
        bool isSaved() const { return kind == Kind::saved; }
        friend bool operator==(const WriteOutcome& a, const WriteOutcome& b) {
            return a.kind == b.kind && (a.kind != Kind::rejected || a.rejection == b.rejection);
        }
    };

    static constexpr const char* didChangeNotification = "Zeduv.replacementsDidChange";
    static constexpr const char* fileName = "replacements.json";

    // Reads <baseDirectory>/replacements.json (the folder is created when missing). A file
    // that exists but cannot be read or decoded is moved aside (with a console line) and
    // the list starts empty.
    explicit Replacements(std::filesystem::path baseDirectory = defaultDirectory());
    static std::filesystem::path defaultDirectory();

    // The rules in the user's order (a copy).
    std::vector<kit::ReplacementRule> rules() const { return rules_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    // Where an unreadable file was moved at start-up, if that happened.
    const std::optional<std::filesystem::path>& unreadableFileKeptAt() const { return setAside_; }
    // A file its permissions keep us from reading (then never written) or writing.
    platform::core::StoreAccess& access() { return access_; }

    // Appends the trimmed pair.
    WriteOutcome add(std::string_view heard, std::string_view write);
    // Replaces the rule at the index with the trimmed pair. An index outside the list is
    // refused as saveFailed (nothing is written).
    WriteOutcome update(std::size_t at, std::string_view heard, std::string_view write);
    // Updates the first rule with the same heard text (ignoring case), else adds.
    WriteOutcome replace(std::string_view heard, std::string_view write);
    // Removes the rule at the index. saved when the file was written; saveFailed when the
    // index is outside the list or the write failed (the rule is then put back).
    WriteOutcome remove(std::size_t at);

private:
    bool persist();

    std::vector<kit::ReplacementRule> rules_;
    std::filesystem::path fileURL_;
    std::optional<std::filesystem::path> setAside_;
    platform::core::StoreAccess access_;
};

}  // namespace zeduv
