#pragma once
// The welcome headline's size search (no widget needed): a first line, then a second line of
// a plain start and an accented end, at the largest display size from 46 down to 26 at which
// every line fits the width and the block is at most 150 points tall. A second line too wide
// for the width, and any right-to-left text, puts the accent on a line of its own.
#include <QFont>
#include <QString>

#include <vector>

namespace zeduv {

struct HeadlineSegment {
    QString text;
    bool isAccent = false;
    friend bool operator==(const HeadlineSegment&, const HeadlineSegment&) = default;
};
using HeadlineLine = std::vector<HeadlineSegment>;

struct HeadlineLayout {
    double size = 0;
    std::vector<HeadlineLine> lines;
    double advance = 0;

    static constexpr double largestSize = 46;
    static constexpr double smallestSize = 26;
    static constexpr double maximumHeight = 150;
    // Before the first layout pass the height is computed for this width.
    static constexpr double defaultWidth = 688;

    // Any scalar in U+0590…U+08FF or U+FB1D…U+FEFC.
    static bool containsRightToLeft(const QString& text);
    // "" after a plain part ending in U+3000…U+303F or U+FF00…U+FFEF, else one space.
    static QString separatorAfter(const QString& plain);

    // The display face at `size` (weight 800) with the headline's kerning (size × −0.035).
    static QFont font(double size);
    // The typographic width of a line at `size`.
    static double width(const HeadlineLine& line, double size);
    // The height of the glyph outlines of a text at `size`.
    static double glyphHeight(const QString& text, double size);

    static HeadlineLayout compute(const QString& line1, const QString& plain, const QString& accent, bool isRTL,
                                  double maxWidth);
    // Whole points: lines × advance, rounded up.
    double height() const;
};

}  // namespace zeduv
