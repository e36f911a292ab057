/*
 * Draws one chip of the language cycle strip and turns mouse input into the remove, activate and
 * drag callbacks that the owning strip sets. parts() lays out the grip, number, name and cross
 * from the current fonts and texts, and both sizeHint and paintEvent read from it. After setNumber
 * or setFirst, a call to apply() is therefore needed to resize the chip and repaint it. The
 * number's colour lives in numberColor_ so that flashNumber can move it to a highlight and fade it
 * back. Both the flash timer and the fade hold the chip only through a QPointer.
 */
#include "Zeduv/Languages/LanguageCycleChip.h"
#include "Zeduv/Interface/ControlPaint.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLFont.h"
#include "kit/LanguageStripLayout.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace zeduv {

namespace {

const QString handleText = QStringLiteral("⠿");
const QString removeText = QStringLiteral("✕");

QFont numberFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}


}  // namespace

LanguageCycleChip::LanguageCycleChip(std::string code, QString name, int number, bool isFirst, bool showsHandle,
                                     QWidget* parent)
    : QWidget(parent), code_(std::move(code)), name_(std::move(name)), number_(number), isFirst_(isFirst),
      showsHandle_(showsHandle) {
    // Registers the factory through which assistive tools see this chip's AccessibleControl
    // overrides: a button named by accessibilityText, whose press removes the language.
    installLanguageAccessibility();
    setFocusPolicy(Qt::NoFocus);
    apply();
    // Gives the chip its natural width and the fixed chipHeight of 26.
    resize(sizeHint());
}

LanguageCycleChip::~LanguageCycleChip() {
    // Cancels a pending flash; the timer's callback also checks its QPointer before touching the
    // chip.
    if (flashTimer_) flashTimer_->cancel();
}

// The weight changes the name's measured width, so the first chip can be wider than the same name
// elsewhere in the strip.
QFont LanguageCycleChip::nameFont() const { return VLFont::system(12.5, isFirst_ ? QFont::Bold : QFont::DemiBold); }

LanguageCycleChip::Parts LanguageCycleChip::parts() const {
    // These are the same fonts paintEvent draws with, so the measured rectangles match the painted
    // text.
    const QFontMetricsF handleM(VLFont::system(12)), numberM(numberFont()), nameM(nameFont()), removeM(VLFont::system(12));
    Parts p;
    qreal x = 0;
    // Each part is centred vertically in the chip; a 15-high text, for example, gets its top at
    // (26 - 15) / 2 = 5.5.
    const auto centred = [](qreal left, qreal w, qreal h) { return QRectF(left, (chipHeight - h) / 2.0, w, h); };
    if (showsHandle_) {
        p.handle = centred(9, handleM.horizontalAdvance(handleText), handleM.height());
        // After the grip, which starts at 9, the number begins 6 further on; without a grip it
        // begins at 11.
        x = p.handle.right() + 6;
    } else {
        x = 11;
    }
    p.number = centred(x, numberM.horizontalAdvance(QString::number(number_)), numberM.height());
    p.name = centred(p.number.right() + 8, nameM.horizontalAdvance(name_), nameM.height());
    p.remove = centred(p.name.right() + 8, removeM.horizontalAdvance(removeText), removeM.height());
    return p;
}

QSize LanguageCycleChip::sizeHint() const { return {static_cast<int>(std::ceil(parts().remove.right() + 8)), chipHeight}; }

QRectF LanguageCycleChip::removeRect() const { return parts().remove; }

// The first chip is accent-filled in both appearances; the others take the pane's light
// surface and inks when it is light.
QColor LanguageCycleChip::fillColor() const {
    return hexColor(isFirst_ ? "#a76cff" : (Appearance::of(this).isDark() ? "#332e5e" : "#e6e0f8"));
}
QColor LanguageCycleChip::nameColor() const {
    return hexColor(isFirst_ ? "#1b0d33" : (Appearance::of(this).isDark() ? "#f2eeff" : "#241f4a"));
}
QColor LanguageCycleChip::removeColor() const {
    return isFirst_ ? ControlPaint::withAlpha(hexColor("#1b0d33"), 0.6)
                    : hexColor(Appearance::of(this).isDark() ? "#8f87bd" : "#6f688f");
}
QColor LanguageCycleChip::restingNumberColor() const {
    return isFirst_ ? ControlPaint::withAlpha(hexColor("#1b0d33"), 0.65)
                    : hexColor(Appearance::of(this).isDark() ? "#8f87bd" : "#6f688f");
}

void LanguageCycleChip::apply() {
    // While the "flash" fade runs, the colour is left to the animation so that apply() does not
    // make it jump.
    if (!animations_.isAnimating(QStringLiteral("flash"))) numberColor_ = restingNumberColor();
    setAccessibleName(accessibilityText());
    const QSize fit = sizeHint();
    // Only the width follows the contents. A chip whose size is still empty is left unsized, which
    // lets the strip's place() set its frame directly instead of sliding it.
    if (size() != fit && !size().isEmpty()) resize(fit.width(), size().height());
    update();
}

