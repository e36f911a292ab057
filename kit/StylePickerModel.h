#pragma once
// The logic behind the orb's style picker: the ordered rows (the user's styles under their
// header when there are any, then the built-in ones, then "new style"), the Ctrl+digit
// shortcuts, and where the keyboard highlight may move. Pure and total.
#include "kit/StylePickerRow.h"
#include "kit/StyleRowState.h"

#include <optional>
#include <string>
#include <vector>

namespace kit::StylePickerModel {

inline constexpr const char* fallbackSymbol = "text.alignleft";
inline constexpr const char* noneSymbol = "circle.slash";

// An active id that names no style falls back to the none row. Without a cloud key every
// style but the none one is dimmed.
std::vector<StylePickerRow> rows(const std::vector<StylePickerStyle>& customs, const std::vector<StylePickerStyle>& builtIns,
                                 const std::string& activeID, const std::string& noneID, StyleRowState availability,
                                 const StylePickerHeaders& headers);

// 0 → the none style; 1, 2, 3 → that custom style when it exists; anything else → none.
std::optional<std::string> styleID(int shortcut, const std::vector<StylePickerStyle>& customs, const std::string& noneID);

// Style rows (dimmed ones too) and the new-style row.
bool isSelectable(const StylePickerRow& row);

// The next selectable row from `from` (none: the first, or the last going up); no wrap-around.
std::optional<int> nextSelectableIndex(const std::vector<StylePickerRow>& rows, std::optional<int> from,
                                       StylePickerNavDirection direction);

}  // namespace kit::StylePickerModel
