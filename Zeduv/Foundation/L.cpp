/*
 * Looks up localised texts. lookup takes a language code from a scoped override or the
 * appInterfaceLanguage default, maps it to a .lproj folder in the bundle, and reads the key from
 * that folder's strings table. A code with no folder falls back to the system's preferred
 * languages, then to "en"; a missing folder, table or key returns the key itself. Folders and
 * tables are cached until clearCache, which every setter calls. formatText fills the format
 * strings that lookup returns.
 */
#include "Zeduv/Foundation/L.h"

#include "Zeduv/Foundation/AsciiCase.h"
#include "platform/core/Defaults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zeduv {
namespace fs = std::filesystem;
namespace {

// "de_AT.UTF-8@euro" -> "de-AT"; "C" and "POSIX" name no language.
std::optional<std::string> languageFromLocale(std::string locale) {
    // The codeset and modifier are cut first: "de_AT.UTF-8@euro" becomes "de_AT", then "de-AT".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
    std::replace(locale.begin(), locale.end(), '_', '-');
    return locale;
}

}  // namespace

std::string L(const std::string& key) { return Localization::shared().lookup(key); }

std::string formatText(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A lone '%' at the very end is copied as it is.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::optional<std::size_t> position;
        std::size_t digitsEnd = j;
        while (digitsEnd < format.size() && std::isdigit(static_cast<unsigned char>(format[digitsEnd]))) ++digitsEnd;
        // Digits count as a position only when a '$' follows, as in "%1$@"; otherwise they are not
        // consumed here.
        if (digitsEnd > j && digitsEnd < format.size() && format[digitsEnd] == '$') {
            position = std::stoul(format.substr(j, digitsEnd - j));
            j = digitsEnd + 1;
        }
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h' || format[j] == 'q')) ++j;
        if (j < format.size() && std::string_view("@dDiuUsf").find(format[j]) != std::string_view::npos) {
            // Positions are 1-based, and a numbered argument does not advance the sequential
            // counter: "%2$@ %@" gives args[1] and then args[0]. An index beyond args consumes the
            // specifier and writes nothing.
            std::size_t index = position ? *position - 1 : next++;
            if (index < args.size()) out += args[index];
            i = j;
        } else {
            // For an unknown conversion the '%' is kept, and the characters after it are copied on
            // the following passes.
            out += format[i];
        }
    }
    return out;
}

Localization& Localization::shared() {
    static Localization instance;
    return instance;
}

const ResourceBundle* Localization::bundle() const {
    // A set outer optional means a test chose the bundle. An inner nullopt then means "no bundle",
    // which differs from the process bundle used when nothing is set.
    if (bundleOverride_) return *bundleOverride_ ? &**bundleOverride_ : nullptr;
    const auto& b = ResourceBundle::zeduvResources();
    return b ? &*b : nullptr;
}

void Localization::setBundle(std::optional<ResourceBundle> bundle) {
    bundleOverride_ = std::move(bundle);
    clearCache();
}

void Localization::setDefaults(platform::core::Defaults* defaults) {
    defaults_ = defaults;
    clearCache();
}

void Localization::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
    preferredOverride_ = std::move(languages);
    clearCache();
}

void Localization::clearCache() {
    cachedCode_.reset();
    cachedFolder_.reset();
    systemFolder_.reset();
    tables_.clear();
}

std::vector<std::string> Localization::systemPreferredLanguages() {
    std::vector<std::string> out;
    auto add = [&](const std::string& code) {
        // Empty and duplicate codes are dropped, and the first occurrence keeps its place.
        if (code.empty() || std::find(out.begin(), out.end(), code) != out.end()) return;
        out.push_back(code);
    };
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string s(list);
        // Because the bound is start <= size, a trailing ':' still yields a final empty piece,
        // which languageFromLocale rejects.
        for (std::size_t start = 0; start <= s.size();) {
            auto end = s.find(':', start);
            if (auto l = languageFromLocale(s.substr(start, end - start))) add(*l);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    // Only the first of these variables that is set and non-empty counts, even when it names no
    // language: LC_ALL=C hides LANG=de_DE.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(var); v && *v) {
            if (auto l = languageFromLocale(v)) add(*l);
            break;
        }
    }
    // "de-AT" also offers "de".
    std::vector<std::string> withBases;
    for (const auto& l : out) {
        withBases.push_back(l);
        if (auto dash = l.find('-'); dash != std::string::npos) withBases.push_back(l.substr(0, dash));
    }
    out.clear();
    // Each code is re-added through add, so a base that is already listed keeps its earlier place:
    // "de-AT:de" gives de-AT, then de.
    for (const auto& l : withBases) add(l);
    return out;
}

