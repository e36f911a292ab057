/*
 * A top-level window that takes focus by Tab or click and may activate when shown.
 */
#include "Zeduv/Interface/KeyPanel.h"

namespace zeduv {

KeyPanel::KeyPanel(QWidget* parent) : QWidget(parent, Qt::Window) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

}  // namespace zeduv
