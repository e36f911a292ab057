/*
 * Before passing a press on the surface to the fill view, takes focus from any text-entry widget
 * in the same window, which ends editing there.
 */
#include "Zeduv/Interface/ChromaSurfaceView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace zeduv {

void ChromaSurfaceView::mousePressEvent(QMouseEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    // Focus held in another window is left alone.
    const bool editingText = focus && focus->window() == window() &&
                             (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                              qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus));
    if (editingText) focus->clearFocus();
    ChromaFillView::mousePressEvent(event);
}

}  // namespace zeduv
