#pragma once
// The tint of a history card for its folder's hue: a wash, a border and an accent. Negative
// hues (the rainbow included) take the neutral grey; callers give rainbow folders a hue of
// their own.
#include <QColor>

namespace zeduv {

struct CardColorTheme {
    QColor backgroundColor;
    QColor borderColor;
    QColor accentColor;

    explicit CardColorTheme(double hue);
};

}  // namespace zeduv
