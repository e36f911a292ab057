#pragma once
// The radio of the cloud engine card: an empty ring (idle), an accent disc with a check mark
// (filled) or a quarter arc turning once a second over a faint track (spinning, key "spin").
// With onClick it shows the pointing hand and calls onClick when a press is released inside
// it; without, presses go to the card.
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QWidget>

#include <functional>

namespace zeduv {

class CloudRadioView : public QWidget {
public:
    enum class Mode { idle, filled, spinning };
    static constexpr const char* spinKey = "spin";
    static constexpr int spinDurationMs = 1000;

    explicit CloudRadioView(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    // Set by the card; changes the pointer over the radio.
    void setOnClick(std::function<void()> onClick);
    const std::function<void()>& onClick() const { return onClick_; }

    // The spin arc's turn in degrees, clockwise on screen.
    double spinAngle() const { return angle_; }
    const KeyedAnimations& animations() const { return animations_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startSpin();

    Mode mode_;
    std::function<void()> onClick_;
    bool pressed_ = false;
    double angle_ = 0;
    KeyedAnimations animations_;
};

}  // namespace zeduv
