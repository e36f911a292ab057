#pragma once
// One row of the quick-access language popover: a selectable language, a divider, or the
// row that opens the full list with the table's size.
#include <string>

namespace kit {

struct LanguagePickerRow {
    enum class Kind { language, allLanguages, divider };

    Kind kind = Kind::divider;
    std::string code;        // language
    std::string name;        // language
    bool isCurrent = false;  // language
    int count = 0;           // allLanguages

    static LanguagePickerRow language(std::string code, std::string name, bool isCurrent) {
        return {Kind::language, std::move(code), std::move(name), isCurrent, 0};
    }
    static LanguagePickerRow allLanguages(int count) { return {Kind::allLanguages, {}, {}, false, count}; }
    static LanguagePickerRow divider() { return {}; }

    friend bool operator==(const LanguagePickerRow&, const LanguagePickerRow&) = default;
};

}  // namespace kit
