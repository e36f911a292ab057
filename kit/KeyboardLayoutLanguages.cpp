/*
 * Maps XKB layout names to language codes by scanning a fixed table, after trimming spaces and
 * tabs, cutting any "+" or "(" variant and lower-casing ASCII letters. The list reader splits its
 * input on commas and sends each piece through the same lookup. The input-source reader looks up
 * only the ids of "xkb" sources. Both keep the input's order and its repeats, and skip names the
 * table lacks.
 */
#include "kit/KeyboardLayoutLanguages.h"

#include <algorithm>
#include <array>

namespace kit::KeyboardLayoutLanguages {
namespace {

struct Entry {
    std::string_view layout;
    std::string_view code;
};

// XKB layout names (xkeyboard-config's symbols) to the language their default variant types.
constexpr std::array<Entry, 82> table{{
    {"af", "fa"},  {"al", "sq"},  {"am", "hy"},  {"ara", "ar"}, {"at", "de"},  {"au", "en"},  {"az", "az"},
    {"ba", "bs"},  {"bd", "bn"},  {"be", "fr"},  {"bg", "bg"},  {"br", "pt"},  {"brai", "en"}, {"by", "be"},
    {"ca", "fr"},  {"ch", "de"},  {"cn", "zh"},  {"cz", "cs"},  {"de", "de"},  {"dk", "da"},  {"dz", "ar"},
    {"ee", "et"},  {"eg", "ar"},  {"es", "es"},  {"et", "am"},  {"fi", "fi"},  {"fo", "fo"},  {"fr", "fr"},
    {"gb", "en"},  {"ge", "ka"},  {"gh", "en"},  {"gr", "el"},  {"hr", "hr"},  {"hu", "hu"},  {"id", "id"},
    {"ie", "en"},  {"il", "he"},  {"in", "hi"},  {"iq", "ar"},  {"ir", "fa"},  {"is", "is"},  {"it", "it"},
    {"jp", "ja"},  {"ke", "sw"},  {"kh", "km"},  {"kr", "ko"},  {"kz", "kk"},  {"la", "lo"},  {"latam", "es"},
    {"lk", "si"},  {"lt", "lt"},  {"lv", "lv"},  {"ma", "ar"},  {"me", "sr"},  {"mk", "mk"},  {"mm", "my"},
    {"mn", "mn"},  {"mt", "mt"},  {"my", "ms"},  {"ng", "en"},  {"nl", "nl"},  {"no", "no"},  {"np", "ne"},
    {"nz", "en"},  {"ph", "tl"},  {"pk", "ur"},  {"pl", "pl"},  {"pt", "pt"},  {"ro", "ro"},  {"rs", "sr"},
    {"ru", "ru"},  {"se", "sv"},  {"si", "sl"},  {"sk", "sk"},  {"sy", "ar"},  {"th", "th"},  {"tj", "tg"},
    {"tm", "tk"},  {"tr", "tr"},  {"tw", "zh"},  {"ua", "uk"},  {"us", "en"},
}};

// An all-blank view gives an empty result; otherwise the slice runs from the first to the last
// character that is neither space nor tab.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<std::string> code(std::string_view layout) {
    layout = trimmed(layout);
    // With no variant, find_first_of gives npos and substr(0, npos) keeps the whole name;
    // "de(nodeadkeys)" and "de+nodeadkeys" both become "de".
    layout = layout.substr(0, layout.find_first_of("+("));
    std::string lower(layout);
    // Only A–Z are lowered; every other byte, including the bytes of multi-byte UTF-8 characters,
    // passes through unchanged.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    for (const auto& e : table) {
        if (e.layout == lower) return std::string(e.code);
    }
    return std::nullopt;
}

std::vector<std::string> fromLayoutList(std::string_view layouts) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The `<=` means an empty string or a trailing comma still yields one empty piece, which
    // code() rejects; "us,,de" gives ["en", "de"].
    while (start <= layouts.size()) {
        const auto end = layouts.find(',', start);
        // When no comma remains, the length passed is npos, so the piece runs to the end of the
        // string.
        if (auto c = code(layouts.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start))) {
            out.push_back(std::move(*c));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::vector<std::string> fromInputSources(const std::vector<InputSource>& sources) {
    std::vector<std::string> out;
    for (const auto& [type, id] : sources) {
        // Sources of any other type, such as "ibus", are skipped without a lookup.
        if (type != "xkb") continue;
        if (auto c = code(id)) out.push_back(std::move(*c));
    }
    return out;
}

}  // namespace kit::KeyboardLayoutLanguages
