/*
 * Provides a top-level settings window with a fixed width and a minimum height. Ctrl+Q runs a
 * replaceable onQuit, and moves, resizes and closing are reported through onFrameChange.
 */
#include "Zeduv/Settings/SettingsWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace zeduv {

SettingsWindow::SettingsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setMinimumSize(fixedWidth, minimumHeight);
    setMaximumSize(fixedWidth, QWIDGETSIZE_MAX);
    resize(fixedWidth, minimumHeight);
    // This is the default quit action. Clearing onQuit makes Ctrl+Q be swallowed without any
    // effect.
    onQuit = [] { QCoreApplication::quit(); };
}

bool SettingsWindow::isQuitKeyEquivalent(const QKeyEvent& event) {
    // Other modifiers, such as the keypad flag, are masked out, so only these four decide.
    const Qt::KeyboardModifiers held =
        event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return held == Qt::ControlModifier && event.key() == Qt::Key_Q;
}

// Key presses that no widget of the window took come here.
bool SettingsWindow::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isQuitKeyEquivalent(*key)) {
            key->accept();
            // The function is copied first, so a handler that reassigns onQuit does not destroy
            // the function it is running in.
            if (auto quit = onQuit) quit();
            return true;
        }
    }
    return QWidget::event(event);
}

void SettingsWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Moves made before the window is shown are not reported.
    if (isVisible())
        if (auto f = onFrameChange) f();
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible())
        if (auto f = onFrameChange) f();
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // Closing reports the frame even though the window is no longer visible.
    if (auto f = onFrameChange) f();
    QWidget::closeEvent(event);
}

}  // namespace zeduv
