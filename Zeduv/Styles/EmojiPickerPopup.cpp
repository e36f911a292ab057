/*
 * Shows a fixed 8-column grid of emoji above a pill field in a frameless popup that deletes itself
 * on close. Hover tracking highlights the cell under the pointer. A left release on a cell, or
 * Return in the field, goes through deliver(). deliver() closes the popup and passes non-empty
 * text to onPick.
 */
#include "Zeduv/Styles/EmojiPickerPopup.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace zeduv {

namespace {
constexpr int padding = 10;
constexpr int fieldHeight = 30;
constexpr int fieldGap = 8;
}  // namespace

const QStringList& EmojiPickerPopup::commonEmoji() {
    static const QStringList list = {
        "✨", "📝", "✉️", "📋", "💬", "🗒️", "📌", "🧾",
        "🎯", "🚀", "💡", "🔥", "⚡", "🧠", "🎨", "🛠️",
        "😀", "😊", "😎", "🤓", "🤖", "👍", "👋", "🙏",
        "❤️", "⭐", "✅", "❗", "❓", "💼", "📣", "🌍",
        "🐞", "🔧", "📚", "🎓", "🧪", "🎵", "☕", "🌱",
    };
    return list;
}

EmojiPickerPopup::EmojiPickerPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint),
      field_(new VLPillField(Lq("styles.emoji.picker.placeholder"), std::nullopt, this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    // The row count rounds up, so a partly filled last row still counts. The 40 emoji over 8
    // columns give 5 rows.
    const int rows = static_cast<int>((commonEmoji().size() + columns - 1) / columns);
    const int gridWidth = columns * cell;
    // Width is 8 × 32 + 2 × 10 = 276. Height is 10 + 5 × 32 + 8 + 30 + 10 = 218.
    setFixedSize(gridWidth + 2 * padding, padding + rows * cell + fieldGap + fieldHeight + padding);
    field_->setGeometry(padding, padding + rows * cell + fieldGap, gridWidth, fieldHeight);
    field_->setCornerRadiusOverride(10);
    // Return in the field hands over its raw text. The caller's sink rule picks the character.
    field_->onSubmit = [this] { deliver(field_->textField->text()); };
}

QRect EmojiPickerPopup::cellRect(int index) const {
    return QRect(padding + (index % columns) * cell, padding + (index / columns) * cell, cell, cell);
}

int EmojiPickerPopup::cellAt(const QPoint& point) const {
    // The search is linear over the cells. It answers -1 for the padding, the field and the gaps
    // below the grid.
    for (int i = 0; i < commonEmoji().size(); ++i)
        if (cellRect(i).contains(point)) return i;
    return -1;
}

void EmojiPickerPopup::pickCell(int index) {
    if (index < 0 || index >= commonEmoji().size()) return;
    deliver(commonEmoji()[index]);
}

void EmojiPickerPopup::deliver(const QString& text) {
    // onPick is copied into a local before close(), because close() also schedules this popup's
    // deletion. Empty text just closes.
    auto pick = onPick;
    close();
    if (pick && !text.isEmpty()) pick(text);
}

void EmojiPickerPopup::popUp(QWidget* anchor) {
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + 6));
    if (QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The left edge is clamped so the popup's right edge stays on screen. The inner max keeps
        // the clamp range valid on a screen narrower than the popup.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        // When the popup would run off the bottom, it flips to sit 6 above the anchor's top
        // instead of 6 below its bottom.
        if (at.y() + height() > area.bottom()) at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 6);
    }
    move(at);
    show();
    // The field takes the focus at once, so typing or the input method goes straight into it.
    field_->textField->setFocus();
}

void EmojiPickerPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), VLColor::surface2().resolve(this));
    p.setPen(QPen(VLColor::hairline().resolve(this), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(VLFont::system(18, QFont::Normal));
    for (int i = 0; i < commonEmoji().size(); ++i) {
        const QRect r = cellRect(i);
        if (i == hovered_) {
            p.setPen(Qt::NoPen);
            p.setBrush(VLColor::surfaceRaised().resolve(this));
            p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 7, 7);
        }
        p.setPen(VLColor::textPrimary().resolve(this));
        p.drawText(r, Qt::AlignCenter, commonEmoji()[i]);
    }
}

void EmojiPickerPopup::mouseMoveEvent(QMouseEvent* event) {
    const int cellIndex = cellAt(event->position().toPoint());
    // The popup repaints only when the hovered cell changes, not on every move.
    if (cellIndex != hovered_) {
        hovered_ = cellIndex;
        update();
    }
    QFrame::mouseMoveEvent(event);
}

void EmojiPickerPopup::leaveEvent(QEvent* event) {
    hovered_ = -1;
    update();
    QFrame::leaveEvent(event);
}

void EmojiPickerPopup::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int index = cellAt(event->position().toPoint());
        // A release off any cell falls through to the frame's default handling.
        if (index >= 0) {
            pickCell(index);
            return;
        }
    }
    QFrame::mouseReleaseEvent(event);
}

}  // namespace zeduv
