/*
 * Keeps a separate row widget on top of a transparent layout placeholder. The row spans the slot's
 * geometry plus `room` to the right and below. Moves, resizes, showing, hiding and reparenting all
 * re-place the row. The row's layout requests make the slot re-report its size hint.
 */
#include "Zeduv/Styles/GlowRoomSlot.h"

#include <QEvent>

#include <algorithm>

namespace zeduv {

GlowRoomSlot::GlowRoomSlot(QWidget* row) : row_(row) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (row_) row_->installEventFilter(this);
}

// The row is a sibling, not a child, so the slot deletes it explicitly.
GlowRoomSlot::~GlowRoomSlot() { delete row_.data(); }

QSize GlowRoomSlot::sizeHint() const {
    const QSize hint = row_ ? row_->sizeHint() : QSize();
    // The hint leaves out the room, so the overhang can spread over the neighbours. A 300 × 40 row
    // takes a 286 × 26 place.
    return {std::max(0, hint.width() - room), std::max(0, hint.height() - room)};
}

void GlowRoomSlot::place() {
    if (!row_ || !parentWidget()) return;
    // The row is moved under the slot's parent the first time, and again after the slot is
    // reparented.
    if (row_->parentWidget() != parentWidget()) row_->setParent(parentWidget());
    row_->setGeometry(geometry().adjusted(0, 0, room, room));
    // The row follows the slot's visibility relative to their shared parent.
    row_->setVisible(isVisibleTo(parentWidget()));
    row_->raise();
}

bool GlowRoomSlot::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange: place(); break;
    default: break;
    }
    return QWidget::event(e);
}

// The row's buttons changed: the slot asks its column for the new height.
bool GlowRoomSlot::eventFilter(QObject* watched, QEvent* e) {
    if (watched == row_ && e->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::eventFilter(watched, e);
}

}  // namespace zeduv
