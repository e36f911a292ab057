#pragma once
// The small pill on a history card that names the variant of the text the card shows (the
// original transcript or the formatted text) and switches it when clicked. Two tiny
// triangles at its right end light up for the variant shown: up for the original, down for
// the formatted text. Hovering shows the kit's tooltip above the chip after 0.4 s.
#include "Zeduv/Interface/DynamicColor.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace zeduv {

class TriangleView;

class HistoryVariantChip : public QWidget {
public:
    explicit HistoryVariantChip(QWidget* parent = nullptr);

    void configure(bool showingOriginal);

    std::function<void()> onClick;
    // Runs onClick; false when none is set.
    bool accessibilityPerformPress();

    QString labelText() const { return labelText_; }
    QString tooltipTitle() const { return tooltipTitle_; }
    std::optional<QString> tooltipDetail() const { return tooltipDetail_; }
    bool isHovered() const { return hovered_; }
    const DynamicColor& backgroundColor() const;
    TriangleView* upArrow() const { return upArrow_; }
    TriangleView* downArrow() const { return downArrow_; }

    static constexpr double hoverDelay = 0.4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool event(QEvent* event) override;

private:
    void setHovered(bool hovered);
    QFont labelFont() const;

    QString labelText_;
    TriangleView* upArrow_;
    TriangleView* downArrow_;
    bool hovered_ = false;
    QString tooltipTitle_;
    std::optional<QString> tooltipDetail_;
};

// One 7 x 4 triangle of the chip, filled with its colour (clear at first).
class TriangleView : public QWidget {
public:
    TriangleView(bool pointingUp, QWidget* parent);
    bool pointingUp() const { return pointingUp_; }
    const std::optional<DynamicColor>& color() const { return color_; }
    void setColor(const DynamicColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool pointingUp_;
    std::optional<DynamicColor> color_;
};

}  // namespace zeduv
