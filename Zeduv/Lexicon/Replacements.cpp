/*
 * Keeps the replacement rules in memory and in one file. The constructor loads the file through
 * StoreFile, and each mutation changes rules_ first, then calls persist to write the whole list,
 * and restores the previous state if the write fails. persist posts the change notification only
 * after a successful write, so observers never hear of a change the file lacks. replace chooses
 * update or add by a case-insensitive match on the trimmed heard text.
 */
#include "Zeduv/Lexicon/Replacements.h"

#include "Zeduv/Lexicon/StoreFile.h"
#include "platform/core/Notifications.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"

namespace zeduv {

using kit::ReplacementRule;
using kit::ReplacementRules;

std::filesystem::path Replacements::defaultDirectory() { return platform::core::Paths::applicationSupport(); }

Replacements::Replacements(std::filesystem::path baseDirectory) : fileURL_(baseDirectory / fileName) {
    (void)platform::core::Paths::ensureDirectory(baseDirectory);
    auto loaded = StoreFile::load<std::vector<ReplacementRule>>(fileURL_, access_, ReplacementRule::decodeList);
    // When no value comes back the list stays empty; keptAs records where an unreadable file was
    // moved.
    if (loaded.value) rules_ = std::move(*loaded.value);
    setAside_ = std::move(loaded.keptAs);
}

Replacements::WriteOutcome Replacements::add(std::string_view heardRaw, std::string_view writeRaw) {
    std::string heard = ReplacementRules::trimmed(heardRaw);
    std::string write = ReplacementRules::trimmed(writeRaw);
    // check receives the trimmed texts and the current list, before the new rule is appended.
    if (auto rejection = ReplacementRules::check(heard, write, rules_)) return WriteOutcome::rejected(*rejection);
    rules_.push_back({std::move(heard), std::move(write)});
    if (persist()) return WriteOutcome::saved();
    // The appended rule is the last element, so pop_back undoes exactly that rule.
    rules_.pop_back();
    return WriteOutcome::saveFailed();
}

Replacements::WriteOutcome Replacements::update(std::size_t at, std::string_view heardRaw, std::string_view writeRaw) {
    // An out-of-range index is reported as saveFailed without touching the list or the file.
    if (at >= rules_.size()) return WriteOutcome::saveFailed();
    std::string heard = ReplacementRules::trimmed(heardRaw);
    std::string write = ReplacementRules::trimmed(writeRaw);
    // old is copied so it can be passed to check and put back if the write fails.
    const ReplacementRule old = rules_[at];
    if (auto rejection = ReplacementRules::check(heard, write, rules_, old)) return WriteOutcome::rejected(*rejection);
    rules_[at] = {std::move(heard), std::move(write)};
    if (persist()) return WriteOutcome::saved();
    rules_[at] = old;
    return WriteOutcome::saveFailed();
}

Replacements::WriteOutcome Replacements::replace(std::string_view heard, std::string_view write) {
    const std::string key = ReplacementRules::trimmed(heard);
    for (std::size_t i = 0; i < rules_.size(); ++i)
        if (platform::core::Text::equalsIgnoringCase(key, rules_[i].heard)) return update(i, heard, write);
    return add(heard, write);
}

Replacements::WriteOutcome Replacements::remove(std::size_t at) {
    if (at >= rules_.size()) return WriteOutcome::saveFailed();
    const ReplacementRule old = rules_[at];
    rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(at));
    if (persist()) return WriteOutcome::saved();
    // Reinserting at the same index restores the original order.
    rules_.insert(rules_.begin() + static_cast<std::ptrdiff_t>(at), old);
    return WriteOutcome::saveFailed();
}

bool Replacements::persist() {
    // The full list is encoded and written every time; when the write fails, no notification is
    // posted.
    if (!StoreFile::write(fileURL_, ReplacementRule::encodeList(rules_), access_)) return false;
    platform::core::NotificationCenter::shared().post(didChangeNotification);
    return true;
}

}  // namespace zeduv
