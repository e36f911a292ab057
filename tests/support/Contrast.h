#pragma once
// How far apart two colours are to the eye, as contrast is judged for text: the ratio of their
// relative luminances (1 to 21; 4.5 is the usual floor for body text, 3 for large text and
// shapes).
#include <QColor>

#include <algorithm>
#include <cmath>

namespace testsupport {

inline double relativeLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace testsupport
