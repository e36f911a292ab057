#pragma once
// Soft shadows: a blurred copy of a rounded shape's alpha (a box blur run three times, close to
// a Gaussian), cached by size, radius and blur, tinted and painted under the shape. A view
// whose shadow reaches beyond its bounds gets a ShadowCompanion: a sibling widget behind it
// that follows its geometry and paints only the shadow. No QGraphicsEffect: views animate.
#include "Zeduv/Interface/DynamicColor.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace zeduv {

struct ShadowStyle {
    QColor color = QColor(0, 0, 0, 90);
    double radius = 0;    // corner radius of the shape
    double blur = 12;     // blur radius in logical pixels
    QPointF offset{0, 4};
};

namespace ShadowPainter {

// The blurred alpha of a rounded rectangle of `size`, padded by `blur` on every side.
QImage blurredShape(QSize size, double radius, double blur);
// Paints the shadow of a rounded rectangle at `shape` (its bounds, not the shadow's).
void paint(QPainter& painter, const QRectF& shape, const ShadowStyle& style);
// How far the shadow reaches beyond the shape on each side.
int margin(const ShadowStyle& style);
// The box blur of the alpha channel, `passes` times (tests and custom shapes).
void boxBlurAlpha(QImage& image, int radius, int passes = 3);

}  // namespace ShadowPainter

class ShadowCompanion : public QWidget {
public:
    // Placed behind `target` in the same parent (a window's shadow: the window itself pads).
    explicit ShadowCompanion(QWidget* target);
    void setStyle(const ShadowStyle& style);
    // A colour pair resolved in the target's appearance; overrides the style's colour.
    void setColor(const DynamicColor& color);
    // Paints from `host`, an ancestor of the target with room around it, instead of the
    // target's parent, whose edge would cut the shadow. Follows the target and every view
    // between the two; sits right under the host's child that holds the target.
    void setHost(QWidget* host);
    const ShadowStyle& style() const { return style_; }
    QWidget* target() const { return target_; }

protected:
    // The shape that casts the shadow, in the target's coordinates (the whole target unless a
    // part of it casts the shadow), and the opacity it is painted at.
    virtual QRectF shadowShape() const;
    virtual qreal shadowOpacity() const { return 1.0; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void follow();

    void watchAncestors();
    QWidget* holder() const;  // the host's child that holds the target

    QPointer<QWidget> target_;
    std::vector<QPointer<QWidget>> watched_;
    ShadowStyle style_;
    std::optional<DynamicColor> color_;
};

}  // namespace zeduv
