#pragma once
// The user's vocabulary: words and names the recognisers should expect, in stored order
// (oldest first, newest last), kept in vocabulary.json in the application-support folder.
// Words are checked with kit::VocabularyBudget::check before they are added; every change
// is written at once (atomically) and announced with "Zeduv.vocabularyDidChange" only when
// the write succeeded. Main thread.
#include "kit/VocabularyBudget.h"

#include "platform/core/StoreAccess.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeduv {

class Vocabulary {
public:
    struct WriteOutcome {
        enum class Kind { rejected, saved, saveFailed };
        Kind kind;
        kit::VocabularyBudget::Rejection rejection{};  // rejected: why

        static WriteOutcome rejected(kit::VocabularyBudget::Rejection r) { return {Kind::rejected, std::move(r)}; }
        static WriteOutcome saved() { return {Kind::saved, {}}; }
        static WriteOutcome saveFailed() { return {Kind::saveFailed, {}}; }
        bool isSaved() const { return kind == Kind::saved; }
        friend bool operator==(const WriteOutcome& a, const WriteOutcome& b) {
            return a.kind == b.kind && (a.kind != Kind::rejected || a.rejection == b.rejection);
        }
    };

    static constexpr const char* didChangeNotification = "Zeduv.vocabularyDidChange";
    static constexpr const char* fileName = "vocabulary.json";

    // Reads <baseDirectory>/vocabulary.json (the folder is created when missing). A file
    // that exists but is not a JSON array of strings is moved aside (with a console line)
    // and the vocabulary starts empty. Stored words are taken as they are.
    explicit Vocabulary(std::filesystem::path baseDirectory = defaultDirectory());
    static std::filesystem::path defaultDirectory();

    const std::vector<std::string>& words() const { return words_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    // Where an unreadable file was moved at start-up, if that happened.
    const std::optional<std::filesystem::path>& unreadableFileKeptAt() const { return setAside_; }
    // A file its permissions keep us from reading (then never written) or writing.
    platform::core::StoreAccess& access() { return access_; }
    // The words sent to the engines: the in-use half of VocabularyBudget::split.
    std::vector<std::string> wordsInUse() const;

    // Checks, trims and appends the word; saveFailed leaves the list as it was.
    WriteOutcome add(std::string_view word);
    // Removes the word at the position. saved when the file was written; saveFailed when
    // the position is outside the list or the write failed (the word is then put back).
    WriteOutcome remove(std::size_t at);

private:
    bool persist();

    std::vector<std::string> words_;
    std::filesystem::path fileURL_;
    std::optional<std::filesystem::path> setAside_;
    platform::core::StoreAccess access_;
};

}  // namespace zeduv
