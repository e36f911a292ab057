#pragma once
// One row of the styles window's sidebar: the style's emoji (or "▦") and its name; the
// accent look when selected, a raised look under the pointer. A click (press and release on
// the row) calls onClick. An accessible button named by the style's name.
#include "kit/AIStyle.h"

#include <QWidget>

#include <functional>

namespace zeduv {

class KitLabel;

class StyleSidebarRow : public QWidget {
    Q_OBJECT
public:
    explicit StyleSidebarRow(const kit::AIStyle& style, QWidget* parent = nullptr);

    std::function<void()> onClick;
    const kit::AIStyle& style() const { return style_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovering() const { return hovering_; }

    // What the row shows now.
    QColor backgroundColor() const;
    KitLabel* glyph() const { return glyph_; }
    KitLabel* label() const { return label_; }
    // The accessibility press.
    void press();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyHighlight();

    kit::AIStyle style_;
    KitLabel* glyph_;
    KitLabel* label_;
    bool selected_ = false;
    bool hovering_ = false;
    bool pressed_ = false;
};

}  // namespace zeduv
