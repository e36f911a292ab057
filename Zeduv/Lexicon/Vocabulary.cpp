/*
 * Keeps the vocabulary as a list in memory mirrored to a JSON array of strings. The constructor
 * loads it through StoreFile::load with decodeWords. add and remove change the list, write all of
 * it through persist, and undo the change in memory when the write fails, so list and file stay
 * alike. persist posts didChangeNotification only after a successful write.
 */
#include "Zeduv/Lexicon/Vocabulary.h"

#include "Zeduv/Lexicon/StoreFile.h"
#include "platform/core/Json.h"
#include "platform/core/Notifications.h"
#include "platform/core/Paths.h"

namespace zeduv {
namespace {

using platform::core::Json;
namespace JsonText = platform::core::JsonText;

std::optional<std::vector<std::string>> decodeWords(const std::string& text) {
    auto json = JsonText::parse(text);
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<std::string> words;
    for (const auto& element : *json) {
        // One element that is not a string rejects the whole file, which StoreFile then moves
        // aside rather than loading part of it.
        if (!element.is_string()) return std::nullopt;
        words.push_back(element.get<std::string>());
    }
    return words;
}

std::string encodeWords(const std::vector<std::string>& words) {
    return JsonText::encode(Json(words), {.pretty = false, .sortedKeys = false, .escapeSlashes = true});
}

}  // namespace

std::filesystem::path Vocabulary::defaultDirectory() { return platform::core::Paths::applicationSupport(); }

Vocabulary::Vocabulary(std::filesystem::path baseDirectory) : fileURL_(baseDirectory / fileName) {
    (void)platform::core::Paths::ensureDirectory(baseDirectory);
    auto loaded = StoreFile::load<std::vector<std::string>>(fileURL_, access_, decodeWords);
    if (loaded.value) words_ = std::move(*loaded.value);
    setAside_ = std::move(loaded.keptAs);
}

// Only a copy is split; the stored list keeps every word.
std::vector<std::string> Vocabulary::wordsInUse() const { return kit::VocabularyBudget::split(words_).inUse; }

Vocabulary::WriteOutcome Vocabulary::add(std::string_view word) {
    if (auto rejection = kit::VocabularyBudget::check(word, words_)) return WriteOutcome::rejected(*rejection);
    words_.push_back(kit::VocabularyBudget::trimmed(word));
    if (persist()) return WriteOutcome::saved();
    // The word just appended is taken off again, leaving the list as it was before the call.
    words_.pop_back();
    return WriteOutcome::saveFailed();
}

Vocabulary::WriteOutcome Vocabulary::remove(std::size_t at) {
    // An out-of-range position reports saveFailed without touching the list or the file.
    if (at >= words_.size()) return WriteOutcome::saveFailed();
    const auto position = words_.begin() + static_cast<std::ptrdiff_t>(at);
    std::string removed = std::move(*position);
    words_.erase(position);
    if (persist()) return WriteOutcome::saved();
    // The word goes back at its old index, so the order is restored too.
    words_.insert(words_.begin() + static_cast<std::ptrdiff_t>(at), std::move(removed));
    return WriteOutcome::saveFailed();
}

bool Vocabulary::persist() {
    if (!StoreFile::write(fileURL_, encodeWords(words_), access_)) return false;
    platform::core::NotificationCenter::shared().post(didChangeNotification);
    return true;
}

}  // namespace zeduv
