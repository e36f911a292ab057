/*
 * Builds the popover rows from a LanguageCycle's stops, so their order and de-duplication are the
 * cycle's own. An automatic row leads only when the current code is "auto". The list always ends
 * with a divider and an all-languages row carrying allCount.
 */
#include "kit/LanguagePickerModel.h"

#include "kit/LanguageCycle.h"
#include "platform/core/Text.h"

namespace kit::LanguagePickerModel {

std::vector<LanguagePickerRow> rows(const std::vector<std::string>& favorites, const std::string& current,
                                    const std::string& autoName, const std::map<std::string, std::string>& names,
                                    int allCount) {
    std::vector<LanguagePickerRow> out;
    // The cycle also makes "auto" its first stop in this case, but the loop below skips it. This
    // is therefore the only "auto" row, and it takes its name from autoName, not from the map.
    if (current == LanguageCycle::autoCode) {
        out.push_back(LanguagePickerRow::language(std::string(LanguageCycle::autoCode), autoName, true));
    }
    const LanguageCycle cycle(favorites, current);
    for (const auto& code : cycle.stops()) {
        if (code == LanguageCycle::autoCode) continue;
        auto it = names.find(code);
        // A code with no display name shows upper-cased, so "pt" becomes "PT".
        std::string name = it != names.end() ? it->second : platform::core::Text::uppercased(code);
        out.push_back(LanguagePickerRow::language(code, std::move(name), code == current));
    }
    out.push_back(LanguagePickerRow::divider());
    out.push_back(LanguagePickerRow::allLanguages(allCount));
    return out;
}

}  // namespace kit::LanguagePickerModel
