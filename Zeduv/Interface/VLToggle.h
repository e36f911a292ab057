#pragma once
// An on/off switch: a rounded track and a round knob that slides between the ends (0.16 s
// ease-out, a jump under Reduce Motion). A click or Space toggles: onChange, then toggled().
// Setting isOn from code moves the knob but calls nothing.
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QWidget>

#include <functional>

namespace zeduv {

class VLToggle : public QWidget {
    Q_OBJECT
public:
    explicit VLToggle(bool isOn, QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);

    std::function<void(bool)> onChange;

    // What the paint code draws.
    double knobX() const;        // as drawn now
    double modelKnobX() const;   // where the knob rests
    double drawOpacity() const { return isEnabled() ? 1.0 : 0.45; }
    const KeyedAnimations& animations() const { return animations_; }

    static constexpr const char* knobKey = "position";
    static constexpr double knobSize = 20;
    static constexpr double knobInset = 2.5;

    QSize sizeHint() const override { return {42, 25}; }

Q_SIGNALS:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintContents(QPainter& painter);
    void toggle();
    void updateKnobPosition(bool animated);

    bool on_;
    KeyedAnimations animations_;
};

}  // namespace zeduv
