/*
 * Holds the language tables and the trimming of special-token text. The name-to-code map is built
 * from a fixed table on first use, and the set of codes is built from that map. Both live for the
 * rest of the program because their storage is allocated once and never freed, so later static
 * destructors can still read them.
 */
#include "Murova/Constants.h"

#include <utility>

namespace murova::Constants {

namespace {

// In the order of the model's language tokens; the last twelve are further names.
constexpr std::pair<const char*, const char*> languageTable[] = {
    {"english", "en"}, {"chinese", "zh"}, {"german", "de"}, {"spanish", "es"}, {"russian", "ru"},
    {"korean", "ko"}, {"french", "fr"}, {"japanese", "ja"}, {"portuguese", "pt"}, {"turkish", "tr"},
    {"polish", "pl"}, {"catalan", "ca"}, {"dutch", "nl"}, {"arabic", "ar"}, {"swedish", "sv"},
    {"italian", "it"}, {"indonesian", "id"}, {"hindi", "hi"}, {"finnish", "fi"}, {"vietnamese", "vi"},
    {"hebrew", "he"}, {"ukrainian", "uk"}, {"greek", "el"}, {"malay", "ms"}, {"czech", "cs"},
    {"romanian", "ro"}, {"danish", "da"}, {"hungarian", "hu"}, {"tamil", "ta"}, {"norwegian", "no"},
    {"thai", "th"}, {"urdu", "ur"}, {"croatian", "hr"}, {"bulgarian", "bg"}, {"lithuanian", "lt"},
    {"latin", "la"}, {"maori", "mi"}, {"malayalam", "ml"}, {"welsh", "cy"}, {"slovak", "sk"},
    {"telugu", "te"}, {"persian", "fa"}, {"latvian", "lv"}, {"bengali", "bn"}, {"serbian", "sr"},
    {"azerbaijani", "az"}, {"slovenian", "sl"}, {"kannada", "kn"}, {"estonian", "et"}, {"macedonian", "mk"},
    {"breton", "br"}, {"basque", "eu"}, {"icelandic", "is"}, {"armenian", "hy"}, {"nepali", "ne"},
    {"mongolian", "mn"}, {"bosnian", "bs"}, {"kazakh", "kk"}, {"albanian", "sq"}, {"swahili", "sw"},
    {"galician", "gl"}, {"marathi", "mr"}, {"punjabi", "pa"}, {"sinhala", "si"}, {"khmer", "km"},
    {"shona", "sn"}, {"yoruba", "yo"}, {"somali", "so"}, {"afrikaans", "af"}, {"occitan", "oc"},
    {"georgian", "ka"}, {"belarusian", "be"}, {"tajik", "tg"}, {"sindhi", "sd"}, {"gujarati", "gu"},
    {"amharic", "am"}, {"yiddish", "yi"}, {"lao", "lo"}, {"uzbek", "uz"}, {"faroese", "fo"},
    {"haitian creole", "ht"}, {"pashto", "ps"}, {"turkmen", "tk"}, {"nynorsk", "nn"}, {"maltese", "mt"},
    {"sanskrit", "sa"}, {"luxembourgish", "lb"}, {"myanmar", "my"}, {"tibetan", "bo"}, {"tagalog", "tl"},
    {"malagasy", "mg"}, {"assamese", "as"}, {"tatar", "tt"}, {"hawaiian", "haw"}, {"lingala", "ln"},
    {"hausa", "ha"}, {"bashkir", "ba"}, {"javanese", "jw"}, {"sundanese", "su"}, {"cantonese", "yue"},
    {"burmese", "my"}, {"valencian", "ca"}, {"flemish", "nl"}, {"haitian", "ht"}, {"letzeburgesch", "lb"},
    {"pushto", "ps"}, {"panjabi", "pa"}, {"moldavian", "ro"}, {"moldovan", "ro"}, {"sinhalese", "si"},
    {"castilian", "es"}, {"mandarin", "zh"},
};

}  // namespace

// The lambda runs once, on the first call, and the language makes concurrent first calls wait for
// it. The keys are the names, so lookups go by lower-case name and iteration runs in name order,
// not table order.
const std::map<std::string, std::string>& languages() {
    static const auto* map = [] {
        auto* m = new std::map<std::string, std::string>();
        for (const auto& [name, code] : languageTable) m->emplace(name, code);
        return m;
    }();
    return *map;
}

// Built from languages() rather than from the table, so a code shared by several names, such as
// "my" for myanmar and burmese, is stored once.
const std::set<std::string>& languageCodes() {
    static const auto* codes = [] {
        auto* s = new std::set<std::string>();
        for (const auto& [name, code] : languages()) s->insert(code);
        return s;
    }();
    return *codes;
}

}  // namespace murova::Constants

namespace murova {

// find_first_not_of treats the three characters as a set, so any run of them is cut from each end.
// For "<|de|>", first is 2 and last is 3, giving "de". Inner ones stay: "<|a|b|>" gives "a|b". An
// empty text, or one made only of those characters, gives an empty string.
std::string trimmingSpecialTokenCharacters(std::string_view text) {
    auto first = text.find_first_not_of(Constants::specialTokenCharacters);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(Constants::specialTokenCharacters);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace murova
