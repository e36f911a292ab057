#pragma once
// The user's transcription languages in the user defaults: the selected language
// ("selectedLanguage": a code, or "auto" for automatic detection) and the favourites in
// cycle order ("favoriteLanguages"). Every change posts "Zeduv.transcriptionLanguageDidChange"
// after it was written. Main thread.
//
// With no selection stored the selected language is the system's language when it is one
// of the recogniser's languages, otherwise "auto". Every reader goes through
// selectedLanguage(); nothing writes this default.
#include "platform/core/Defaults.h"
#include "platform/core/Notifications.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class TranscriptionLanguageStore {
public:
    using SystemLanguage = std::function<std::optional<std::string>()>;

    static constexpr const char* languageKey = "selectedLanguage";
    static constexpr const char* favoritesKey = "favoriteLanguages";
    static constexpr const char* noticeKey = "languageOrderMigrationNotice";
    static constexpr const char* didChangeNotification = "Zeduv.transcriptionLanguageDidChange";

    // `systemLanguage` gives the system's language code (default: from the locale
    // environment, see systemLanguageFromEnvironment).
    explicit TranscriptionLanguageStore(platform::core::Defaults& defaults,
                                        platform::core::NotificationCenter& notifications =
                                            platform::core::NotificationCenter::shared(),
                                        SystemLanguage systemLanguage = systemLanguageFromEnvironment);
    // The store of the process over Defaults::standard(), created on first use.
    static TranscriptionLanguageStore& shared();

    // The selected language code, or the default when none is stored.
    std::string selectedLanguage() const;
    // The language used when nothing is stored: the system language if the recogniser
    // knows it, else "auto".
    std::string defaultLanguage() const;
    // The stored favourites in order, every "auto" left out.
    std::vector<std::string> favorites() const;
    // The code that migrateOrphanActive added, while its notice stands.
    std::optional<std::string> migrationNotice() const;

    // Makes the code the selected language, adding it to the favourites when missing.
    void select(const std::string& code);
    // Removes a favourite; false (nothing changed) for a code that is no favourite or the
    // last favourite. When the selection is removed, the next favourite is selected.
    bool remove(const std::string& code);
    // Reorders the favourites; a list with other members is ignored.
    void setOrder(const std::vector<std::string>& codes);
    // Replaces the favourites with the list ("auto" left out).
    void setOrderAdding(const std::vector<std::string>& codes);
    void setFavorites(const std::vector<std::string>& codes) { setOrderAdding(codes); }
    // When "auto" is selected: the first favourite, else the first suggestion, else "en".
    void migrateAwayFromAuto(const std::vector<std::string>& suggested);
    // A selection that is no favourite becomes one, with a notice.
    void migrateOrphanActive();
    void dismissMigrationNotice();

    // The language of LANGUAGE / LC_ALL / LC_MESSAGES / LANG ("de_DE.UTF-8" gives "de"),
    // mapped to the recogniser's codes ("nb" to "no", "jv" to "jw", ...); nullopt for
    // C/POSIX or nothing set.
    static std::optional<std::string> systemLanguageFromEnvironment();
    // The recogniser's code for a locale name; nullopt when it has none.
    static std::optional<std::string> recognizerCode(const std::string& locale);

private:
    void writeFavorites(const std::vector<std::string>& codes);
    void post();

    platform::core::Defaults& defaults_;
    platform::core::NotificationCenter& notifications_;
    SystemLanguage systemLanguage_;
};

}  // namespace kit
