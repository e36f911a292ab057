#pragma once
// The history strip's window: a frameless, always-on-top panel that takes the keyboard, with
// rounded corners (radius 28) on an opaque tint. Behind-window blur has no portable X11 form;
// the tint stands in for it.
#include "Zeduv/Interface/KeyPanel.h"

#include <functional>

namespace zeduv {

class HistoryStripPanel : public KeyPanel {
public:
    explicit HistoryStripPanel(QWidget* parent = nullptr);
    static constexpr double cornerRadius = 28;
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
};

}  // namespace zeduv