std::optional<fs::path> Localization::localizationBundle(const std::string& code) const {
    const ResourceBundle* b = bundle();
    if (!b || code.empty()) return std::nullopt;
    if (auto exact = b->url(code, "lproj")) return exact;
    const std::string wanted = asciiLowercased(code);
    for (const auto& name : b->topLevelNames()) {
        // Only names that end in ".lproj" and are longer than that suffix are considered. Every
        // ".lproj" is removed from the stem before the case-insensitive comparison, so
        // "PT-br.lproj" matches the code "pt-BR".
        if (name.size() <= 6 || name.compare(name.size() - 6, 6, ".lproj") != 0) continue;
        std::string stem = name;
        for (std::size_t p; (p = stem.find(".lproj")) != std::string::npos;) stem.erase(p, 6);
        if (asciiLowercased(stem) == wanted) return b->path() / name;
    }
    return std::nullopt;
}

std::optional<fs::path> Localization::systemBundle() {
    // The outer optional records that the search ran, so a failed search is not repeated until
    // clearCache.
    if (!systemFolder_) systemFolder_ = findSystemBundle();
    return *systemFolder_;
}

std::string Localization::systemLanguage() {
    auto folder = systemBundle();
    if (!folder) return developmentLanguage;
    // The stem drops ".lproj": ".../pt-BR.lproj" gives "pt-BR".
    return folder->stem().string();
}

std::optional<fs::path> Localization::findSystemBundle() const {
    auto languages = preferredOverride_ ? *preferredOverride_ : systemPreferredLanguages();
    for (const auto& l : languages)
        if (auto folder = localizationBundle(l)) return folder;
    return localizationBundle(developmentLanguage);
}

const StringsTable* Localization::table(const fs::path& folder) {
    auto it = tables_.find(folder);
    // A table that fails to load is stored as nullopt, so loading is not retried for that folder
    // until clearCache.
    if (it == tables_.end()) it = tables_.emplace(folder, StringsTable::load(folder / tableName)).first;
    return it->second ? &*it->second : nullptr;
}

Localization::ScopedLanguage::ScopedLanguage(std::string code) {
    Localization& l = Localization::shared();
    // The previous override is saved so that nested scopes restore in reverse order.
    previous_ = l.languageOverride_;
    l.languageOverride_ = std::move(code);
    l.clearCache();
}

Localization::ScopedLanguage::~ScopedLanguage() {
    Localization& l = Localization::shared();
    l.languageOverride_ = previous_;
    l.clearCache();
}

std::string Localization::lookup(const std::string& key) {
    platform::core::Defaults& defaults = defaults_ ? *defaults_ : platform::core::Defaults::standard();
    // A scoped language stands in for the setting, which is then not read at all.
    auto code = languageOverride_ ? languageOverride_ : defaults.string("appInterfaceLanguage");
    std::optional<fs::path> folder;
    if (code && *code != "system") {
        // Only one code is cached, so switching language resolves the folder again; tables stay
        // cached per folder.
        if (!cachedCode_ || *cachedCode_ != *code) {
            cachedCode_ = *code;
            cachedFolder_ = localizationBundle(*code);
        }
        folder = cachedFolder_;
    }
    // A code without a folder, "system", or an absent setting all fall back to the system's
    // choice.
    if (!folder) folder = systemBundle();
    if (!folder) return key;
    const StringsTable* t = table(*folder);
    if (!t) return key;
    const std::string* text = t->find(key);
    return text ? *text : key;
}

}  // namespace zeduv
