#pragma once
// The settings window: a decorated top-level window, 780 wide at all times and at least
// 560 high, whose one key equivalent of its own is Ctrl+Q (the design's Command+Q): it quits
// the application. Any other key goes on to the standard handling.
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace zeduv {

class SettingsWindow : public QWidget {
public:
    static constexpr int fixedWidth = 780;
    static constexpr int minimumHeight = 560;

    explicit SettingsWindow(QWidget* parent = nullptr);

    // What Ctrl+Q does; by default the application quits.
    std::function<void()> onQuit;

    // Ctrl alone held (no Shift, Alt or Super) and the key is Q.
    static bool isQuitKeyEquivalent(const QKeyEvent& event);

    // Called when the window was moved or resized by the user or the window manager, and when
    // it is closed.
    std::function<void()> onFrameChange;

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace zeduv
