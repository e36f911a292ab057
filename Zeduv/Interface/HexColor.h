#pragma once
// Colours from hex texts such as "#a76cff" or "#e9e4ff21" (RRGGBB or RRGGBBAA, sRGB).
#include <QColor>
#include <string_view>

namespace zeduv {

// Never fails: text that is not 6 or 8 characters long (after trimming and one leading
// "#"), or that starts with no hex digit, gives opaque magenta so a wrong literal shows.
// Like a hex scanner, the digits are read up to the first other character (an optional
// "0x" first); the length test counts characters, not digits.
QColor hexColor(std::string_view text);

}  // namespace zeduv
