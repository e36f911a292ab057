#pragma once
// The cloud drawn in the header of the cloud engine card: a rounded bar and two circles in
// one tint, at one opacity; both fixed at creation.
#include "Zeduv/Interface/DynamicColor.h"

#include <QWidget>

namespace zeduv {

class CloudGlyphView : public QWidget {
public:
    CloudGlyphView(DynamicColor tint, double glyphOpacity, QWidget* parent = nullptr);
    const DynamicColor& tint() const { return tint_; }
    double glyphOpacity() const { return glyphOpacity_; }
    QSize sizeHint() const override { return {22, 15}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DynamicColor tint_;
    double glyphOpacity_;
};

}  // namespace zeduv
