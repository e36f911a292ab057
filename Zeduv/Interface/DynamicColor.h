#pragma once
// A pair of colours, one for dark and one for light drawing, resolved when painted.
#include "Zeduv/Interface/Appearance.h"

#include <QColor>

class QWidget;

namespace zeduv {

class DynamicColor {
public:
    DynamicColor(QColor dark, QColor light) : dark_(dark), light_(light) {}

    QColor resolve(Appearance appearance) const { return appearance.isDark() ? dark_ : light_; }
    // In the effective appearance of the view being painted.
    QColor resolve(const QWidget* view) const { return resolve(Appearance::of(view)); }
    const QColor& dark() const { return dark_; }
    const QColor& light() const { return light_; }

private:
    QColor dark_;
    QColor light_;
};

// A new dynamic colour over the two colours (the views' own literal pairs use it too).
inline DynamicColor vlDynamic(QColor dark, QColor light) { return DynamicColor(dark, light); }

}  // namespace zeduv
