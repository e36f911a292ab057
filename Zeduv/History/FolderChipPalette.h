#pragma once
// The colours of a folder chip for a folder hue (also the folder pill of the empty history
// and the folder dot of a card). The same in dark and light.
#include <QColor>

namespace zeduv {

struct FolderChipPalette {
    QColor backgroundColor;  // chip fill
    QColor hueColor;         // the folder's colour where no label sits on it (a card's folder glyph)
    QColor borderColor;      // selected and drop-target ring
    QColor textColor;        // chip label
    QColor swatchColor;      // dot in the colour menu

    // Degrees (taken modulo 360); any negative hue, and -2 (rainbow), gives the neutral
    // lavender look; so does a hue that is not a finite number.
    explicit FolderChipPalette(double hue);

    // The hue on the wheel in [0, 360), or a negative value for the neutral look.
    static double normalizedHue(double hue);
    // How well one colour reads on the other (1 to 21), as WCAG counts it.
    static double contrastRatio(const QColor& a, const QColor& b);
};

}  // namespace zeduv
