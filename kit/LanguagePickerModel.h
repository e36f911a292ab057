#pragma once
// The rows of the quick-access language popover: the automatic row when it is current, the
// cycle's languages (a current language that is no favourite first), a divider and the
// all-languages row.
#include "kit/LanguagePickerRow.h"

#include <map>
#include <string>
#include <vector>

namespace kit::LanguagePickerModel {

// `names` maps codes to display names; a code without one shows upper-cased.
std::vector<LanguagePickerRow> rows(const std::vector<std::string>& favorites, const std::string& current,
                                    const std::string& autoName, const std::map<std::string, std::string>& names,
                                    int allCount);

}  // namespace kit::LanguagePickerModel
