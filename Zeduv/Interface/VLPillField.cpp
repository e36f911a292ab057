/*
 * Draws a capsule pill and lays a frameless, transparent QLineEdit inside it, with an optional
 * leading symbol to its left; the pill paints the fill and border, and the inner field paints its
 * own placeholder. An event filter on the inner field records the text before each event that can
 * edit, and whether that event pastes. The textEdited handler compares against that text to tell a
 * paste from typing and to decide when to commit. Focus events from the same filter drive the
 * focused look and onFocusChange, while window switches and popups are kept from counting as
 * leaving the field.
 */
#include "Zeduv/Interface/VLPillField.h"

#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLColor.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace zeduv {

namespace {

constexpr double sideInset = 15;
constexpr double iconGap = 8;
constexpr int iconPointSize = 12;
constexpr int defaultHeight = 32;

// The inner field: draws the placeholder itself, in the pill's regular-weight font, so a
// medium or bold text font leaves the hint regular.
class PillLineEdit : public QLineEdit {
public:
    explicit PillLineEdit(VLPillField* pill) : QLineEdit(pill), pill_(pill) {}

protected:
    // The placeholder is drawn by hand because no placeholder text is set on the QLineEdit, so it
    // draws none of its own.
    void paintEvent(QPaintEvent* event) override {
        // The text colour follows the appearance the field is painted in.
        QColor ink = VLColor::textPrimary().resolve(this);
        // The ink's alpha is multiplied by the pill's content opacity, so a dimmed pill also dims
        // its typed text.
        ink.setAlphaF(static_cast<float>(ink.alphaF() * pill_->contentOpacity()));
        // The palette is set only when the colour differs: setting it on every paint would ask for
        // yet another repaint each time.
        if (palette().color(QPalette::Text) != ink) {
            QPalette p = palette();
            p.setColor(QPalette::Text, ink);
            setPalette(p);
        }
        QLineEdit::paintEvent(event);
        // No hint while there is text, and none when the placeholder is empty.
        if (!text().isEmpty() || pill_->placeholder().isEmpty()) return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        QRectF area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        area = area.marginsRemoved(textMargins());
        area.adjust(2, 0, -2, 0);  // the line edit's own side margin
        QPainter painter(this);
        painter.setFont(pill_->placeholderFont());
        painter.setOpacity(pill_->contentOpacity());
        // The secondary text colour: the tertiary one reads at 3.6:1 (dark) and 3.0:1 (light)
        // on the pill, too faint for text this small.
        painter.setPen(VLColor::textSecondary().resolve(this));
        // The hint is cut with an ellipsis to the contents width, so a long placeholder never runs
        // under the pill's edge.
        const QString hint = QFontMetricsF(pill_->placeholderFont()).elidedText(pill_->placeholder(), Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, hint);
    }

private:
    VLPillField* pill_;
};

// The leading symbol, fetched once and tinted when painted; an unknown name leaves an empty
// icon in its place.
class PillIcon : public QWidget {
public:
    PillIcon(const QString& symbol, QWidget* parent)
        : QWidget(parent), mask_(SymbolImage::image(symbol.toStdString(), iconPointSize, SymbolImage::Weight::medium)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A fixed 12 × 12 box, the same as the symbol's point size; layoutContents relies on this
        // width to place the text.
        setFixedSize(iconPointSize, iconPointSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A null mask, from an unknown symbol name, paints nothing but keeps its 12-point slot.
        if (mask_->isNull()) return;
        QPainter painter(this);
        GlyphMask::paint(painter, rect(), *mask_, VLColor::textSecondary().resolve(this));
    }

private:
    std::shared_ptr<const QImage> mask_;
};

}  // namespace

VLPillField::VLPillField(const QString& placeholder, std::optional<QString> symbol, QWidget* parent)
    : QWidget(parent), textField(new PillLineEdit(this)), placeholder_(placeholder) {
    if (symbol) icon_ = new PillIcon(*symbol, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focusing the pill moves focus to the inner field.
    setFocusProxy(textField);
    textField->setFrame(false);
    textField->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = textField->palette();
    // A transparent base lets the pill's own fill show through the line edit.
    palette.setColor(QPalette::Base, Qt::transparent);
    textField->setPalette(palette);
    textField->setAutoFillBackground(false);
    // The filter feeds textBeforeEvent_ and pasting_ before textEdited fires.
    textField->installEventFilter(this);
    applyFont();
    connect(textField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A paste, a drop or a middle click brings the whole text at once; typing brings one
        // character per edit.
        const bool whole = pasting_ || text.size() > textBeforeEvent_.size() + 1;
        // Updated on every edit, so the next character in the same event is measured from here.
        textBeforeEvent_ = text;
        editedSinceCommit_ = true;
        if (auto callback = onChange) callback(text);
        if (whole) commit();
    });
    connect(textField, &QLineEdit::returnPressed, this, [this] {
        // onSubmit runs first, then commit sends the final text through onCommit.
        if (auto callback = onSubmit) callback();
        commit();
    });
}

void VLPillField::setPlaceholder(const QString& text) {
    placeholder_ = text;
    textField->update();
}

void VLPillField::setFontSize(double size) {
    fontSize_ = size;
    applyFont();
}

void VLPillField::setFontWeight(QFont::Weight weight) {
    fontWeight_ = weight;
    applyFont();
}

// Built from fontSize_ only and always at normal weight, so setFontWeight leaves the hint's weight
// alone.
QFont VLPillField::placeholderFont() const { return VLFont::system(fontSize_, QFont::Normal); }

void VLPillField::applyFont() {
    textField->setFont(VLFont::system(fontSize_, fontWeight_));
    // The field's height comes from its sizeHint, which depends on the font, so a new font needs a
    // new layout.
    layoutContents();
    textField->update();
}

void VLPillField::setFocusedBackground(std::optional<DynamicColor> color) {
    focusedBackground_ = std::move(color);
    update();
}

void VLPillField::setCornerRadiusOverride(std::optional<double> radius) {
    cornerRadiusOverride_ = radius;
    update();
}

void VLPillField::setShowsRestingBorder(bool shows) {
    showsRestingBorder_ = shows;
    update();
}

void VLPillField::setWarningTint(std::optional<DynamicColor> color) {
    warningTint_ = std::move(color);
    update();
}

void VLPillField::setContentOpacity(double opacity) {
    // Both widgets repaint: the pill draws its fill at this opacity, and the line edit multiplies
    // its ink by it.
    contentOpacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
    textField->update();
}

void VLPillField::setFocused(bool focused, bool always) {
    // With always set, the callback fires even when the state is unchanged.
    if (!always && focused == focused_) return;
    focused_ = focused;
    update();
    if (auto callback = onFocusChange) callback(focused);
}

void VLPillField::refreshFocus(QWidget* window) {
    // A null window, or one whose focus widget is some other widget, counts as not focused.
    const bool focused = window && window->window()->focusWidget() == textField;
    setFocused(focused, false);
}

// Without an override the corner radius is half the height: a 32-point pill gets 16, a full
// capsule.
double VLPillField::cornerRadius() const { return cornerRadiusOverride_ ? *cornerRadiusOverride_ : height() / 2.0; }

QColor VLPillField::fillColor() const {
    // The focused background applies only while focused and only when one was set; otherwise the
    // surface colour is used.
    if (focused_ && focusedBackground_) return focusedBackground_->resolve(this);
    return VLColor::surface3().resolve(this);
}

VLPillField::Border VLPillField::border() const {
    // Precedence: a warning border (1.5) wins over the focus ring (1.5, accent at 0.6), which wins
    // over the resting hairline (1); with none of them the width is 0 and nothing is stroked.
    if (warningTint_) return {1.5, warningTint_->resolve(this)};
    if (focused_) return {1.5, ControlPaint::withAlpha(VLColor::accent().resolve(this), 0.6)};
    if (showsRestingBorder_) return {1, VLColor::hairline().resolve(this)};
    return {0, QColor()};
}

QSize VLPillField::sizeHint() const { return {200, defaultHeight}; }

void VLPillField::layoutContents() {
    double x = sideInset;
    if (icon_) {
        icon_->move(static_cast<int>(sideInset), (height() - icon_->height()) / 2);
        // With the icon, the text starts at 15 + 12 + 8 = 35.
        x = sideInset + icon_->width() + iconGap;
    }
    const int fieldHeight = textField->sizeHint().height();
    // The field is centred vertically and ends one side inset from the right edge: a 200-wide pill
    // with an icon gives 200 − 15 − 35 = 150. The width is clamped at 0 for very narrow pills.
    textField->setGeometry(static_cast<int>(x), (height() - fieldHeight) / 2,
                           std::max(0, static_cast<int>(width() - sideInset - x)), fieldHeight);
}

void VLPillField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

void VLPillField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(contentOpacity_);
    const QRectF bounds = rect();
    painter.fillPath(ControlPaint::roundedRect(bounds, cornerRadius()), fillColor());
    const Border b = border();
    if (b.width > 0) {
        // The stroke is centred on its path, so the rect is inset by half the width and the radius
        // shrunk by the same amount to keep the corners concentric: 1.5 on a 32-high pill gives an
        // inset of 0.75 and a radius of 15.25.
        const double half = b.width / 2;
        painter.setPen(QPen(b.color, b.width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ControlPaint::roundedRect(bounds.adjusted(half, half, -half, -half), cornerRadius() - half));
    }
}

// Only presses that miss the inner field reach here: the margins, and the icon, which lets mouse
// events through.
void VLPillField::mousePressEvent(QMouseEvent* event) {
    // A click on the margin starts editing at once, also in a window that was not active.
    if (!window()->isActiveWindow()) window()->activateWindow();
    textField->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void VLPillField::setSecret(bool secret) {
    textField->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
}

void VLPillField::commit() {
    // The flag is cleared before the callback, so a later focus-out does not commit the same text
    // again.
    editedSinceCommit_ = false;
    if (auto callback = onCommit) callback(textField->text());
}

bool VLPillField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textField) {
        switch (event->type()) {
            case QEvent::KeyPress:
                // Each event that can change the text takes a snapshot of the text first; the
                // textEdited handler compares against it.
                pasting_ = static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste);
                textBeforeEvent_ = textField->text();
                break;
            case QEvent::MouseButtonRelease:
                // A middle-button release can paste the selection, so it counts as a paste.
                pasting_ = static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
                textBeforeEvent_ = textField->text();
                break;
            case QEvent::Drop:
                pasting_ = true;
                textBeforeEvent_ = textField->text();
                break;
            case QEvent::InputMethod:
                pasting_ = false;
                textBeforeEvent_ = textField->text();
                break;
            case QEvent::FocusOut: {
                // Leaving for another window or a menu is not leaving the field.
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                // Focus loss from switching windows or opening a popup does not commit; any other
                // focus loss after an edit does.
                if (editedSinceCommit_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                    commit();
                break;
            }
            default: break;
        }
    }
    // A window going to the back, or a context menu, leaves the field being edited; coming
    // back reports only when the look changes.
    if (watched == textField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const bool windowOrPopup = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        // A FocusIn from a window or popup coming back reports only if the look changes; any other
        // FocusIn always reports. A FocusOut for those reasons is ignored, so the field keeps
        // looking focused.
        if (event->type() == QEvent::FocusIn) setFocused(true, !windowOrPopup);
        else if (!windowOrPopup) setFocused(false, true);
    }
    // The event is never consumed; the line edit still handles it.
    return QWidget::eventFilter(watched, event);
}

}  // namespace zeduv
