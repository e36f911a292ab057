#pragma once
// The history strip's window: a frameless, always-on-top panel that takes the keyboard, with
// rounded corners (radius 28). It paints nothing itself: the controller puts the orb's
// blurred-and-tinted background under its views. Where no compositor runs, translucent
// pixels would show black, so the window is cut to its rounded shape instead.
#include "Zeduv/Interface/KeyPanel.h"

#include <functional>

namespace zeduv {

class HistoryStripPanel : public KeyPanel {
public:
    explicit HistoryStripPanel(QWidget* parent = nullptr);
    static constexpr double cornerRadius = 28;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void applyShape();
};

}  // namespace zeduv
