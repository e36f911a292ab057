/*
 * Serves a fixed table of language codes and display names. all builds the table once, and find
 * searches it by exact code. contains, name and titleOf are built on find. name falls back to the
 * upper-cased code, and title cuts a name at its first " / ".
 */
#include "kit/WhisperLanguages.h"

#include "platform/core/Text.h"

#include <algorithm>

namespace kit::WhisperLanguages {

const std::vector<WhisperLanguage>& all() {
    // A function-local static is initialised on the first call. The language guarantees this
    // happens once even when threads call at the same time. The returned reference, and any
    // pointer find hands out, stay valid for the rest of the program.
    static const std::vector<WhisperLanguage> table{
        {"af", "Afrikaans"},
        {"am", "Amharic / አማርኛ"},
        {"ar", "Arabic / العربية"},
        {"as", "Assamese / অসমীয়া"},
        {"az", "Azerbaijani / Azərbaycan"},
        {"ba", "Bashkir / Башҡорт"},
        {"be", "Belarusian / Беларуская"},
        {"bg", "Bulgarian / Български"},
        {"bn", "Bengali / বাংলা"},
        {"bo", "Tibetan / བོད་སྐད"},
        {"br", "Breton / Brezhoneg"},
        {"bs", "Bosnian / Bosanski"},
        {"ca", "Catalan / Català"},
        {"cs", "Czech / Čeština"},
        {"cy", "Welsh / Cymraeg"},
        {"da", "Danish / Dansk"},
        {"de", "German / Deutsch"},
        {"el", "Greek / Ελληνικά"},
        {"en", "English"},
        {"es", "Spanish / Español"},
        {"et", "Estonian / Eesti"},
        {"eu", "Basque / Euskara"},
        {"fa", "Persian / فارسی"},
        {"fi", "Finnish / Suomi"},
        {"fo", "Faroese / Føroyskt"},
        {"fr", "French / Français"},
        {"gl", "Galician / Galego"},
        {"gu", "Gujarati / ગુજરાતી"},
        {"ha", "Hausa"},
        {"haw", "Hawaiian / ʻŌlelo Hawaiʻi"},
        {"he", "Hebrew / עברית"},
        {"hi", "Hindi / हिन्दी"},
        {"hr", "Croatian / Hrvatski"},
        {"ht", "Haitian Creole / Kreyòl Ayisyen"},
        {"hu", "Hungarian / Magyar"},
        {"hy", "Armenian / Հայերեն"},
        {"id", "Indonesian / Bahasa Indonesia"},
        {"is", "Icelandic / Íslenska"},
        {"it", "Italian / Italiano"},
        {"ja", "Japanese / 日本語"},
        {"jw", "Javanese / Basa Jawa"},
        {"ka", "Georgian / ქართული"},
        {"kk", "Kazakh / Қазақ"},
        {"km", "Khmer / ខ្មែរ"},
        {"kn", "Kannada / ಕನ್ನಡ"},
        {"ko", "Korean / 한국어"},
        {"la", "Latin / Latina"},
        {"lb", "Luxembourgish / Lëtzebuergesch"},
        {"ln", "Lingala / Lingála"},
        {"lo", "Lao / ລາວ"},
        {"lt", "Lithuanian / Lietuvių"},
        {"lv", "Latvian / Latviešu"},
        {"mg", "Malagasy"},
        {"mi", "Maori / Te Reo Māori"},
        {"mk", "Macedonian / Македонски"},
        {"ml", "Malayalam / മലയാളം"},
        {"mn", "Mongolian / Монгол"},
        {"mr", "Marathi / मराठी"},
        {"ms", "Malay / Bahasa Melayu"},
        {"mt", "Maltese / Malti"},
        {"my", "Myanmar / မြန်မာ"},
        {"ne", "Nepali / नेपाली"},
        {"nl", "Dutch / Nederlands"},
        {"nn", "Nynorsk / Norsk Nynorsk"},
        {"no", "Norwegian / Norsk"},
        {"oc", "Occitan"},
        {"pa", "Punjabi / ਪੰਜਾਬੀ"},
        {"pl", "Polish / Polski"},
        {"ps", "Pashto / پښتو"},
        {"pt", "Portuguese / Português"},
        {"ro", "Romanian / Română"},
        {"ru", "Russian / Русский"},
        {"sa", "Sanskrit / संस्कृतम्"},
        {"sd", "Sindhi / سنڌي"},
        {"si", "Sinhala / සිංහල"},
        {"sk", "Slovak / Slovenčina"},
        {"sl", "Slovenian / Slovenščina"},
        {"sn", "Shona / ChiShona"},
        {"so", "Somali / Soomaali"},
        {"sq", "Albanian / Shqip"},
        {"sr", "Serbian / Српски"},
        {"su", "Sundanese / Basa Sunda"},
        {"sv", "Swedish / Svenska"},
        {"sw", "Swahili / Kiswahili"},
        {"ta", "Tamil / தமிழ்"},
        {"te", "Telugu / తెలుగు"},
        {"tg", "Tajik / Тоҷикӣ"},
        {"th", "Thai / ไทย"},
        {"tk", "Turkmen / Türkmen"},
        {"tl", "Tagalog / Filipino"},
        {"tr", "Turkish / Türkçe"},
        {"tt", "Tatar / Татарча"},
        {"uk", "Ukrainian / Українська"},
        {"ur", "Urdu / اردو"},
        {"uz", "Uzbek / Oʻzbek"},
        {"vi", "Vietnamese / Tiếng Việt"},
        {"yi", "Yiddish / ייִדיש"},
        {"yo", "Yoruba / Èdè Yorùbá"},
        {"zh", "Chinese / 中文"},
    };
    // Entries are listed in code order, but no lookup relies on that order.
    return table;
}

namespace {
// A linear search in which the first entry whose code equals the argument exactly wins, so "DE" or
// " de" finds nothing.
const WhisperLanguage* find(std::string_view code) {
    const auto& table = all();
    auto it = std::find_if(table.begin(), table.end(), [&](const WhisperLanguage& l) { return l.code == code; });
    // nullptr marks a missing code; both callers test it before reading an entry.
    return it == table.end() ? nullptr : &*it;
}
}  // namespace

bool contains(std::string_view code) { return find(code) != nullptr; }

std::string name(std::string_view code) {
    if (const auto* entry = find(code)) return entry->name;
    // Unknown codes, "auto" among them, come back upper-cased: "xx" gives "XX".
    return platform::core::Text::uppercased(code);
}

std::string title(std::string_view name) {
    const auto slash = name.find(" / ");
    // Skips the three characters of " / ". "German / Deutsch" gives "Deutsch" and "Tagalog /
    // Filipino" gives "Filipino", while "English", which has no separator, comes back whole.
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 3));
}

// Chains the two, so a code outside the table yields its upper-cased form, which holds no " / ".
// titleOf("auto") gives "AUTO", and titleOf("de") gives "Deutsch".
std::string titleOf(std::string_view code) { return title(name(code)); }

}  // namespace kit::WhisperLanguages
