#pragma once
// The capsule's tooltip: a dark plate with a title, an optional second line and a small tail
// at the button it belongs to. It floats in a click-through tooltip panel of its own, stacked
// above the capsule, never focused, so it can reach beyond the capsule's panel. The plate's
// drawing is shared with the capsule, which draws it itself when it is in no window.
#include "Zeduv/Interface/FloatingPanel.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace zeduv {

class CapsuleTooltipWindow : public FloatingPanel {
    Q_OBJECT
public:
    static constexpr double shadowMargin = 16;
    static constexpr double cornerRadius = 12;

    // What one plate shows, in the coordinates it is painted in (y down).
    struct Plate {
        QRectF frame;
        QString title;
        QString detail;  // empty: no second line
        QRectF titleFrame;
        QRectF detailFrame;
        bool tailUp = false;  // placed below the capsule: the tail points up at the button
        double alpha = 0;
    };

    CapsuleTooltipWindow();

    static QFont titleFont();   // display font, 12.5 pt, weight 700
    static QFont detailFont();  // 11 pt
    // The plate's size for the texts, and where they go inside it (plate coordinates).
    static Plate layOut(const QString& title, const QString& detail);
    static void paintPlate(QPainter& painter, const Plate& plate, bool withShadow);

    // The plate at (16, 16) in the panel.
    void setPlate(const Plate& plate);
    const Plate& plate() const { return plate_; }
    void setAlpha(double alpha);
    double alpha() const { return plate_.alpha; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QRegion shapeRegion() const override;

private:
    Plate plate_;
};

}  // namespace zeduv
