/*
 * Builds the style picker's rows from the custom and built-in style lists, maps Ctrl+digit
 * shortcuts to style ids and moves the keyboard highlight. rows resolves the active id once and
 * builds each style row through styleRow, which chooses its glyph and dimming. isSelectable and
 * nextSelectableIndex work on the row vector that rows returns, skipping headers and dividers.
 */
#include "kit/StylePickerModel.h"

#include <algorithm>

namespace kit::StylePickerModel {

namespace {

// A linear search by id over one list.
bool contains(const std::vector<StylePickerStyle>& styles, const std::string& id) {
    return std::any_of(styles.begin(), styles.end(), [&](const StylePickerStyle& s) { return s.id == id; });
}

StylePickerRow styleRow(const StylePickerStyle& s, const std::string& activeID, const std::string& noneID, StyleRowState availability) {
    // The none id takes the none symbol even when it has an emoji; an empty emoji string counts as
    // no emoji and gives the fallback symbol.
    StylePickerGlyph glyph = s.id == noneID                   ? StylePickerGlyph::symbol(noneSymbol)
                             : (s.emoji && !s.emoji->empty()) ? StylePickerGlyph::emoji(*s.emoji)
                                                              : StylePickerGlyph::symbol(fallbackSymbol);
    // Only the noKey state dims rows; enabled, applying and errorFallback dim none.
    return StylePickerRow::style(s.id, std::move(glyph), s.name, s.id == activeID,
                                 availability == StyleRowState::noKey && s.id != noneID);
}

}  // namespace

std::vector<StylePickerRow> rows(const std::vector<StylePickerStyle>& customs, const std::vector<StylePickerStyle>& builtIns,
                                 const std::string& activeID, const std::string& noneID, StyleRowState availability,
                                 const StylePickerHeaders& headers) {
    // An unknown active id is swapped for noneID, so the none row (when it is listed) shows as
    // active; duplicate ids would mark every copy active.
    const std::string active = contains(customs, activeID) || contains(builtIns, activeID) ? activeID : noneID;
    std::vector<StylePickerRow> out;
    // The whole custom section, with its header, shortcut hint and closing divider, is left out
    // when there are no customs.
    if (!customs.empty()) {
        out.push_back(StylePickerRow::header(headers.myStyles, headers.shortcutHint));
        for (const auto& s : customs) out.push_back(styleRow(s, active, noneID, availability));
        out.push_back(StylePickerRow::divider());
    }
    out.push_back(StylePickerRow::header(headers.builtIn, std::nullopt));
    for (const auto& s : builtIns) out.push_back(styleRow(s, active, noneID, availability));
    out.push_back(StylePickerRow::divider());
    out.push_back(StylePickerRow::newStyle());
    return out;
}

std::optional<std::string> styleID(int shortcut, const std::vector<StylePickerStyle>& customs, const std::string& noneID) {
    // Shortcut 0 always gives noneID, even when no list holds that id.
    if (shortcut == 0) return noneID;
    // Example: with two customs, shortcut 3 exceeds the size and gives none.
    if (shortcut >= 1 && shortcut <= 3 && static_cast<size_t>(shortcut) <= customs.size())
        return customs[static_cast<size_t>(shortcut - 1)].id;
    return std::nullopt;
}

bool isSelectable(const StylePickerRow& row) {
    return row.kind == StylePickerRow::Kind::style || row.kind == StylePickerRow::Kind::newStyle;
}

std::optional<int> nextSelectableIndex(const std::vector<StylePickerRow>& rows, std::optional<int> from,
                                       StylePickerNavDirection direction) {
    const int count = static_cast<int>(rows.size());
    const bool down = direction == StylePickerNavDirection::down;
    int start;
    if (!from) {
        // On an empty list the start is 0 or −1, the loop never runs, and the result is none.
        start = down ? 0 : count - 1;
    } else {
        // A starting index out of range gives none instead of starting again from an end.
        if (*from < 0 || *from >= count) return std::nullopt;
        start = down ? *from + 1 : *from - 1;
    }
    // The walk stops at either end of the list without wrapping around.
    for (int i = start; i >= 0 && i < count; i += down ? 1 : -1)
        if (isSelectable(rows[static_cast<size_t>(i)])) return i;
    return std::nullopt;
}

}  // namespace kit::StylePickerModel
