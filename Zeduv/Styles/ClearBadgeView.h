#pragma once
// The round ✕ badge on the emoji tile that removes the emoji: 16 × 16, raised surface, a
// hairline border. A mouse-up on it calls onClick. An accessible button.
#include <QWidget>

#include <functional>

namespace zeduv {

class KitLabel;

class ClearBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit ClearBadgeView(QWidget* parent = nullptr);
    std::function<void()> onClick;
    KitLabel* glyph() const { return glyph_; }
    void press();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    KitLabel* glyph_;
};

}  // namespace zeduv
