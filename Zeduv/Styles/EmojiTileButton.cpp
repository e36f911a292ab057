/*
 * Wires an invisible 1 × 1 sink field, an emoji label, a hover-shown ✕ badge and a popup picker
 * into one tile. Every change to the sink's text, whether typed, committed by the input method or
 * written by the picker, runs the sink rule in sinkTextChanged. That rule clears the sink, then
 * either keeps one character or drops the text. User changes end in onChange; setEmoji only
 * redraws.
 */
#include "Zeduv/Styles/EmojiTileButton.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Styles/CaretlessTextField.h"
#include "Zeduv/Styles/ClearBadgeView.h"
#include "Zeduv/Styles/EmojiPickerPopup.h"
#include "Zeduv/Styles/EmojiSink.h"
#include "Zeduv/Styles/StylesAccessibility.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace zeduv {

namespace {
constexpr double radius = 14;
constexpr double placeholderSize = 19;
}  // namespace

EmojiTileButton::EmojiTileButton(QWidget* parent)
    : QWidget(parent), glyphLabel_(new KitLabel(QString(), this)), clearButton_(new ClearBadgeView(this)),
      sink_(new CaretlessTextField(this)),
      placeholderImage_(SymbolImage::image("face.smiling", placeholderSize, SymbolImage::Weight::regular)) {
    installStylesAccessibility();
    setFixedSize(side, side);
    setFocusPolicy(Qt::ClickFocus);
    // The 1 × 1 sink sits at (22, 22), the tile's centre, so input-method popups appear over the
    // tile.
    sink_->move((side - 1) / 2, (side - 1) / 2);
    glyphLabel_->setFont(VLFont::system(20, QFont::Normal));
    glyphLabel_->setAlignment(Qt::AlignCenter);
    glyphLabel_->setColor(VLColor::textPrimary());
    glyphLabel_->setGeometry(rect());
    glyphLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The 16-wide badge goes 3 in from the top-right corner, at x = 46 − 3 − 16 = 27.
    clearButton_->move(side - 3 - clearButton_->width(), 3);
    clearButton_->hide();
    clearButton_->setToolTip(Lq("styles.emoji.remove"));
    clearButton_->onClick = [this] { clearTapped(); };
    // A lambda replaces a direct slot so the sink rule also runs for text set from code. The rule
    // is then the only path by which text becomes the emoji.
    connect(sink_, &QLineEdit::textChanged, this, [this] { sinkTextChanged(); });
    setAccessibleName(Lq("styles.emoji.choose"));
    setToolTip(Lq("styles.emoji.choose"));
    updateGlyph();
}

EmojiTileButton::~EmojiTileButton() {
    // Closing an open picker, which deletes itself on close, keeps it from staying on screen after
    // the tile goes.
    if (picker_) picker_->close();
}

void EmojiTileButton::setEmoji(std::optional<std::string> emoji) {
    emoji_ = std::move(emoji);
    // Clearing the sink drops any text waiting there. The empty-text change this fires returns at
    // once.
    sink_->clear();
    updateGlyph();
}

void EmojiTileButton::setEditable(bool editable) {
    editable_ = editable;
    clearButton_->setVisible(editable_ && emoji_.has_value());
    setToolTip(editable_ ? Lq("styles.emoji.choose") : QString());
    clearButton_->setToolTip(Lq("styles.emoji.remove"));
    // A tile turning read-only also closes its picker.
    if (!editable_ && picker_) picker_->close();
    update();
}

void EmojiTileButton::updateGlyph() {
    glyphLabel_->setText(QString::fromStdString(emoji_.value_or(std::string())));
    glyphLabel_->setVisible(emoji_.has_value());
    updateBadge();
    update();
}

void EmojiTileButton::updateBadge() { clearButton_->setVisible(editable_ && emoji_.has_value() && hovering_); }

QColor EmojiTileButton::backgroundColor() const {
    return (hovering_ && editable_ ? VLColor::surfaceRaised() : VLColor::surface3()).resolve(this);
}

void EmojiTileButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    // The smiley placeholder is drawn only when there is no emoji and the symbol image loaded.
    // Centring uses (46 − 19) / 2 = 13.5.
    if (!emoji_ && placeholderImage_ && !placeholderImage_->isNull()) {
        const QRectF target((side - placeholderSize) / 2, (side - placeholderSize) / 2, placeholderSize, placeholderSize);
        GlyphMask::paint(p, target, *placeholderImage_, VLColor::textTertiary().resolve(this));
    }
}

void EmojiTileButton::setHovering(bool hovering) {
    hovering_ = hovering;
    updateBadge();
    update();
}

void EmojiTileButton::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void EmojiTileButton::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void EmojiTileButton::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void EmojiTileButton::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on the tile and a left release inside it. A drag out and back in
    // still counts.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) press();
}

void EmojiTileButton::press() {
    if (!editable_) return;
    // The sink takes the focus first, so keys typed before the picker appears already feed the
    // sink rule.
    sink_->setFocus(Qt::MouseFocusReason);
    QPointer<EmojiTileButton> self(this);
    // The picker opens on the next event-loop turn. The QPointer covers a tile destroyed in
    // between, and editable is checked again in case it changed.
    QTimer::singleShot(0, this, [self] {
        if (self && self->editable_) self->openPicker();
    });
}

void EmojiTileButton::openPicker() {
    // Any earlier picker is closed, so only one is open per tile.
    if (picker_) picker_->close();
    picker_ = new EmojiPickerPopup(this);
    QPointer<EmojiTileButton> self(this);
    // Picked text is written into the sink rather than set as the emoji, so it passes the same
    // rule as typing. The focus then returns to the sink.
    picker_->onPick = [self](const QString& text) {
        if (!self) return;
        self->sink_->setText(text);
        self->sink_->setFocus(Qt::OtherFocusReason);
    };
    picker_->popUp(this);
}

// Keys that reach the tile itself (the sink normally has the focus) go to the sink.
void EmojiTileButton::keyPressEvent(QKeyEvent* event) {
    // Only text whose first character is printable is forwarded. Arrows, Tab and Escape keep their
    // default handling.
    if (editable_ && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        sink_->insert(event->text());
        return;
    }
    QWidget::keyPressEvent(event);
}

void EmojiTileButton::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is forwarded, and preedit is ignored. The event is accepted even on a
    // read-only tile.
    if (editable_ && !event->commitString().isEmpty()) sink_->insert(event->commitString());
    event->accept();
}

void EmojiTileButton::sinkTextChanged() {
    const std::string text = sink_->text().toStdString();
    if (text.empty()) return;
    sink_->clear();  // re-enters with an empty text, which stops at once
    // On a read-only tile the text is cleared and discarded.
    if (!editable_) return;
    auto kept = EmojiSink::accept(text);
    if (!kept) return;
    // For example, "👍 ok" keeps "👍" and calls onChange. "hi" is dropped, and the tile keeps its
    // old emoji.
    emoji_ = *kept;
    updateGlyph();
    if (auto change = onChange) change(emoji_);
}

// The badge's removal clears the emoji and any sink text, then reports nullopt through onChange.
void EmojiTileButton::clearTapped() {
    if (!editable_) return;
    emoji_.reset();
    sink_->clear();
    updateGlyph();
    if (auto change = onChange) change(emoji_);
}

}  // namespace zeduv
