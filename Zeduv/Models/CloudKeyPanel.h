#pragma once
// The borderless window of a cloud-key alert: it takes the keyboard although it has no title
// bar, floats above ordinary windows, is moved by dragging its background, and answers
// Return and keypad Enter (onDefault) and Escape (onCancel). Its content is the card with a
// transparent margin that holds the card's shadow; without a compositor the window is cut to
// the card's rounded shape instead.
#include "Zeduv/Interface/KeyPanel.h"

#include <functional>

namespace zeduv {

class CloudKeyPanel : public KeyPanel {
public:
    static constexpr int margin = 56;
    explicit CloudKeyPanel(QWidget* parent = nullptr);

    std::function<void()> onDefault;
    std::function<void()> onCancel;

    // The card inside the content view; the panel paints its shadow.
    void setCard(QWidget* card);
    QWidget* card() const { return card_; }
    // Whether the margin is see-through (a compositor runs).
    bool isTranslucent() const { return translucent_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyShape();
    QWidget* card_ = nullptr;
    bool translucent_ = false;
};

}  // namespace zeduv
