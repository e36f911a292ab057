#pragma once
// Localised texts. L(key) returns the text for a dotted key ("status.ready") in the
// interface language chosen by "appInterfaceLanguage" ("system" or absent: the system's
// language); a key without a translation comes back as itself. Main thread only.
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Foundation/StringsTable.h"

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv {

std::string L(const std::string& key);

// Fills a localised format string: "%@", "%d", "%ld", "%lld", "%i", "%u" take the next
// argument, "%1$@" (and the like) take the numbered one, "%%" is a percent sign.
std::string formatText(const std::string& format, const std::vector<std::string>& args);

class Localization {
public:
    // The table file inside each language folder.
    static constexpr const char* tableName = "Localizable.strings";
    // The language of the tables that every other table is translated from.
    static constexpr const char* developmentLanguage = "en";

    static Localization& shared();

    std::string lookup(const std::string& key);
    // The language folder for a code: "<code>.lproj" itself, else the first folder whose
    // name without ".lproj", lower-cased, equals the lower-cased code.
    std::optional<std::filesystem::path> localizationBundle(const std::string& code) const;
    // The language the tables take for "system": the name of the folder chosen for the
    // user's preferred languages without ".lproj" ("pt-BR"), else "en".
    std::string systemLanguage();
    // Forgets the cached language and tables (the interface-language setting changed,
    // or a test swapped the bundle).
    void clearCache();

    // Seams for tests; by default the process bundle, Defaults::standard() and the
    // languages of LANGUAGE / LC_ALL / LC_MESSAGES / LANG.
    void setBundle(std::optional<ResourceBundle> bundle);
    void setDefaults(platform::core::Defaults* defaults);
    void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

    // The user's preferred languages from the environment, best first ("de-AT", "de").
    static std::vector<std::string> systemPreferredLanguages();

    // While it lives, the shared lookup uses this interface language in place of the setting,
    // which is neither read nor written meanwhile; the language before it comes back when it
    // ends, however the scope ends. Main thread.
    class ScopedLanguage {
    public:
        explicit ScopedLanguage(std::string code);
        ~ScopedLanguage();
        ScopedLanguage(const ScopedLanguage&) = delete;
        ScopedLanguage& operator=(const ScopedLanguage&) = delete;

    private:
        std::optional<std::string> previous_;
    };

private:
    const StringsTable* table(const std::filesystem::path& folder);
    std::optional<std::filesystem::path> systemBundle();
    std::optional<std::filesystem::path> findSystemBundle() const;
    const ResourceBundle* bundle() const;

    std::optional<std::optional<ResourceBundle>> bundleOverride_;
    platform::core::Defaults* defaults_ = nullptr;
    std::optional<std::vector<std::string>> preferredOverride_;
    std::optional<std::string> languageOverride_;
    // One cached language: the code last looked up and the folder found for it.
    std::optional<std::string> cachedCode_;
    std::optional<std::filesystem::path> cachedFolder_;
    // The folder chosen for the system's languages, found once.
    std::optional<std::optional<std::filesystem::path>> systemFolder_;
    std::map<std::filesystem::path, std::optional<StringsTable>> tables_;
};

}  // namespace zeduv
