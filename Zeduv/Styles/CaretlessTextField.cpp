/*
 * Turns the line edit into a borderless, menu-less 1 × 1 field with no focus ring, so text typed
 * into it lands unseen.
 */
#include "Zeduv/Styles/CaretlessTextField.h"

namespace zeduv {

CaretlessTextField::CaretlessTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAutoFillBackground(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFixedSize(1, 1);
}

}  // namespace zeduv
