/*
 * Chooses the font size and line breaks for the welcome headline by trying each whole size from
 * the largest down. At each size it measures the lines with the headline font. It stops at the
 * first size whose lines all fit the width and whose block fits the height, or at the smallest
 * size regardless.
 */
#include "Zeduv/Onboarding/HeadlineLayout.h"

#include "Zeduv/Interface/VLFont.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zeduv {

bool HeadlineLayout::containsRightToLeft(const QString& text) {
    for (char32_t c : text.toUcs4())
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFC)) return true;
    return false;
}

QString HeadlineLayout::separatorAfter(const QString& plain) {
    const auto scalars = plain.toUcs4();
    if (!scalars.isEmpty()) {
        const char32_t last = scalars.back();
        // CJK punctuation and fullwidth forms carry their own spacing, so no space is added after
        // them.
        if ((last >= 0x3000 && last <= 0x303F) || (last >= 0xFF00 && last <= 0xFFEF)) return {};
    }
    return QStringLiteral(" ");
}

QFont HeadlineLayout::font(double size) {
    QFont f = VLFont::display(size, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, size * -0.035);
    f.setKerning(true);
    return f;
}

double HeadlineLayout::width(const HeadlineLine& line, double size) {
    const QFontMetricsF metrics(font(size));
    double total = 0;
    // The line width is the sum of each segment's advance, measured separately.
    for (const auto& segment : line) total += metrics.horizontalAdvance(segment.text);
    return total;
}

double HeadlineLayout::glyphHeight(const QString& text, double size) {
    QPainterPath path;
    path.addText(0, 0, font(size), text);
    // This measures the outline's own bounds, which can be taller than the font's line metrics for
    // large glyphs.
    return path.boundingRect().height();
}

HeadlineLayout HeadlineLayout::compute(const QString& line1, const QString& plain, const QString& accent, bool isRTL,
                                       double maxWidth) {
    HeadlineLayout result;
    // `result` is overwritten at each size, so after the loop it holds the last size tried.
    for (double s = largestSize; s >= smallestSize; s -= 1) {
        std::vector<HeadlineLine> lines{{{line1, false}}};
        HeadlineLine combined;
        if (!plain.isEmpty()) combined = {{plain + separatorAfter(plain), false}, {accent, true}};
        else combined = {{accent, true}};
        // If right-to-left, or if the joined second line is too wide, the plain part and the
        // accent each get a line; an empty plain part adds no line.
        if (isRTL || width(combined, s) > maxWidth) {
            if (!plain.isEmpty()) lines.push_back({{plain, false}});
            lines.push_back({{accent, true}});
        } else {
            lines.push_back(combined);
        }
        double maxGlyph = 0, maxLine = 0;
        for (const auto& line : lines) {
            QString joined;
            for (const auto& segment : line) joined += segment.text;
            maxGlyph = std::max(maxGlyph, glyphHeight(joined, s));
            maxLine = std::max(maxLine, width(line, s));
        }
        // For example, at 46 points with a tallest outline of 51, advance is 51. Three lines then
        // need 153 points, over 150, so the search moves to 45.
        const double advance = std::max(0.98 * s, maxGlyph);
        result = {s, lines, advance};
        // At the smallest size the layout is kept even if it overflows.
        if ((maxLine <= maxWidth && static_cast<double>(lines.size()) * advance <= maximumHeight) || s <= smallestSize)
            break;
    }
    return result;
}

// For example, 2 lines × 45.08 = 90.16, which becomes 91.
double HeadlineLayout::height() const { return std::ceil(static_cast<double>(lines.size()) * advance); }

}  // namespace zeduv
