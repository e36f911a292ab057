/*
 * Keeps the selected transcription language and the ordered favourites in the user defaults. Each
 * change reads the current favourites through favorites(), writes them back with writeFavorites,
 * and posts the change notification only when something was actually written. With no stored
 * selection, selectedLanguage() falls back to defaultLanguage(), which asks the injected
 * system-language function and keeps its answer only when WhisperLanguages knows the code. The
 * static helpers turn the locale environment variables into recogniser codes, trying each LANGUAGE
 * entry before the locale itself.
 */
#include "kit/TranscriptionLanguageStore.h"

#include "kit/WhisperLanguages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace kit {
namespace {

const std::string autoCode(WhisperLanguages::autoCode);

// Keeps every code except auto, in its original order, so favourites and favourite orders never
// contain auto.
std::vector<std::string> withoutAuto(const std::vector<std::string>& codes) {
    std::vector<std::string> out;
    for (const auto& c : codes)
        if (c != autoCode) out.push_back(c);
    return out;
}

bool containsCode(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

TranscriptionLanguageStore::TranscriptionLanguageStore(platform::core::Defaults& defaults,
                                                       platform::core::NotificationCenter& notifications,
                                                       SystemLanguage systemLanguage)
    : defaults_(defaults), notifications_(notifications), systemLanguage_(std::move(systemLanguage)) {}

TranscriptionLanguageStore& TranscriptionLanguageStore::shared() {
    static TranscriptionLanguageStore store(platform::core::Defaults::standard());
    return store;
}

std::string TranscriptionLanguageStore::defaultLanguage() const {
    if (systemLanguage_) {
        if (auto code = systemLanguage_(); code && WhisperLanguages::contains(*code)) return *code;
    }
    return autoCode;
}

std::string TranscriptionLanguageStore::selectedLanguage() const {
    if (auto stored = defaults_.string(languageKey)) return *stored;
    return defaultLanguage();
}

std::vector<std::string> TranscriptionLanguageStore::favorites() const {
    return withoutAuto(defaults_.stringArray(favoritesKey).value_or(std::vector<std::string>{}));
}

std::optional<std::string> TranscriptionLanguageStore::migrationNotice() const { return defaults_.string(noticeKey); }

void TranscriptionLanguageStore::writeFavorites(const std::vector<std::string>& codes) {
    defaults_.set(favoritesKey, codes);
}

void TranscriptionLanguageStore::post() { notifications_.post(didChangeNotification); }

void TranscriptionLanguageStore::select(const std::string& code) {
    // Both possible writes set this flag, so one call posts at most one notification, and none
    // when the code is already a favourite and already stored.
    bool changed = false;
    auto favs = favorites();
    if (!containsCode(favs, code)) {
        favs.push_back(code);
        writeFavorites(favs);
        changed = true;
    }
    // An explicit choice is stored even when it equals the default, so that it does not
    // follow later changes of the system language.
    if (!defaults_.string(languageKey) || selectedLanguage() != code) {
        defaults_.setString(languageKey, code);
        changed = true;
    }
    if (changed) post();
}

bool TranscriptionLanguageStore::remove(const std::string& code) {
    auto favs = favorites();
    auto it = std::find(favs.begin(), favs.end(), code);
    // A code that is not a favourite, or the only favourite left, returns false with no write and
    // no notification.
    if (it == favs.end() || favs.size() == 1) return false;
    // The index is taken before erasing, so afterwards it points at the favourite that followed
    // the removed one.
    const auto index = static_cast<std::size_t>(it - favs.begin());
    favs.erase(it);
    writeFavorites(favs);
    // The modulo wraps past the end. Example: favourites de,en,fr with fr selected gives index 2;
    // the list becomes de,en and 2 % 2 = 0 selects de. The list still has at least one entry here
    // because size 1 returned earlier.
    if (selectedLanguage() == code) defaults_.setString(languageKey, favs[index % favs.size()]);
    post();
    return true;
}

void TranscriptionLanguageStore::setOrder(const std::vector<std::string>& codes) {
    const auto order = withoutAuto(codes);
    const auto current = favorites();
    // The sets compare membership only. A list with other members returns without writing, and so
    // does the current order, which needs no write.
    const std::set<std::string> a(order.begin(), order.end()), b(current.begin(), current.end());
    if (a != b || order == current) return;
    writeFavorites(order);
    post();
}

void TranscriptionLanguageStore::setOrderAdding(const std::vector<std::string>& codes) {
    const auto list = withoutAuto(codes);
    // A list equal to the stored favourites writes and posts nothing.
    if (list == favorites()) return;
    writeFavorites(list);
    post();
}

void TranscriptionLanguageStore::migrateAwayFromAuto(const std::vector<std::string>& suggested) {
    if (selectedLanguage() != autoCode) return;
    const auto favs = favorites();
    // Example: no favourites and suggestions ja,ko gives target ja. The favourites become ja
    // first, so select() finds it there and only stores the selection.
    std::string target = !favs.empty() ? favs.front() : !suggested.empty() ? suggested.front() : std::string("en");
    if (favs.empty()) setFavorites({target});
    select(target);
}

void TranscriptionLanguageStore::migrateOrphanActive() {
    auto favs = favorites();
    const std::string selected = selectedLanguage();
    // Auto is never turned into a favourite, and a selection that already is one needs nothing.
    if (selected == autoCode || containsCode(favs, selected)) return;
    favs.push_back(selected);
    writeFavorites(favs);
    // The notice holds the code just added until dismissMigrationNotice removes it.
    defaults_.setString(noticeKey, selected);
    post();
}

void TranscriptionLanguageStore::dismissMigrationNotice() {
    // With no notice stored, nothing is removed or posted.
    if (!defaults_.string(noticeKey)) return;
    defaults_.remove(noticeKey);
    post();
}

std::optional<std::string> TranscriptionLanguageStore::recognizerCode(const std::string& locale) {
    // The language part ends at the first _, ., @ or -. Example: de_DE.UTF-8 gives de, and
    // sr@latin gives sr.
    std::string language = locale.substr(0, locale.find_first_of("_.@-"));
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (language.empty() || language == "c" || language == "posix") return std::nullopt;
    static const std::pair<const char*, const char*> aliases[] = {
        {"nb", "no"}, {"jv", "jw"}, {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"fil", "tl"}, {"yue", "zh"}};
    // Each alias maps once and no target is itself an alias source. Example: fil becomes tl, and
    // that result is then checked against WhisperLanguages.
    for (const auto& [from, to] : aliases)
        if (language == from) language = to;
    if (!WhisperLanguages::contains(language)) return std::nullopt;
    return language;
}

std::optional<std::string> TranscriptionLanguageStore::systemLanguageFromEnvironment() {
    auto get = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    // The locale that messages are shown in; LANGUAGE only counts when a locale is set.
    std::string locale = get("LC_ALL");
    if (locale.empty()) locale = get("LC_MESSAGES");
    if (locale.empty()) locale = get("LANG");
    // C.UTF-8 and similar names count as the C locale, and no language is derived from them.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return std::nullopt;
    std::string list = get("LANGUAGE");
    // LANGUAGE is a colon-separated priority list, and the first entry the recogniser knows wins.
    // Example: xx:fr_FR gives fr. Empty entries give nullopt and are skipped; the locale is used
    // only when no entry matches.
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (auto code = recognizerCode(list.substr(start, end - start))) return code;
        start = end + 1;
    }
    return recognizerCode(locale);
}

}  // namespace kit