QString LanguageCycleChip::accessibilityText() const {
    // The cycle number goes into the localized text as a string argument.
    QString text = name_ + ", " +
                   Lq("onboarding.language.a11y.stop", {std::to_string(number_)});
    if (isFirst_) text += ", " + Lq("onboarding.language.a11y.first");
    return text;
}

void LanguageCycleChip::flashNumber() {
    if (MotionPreference::reduceMotion()) return;
    // Restarting cancels both the pending timer and a running fade, so two flashes never overlap.
    if (flashTimer_) flashTimer_->cancel();
    animations_.remove(QStringLiteral("flash"));
    numberColor_ = hexColor("#c9a6ff");
    update();
    QPointer<LanguageCycleChip> self(this);
    // The highlight holds for 600 ms, then fades to the resting colour over 250 ms under the
    // "flash" key that apply() checks.
    flashTimer_ = KitTimers::current().singleShot(std::chrono::milliseconds(600), this, [self] {
        if (!self) return;
        // The fade starts from whatever colour is showing, so it picks up exactly where the
        // highlight left off.
        const QColor from = self->numberColor_;
        self->animations_.animate(QStringLiteral("flash"), from, self->restingNumberColor(), 250,
                                  TimingCurve::standard(), [self](const QVariant& v) {
                                      if (!self) return;
                                      self->numberColor_ = v.value<QColor>();
                                      self->update();
                                  });
    });
}

QPixmap LanguageCycleChip::snapshot() {
    // An unsized chip gives a null pixmap, which the strip's fadeOutGhost takes as no ghost to
    // show.
    if (size().isEmpty()) return {};
    return grab();
}

void LanguageCycleChip::accessiblePress() {
    // The press action removes the language, as a click on the cross does. The callback is copied
    // first so it stays valid if the owner replaces onRemove during the call.
    if (auto callback = onRemove) callback();
}

void LanguageCycleChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 13, 13);
    p.fillPath(shape, fillColor());
    const Parts parts = this->parts();
    const auto draw = [&](const QRectF& r, const QFont& f, const QColor& c, const QString& t) {
        p.setFont(f);
        p.setPen(c);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, t);
    };
    // The grip uses the resting number colour, so it does not take part in a number flash.
    if (showsHandle_) draw(parts.handle, VLFont::system(12), restingNumberColor(), handleText);
    draw(parts.number, numberFont(), numberColor_, QString::number(number_));
    // The name gives way when the chip is narrower than its contents.
    QRectF name = parts.name;
    // The name must end before the cross and its two 8 margins: in a 120-wide chip with a 9-wide
    // cross it ends by 120 - 8 - 9 - 8 = 95.
    name.setRight(std::min(name.right(), width() - 8 - parts.remove.width() - 8));
    p.setFont(nameFont());
    p.setPen(nameColor());
    p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont()).elidedText(name_, Qt::ElideNone, name.width()));
    draw(parts.remove, VLFont::system(12), removeColor(), removeText);
}

void LanguageCycleChip::mousePressEvent(QMouseEvent* event) {
    // Accepted here, so the window under the strip never takes the press as a move.
    event->accept();
    // Other buttons are accepted but start nothing, so only a left press can lead to a click or a
    // drag.
    if (event->button() != Qt::LeftButton) return;
    pressGlobal_ = event->globalPosition();
    dragging_ = false;
}

void LanguageCycleChip::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // Moves without a prior left press are ignored.
    if (!pressGlobal_) return;
    const QPointF translation = event->globalPosition() - *pressGlobal_;
    if (!dragging_) {
        // The press stays a click until the Manhattan length reaches startDragDistance; with a
        // distance of 10, a move of (6, 3) is still a click.
        if (translation.manhattanLength() < QApplication::startDragDistance()) return;
        dragging_ = true;
        // onDragBegan fires once per drag, and every later move passes the total translation since
        // the press, not a step since the last move.
        if (auto began = onDragBegan) began();
    }
    if (auto changed = onDragChanged) changed(translation);
}

void LanguageCycleChip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!pressGlobal_ || event->button() != Qt::LeftButton) return;
    // Clearing the press here means moves after the release are ignored until a new press.
    pressGlobal_.reset();
    // A release that ends a drag neither removes nor activates the language.
    if (dragging_) {
        dragging_ = false;
        if (auto ended = onDragEnded) ended();
        return;
    }
    const QPointF at = event->position();
    const QRectF r = removeRect();
    // The owner may rebuild the strip, and so drop this chip, from either callback: copied
    // first, and the strip lets removed chips go with deleteLater.
    if (kit::LanguageStripLayout::hitsRemove({at.x(), at.y()}, {r.x(), r.y(), r.width(), r.height()})) {
        if (auto callback = onRemove) callback();
    } else if (auto callback = onActivate) {
        callback();
    }
}

}  // namespace zeduv
