/*
 * Draws one selectable language row and keeps its look in step with the public state fields
 * (checked, first pick, hovering, stop numbers). Whoever owns the row sets those fields and calls
 * apply(), which pushes them into the check box, the name label, the trailing label and the badge,
 * then re-lays them out and repaints. Hover is tracked by enter and leave events. A left press
 * followed by a left release inside the row runs onClick, and so does an accessibility press. The
 * row's own paint draws only the rounded fill and the checked edge bar.
 */
#include "Zeduv/Onboarding/LanguageRowCard.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Languages/LanguageCheckBox.h"
#include "kit/LanguageOrdinal.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <map>
#include <string>

namespace zeduv {

namespace {

// The row colours: fixed sRGB, the onboarding window is always dark.
const QColor& color(const char* hex) {
    // Each hex string is converted once. try_emplace adds an entry only on first sight, and
    // std::map never moves its nodes, so the returned reference stays valid for later calls.
    static std::map<std::string, QColor> cache;
    auto [it, added] = cache.try_emplace(hex, QColor());
    if (added) it->second = hexColor(hex);
    return it->second;
}
const char* const fillOff = "#26214c";
const char* const fillHover = "#332e5e";
const char* const fillOn = "#2c2657";
const char* const accentHex = "#a76cff";
const char* const nameOff = "#d9d3f2";
// The hint and the source are small text: the kit's secondary text (#a99ee0) and card meta
// text (#8f87bd), which read on the hovered and the plain row.
const char* const hintColor = "#a99ee0";
const char* const uncheckColor = "#c9a6ff";
const char* const sourceColor = "#8f87bd";
const char* const badgeFill = "#ffd257";
const char* const badgeText = "#1b0d33";

// Passes the same colour as both variants, so these tones do not change with the appearance.
DynamicColor fixedTone(const QColor& c) { return vlDynamic(c, c); }

class CardBadge : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A rounded capsule with a radius of 8; badgeLabel_ is a child drawn on top of it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, color(badgeFill));
    }
};

}  // namespace

// The check box takes three fixed tones, and the badge text reuses the badge text colour.
LanguageRowCard::LanguageRowCard(std::string code, const QString& title, std::optional<QString> sourceText,
                                 QWidget* parent)
    : QWidget(parent), code_(std::move(code)), sourceText_(std::move(sourceText)),
      box_(new LanguageCheckBox({fixedTone(color(accentHex)), fixedTone(color(badgeText)), fixedTone(hexColor("#4a4380"))}, this)),
      nameLabel_(new KitLabel(title, this)), trailingLabel_(new KitLabel({}, this)), badge_(new CardBadge(this)),
      badgeLabel_(new KitLabel(Lq("onboarding.language.row.startsHere"), badge_)) {
    installLanguageAccessibility();
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    nameLabel_->setElideMode(Qt::ElideRight);
    // The labels let mouse events through, so hover and clicks over the text still reach the row.
    nameLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    trailingLabel_->setFont(VLFont::system(11));
    trailingLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trailingLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badgeLabel_->setFont(VLFont::system(9.5, QFont::DemiBold));
    badgeLabel_->setColor(fixedTone(color(badgeText)));
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badge stays hidden until apply() finds the row both checked and the first pick.
    badge_->hide();
    apply();
}

QColor LanguageRowCard::fillColor() const {
    // Hover takes precedence over the checked fill.
    if (isHovering) return color(fillHover);
    return color(isChecked ? fillOn : fillOff);
}

QColor LanguageRowCard::nameColor() const { return isChecked || isHovering ? QColor(Qt::white) : color(nameOff); }

void LanguageRowCard::apply() {
    box_->checked = isChecked;
    // The box is highlighted only for a hovered row that is not ticked.
    box_->highlighted = isHovering && !isChecked;
    box_->update();
    nameLabel_->setColor(fixedTone(nameColor()));
    nameLabel_->setFont(VLFont::system(12.5, isChecked ? QFont::DemiBold : QFont::Medium));
    // The badge needs both a tick and the first place, which refreshRowStates sets for
    // picked_.front().
    const bool badge = isChecked && isFirstPick;
    badge_->setVisible(badge);
    QString trailing;
    if (badge) {
        // The badge alone; the label keeps its colour.
    } else if (isChecked && isHovering) {
        trailing = Lq("onboarding.language.row.uncheck");
        trailingColor_ = color(uncheckColor);
    } else if (!isChecked && isHovering) {
        // nextPosition comes from the step as the pick count plus one. With two picks, a hovered
        // unticked row gets the ordinal for 3.
        trailing = Lq("onboarding.language.row.addsAs", {kit::LanguageOrdinal::string(nextPosition)});
        trailingColor_ = color(hintColor);
    } else if (isChecked) {
        // A ticked row that is neither hovered nor first shows no trailing text; only its colour
        // is set.
        trailingColor_ = color(sourceColor);
    } else {
        trailing = sourceText_.value_or(QString());
        trailingColor_ = color(sourceColor);
    }
    // The badge branch leaves trailingColor_ as it was. This covers the case where no colour was
    // ever set.
    if (!trailingColor_.isValid()) trailingColor_ = color(sourceColor);
    trailingLabel_->setColor(fixedTone(trailingColor_));
    trailingLabel_->setText(trailing);
    setAccessibleName(accessibilityText());
    // The trailing text may have changed width, so the name's room has to be recomputed.
    layoutParts();
    update();
}

QString LanguageRowCard::accessibilityText() const {
    const QString title = nameLabel_->text();
    // Unticked rows, or ticked rows without a stop number, are read by title alone. With stop 2
    // and stopCount 3, the stopOf string gets "2" and "3".
    if (!isChecked || !stop) return title;
    QString text = title + ", " +
                   Lq("onboarding.language.a11y.stopOf", {std::to_string(*stop), std::to_string(stopCount)});
    if (isFirstPick) text += ", " + Lq("onboarding.language.a11y.first");
    return text;
}

void LanguageRowCard::accessiblePress() {
    // The callback is copied before it runs, so it stays intact even if the call reassigns
    // onClick.
    if (auto callback = onClick) callback();
}

void LanguageRowCard::resizeEvent(QResizeEvent*) { layoutParts(); }

void LanguageRowCard::layoutParts() {
    const int w = width();
    const int h = height();
    // The box is treated as 16 px square and centred vertically. With rowHeight 40 its top is (40
    // − 16) / 2 = 12.
    box_->move(14, (h - 16) / 2);
    const QSize trailing = trailingLabel_->sizeHint();
    // The trailing label is right-aligned at a 14 px margin, at its natural size.
    trailingLabel_->setGeometry(w - 14 - trailing.width(), (h - trailing.height()) / 2, trailing.width(), trailing.height());
    const QSize badgeText = badgeLabel_->sizeHint();
    // The badge is 8 px wider than its text on each side, matching badgeLabel_'s x of 8.
    const int badgeWidth = badgeText.width() + 16;
    badge_->setGeometry(w - 14 - badgeWidth, (h - 16) / 2, badgeWidth, 16);
    badgeLabel_->setGeometry(8, (16 - badgeText.height()) / 2, badgeText.width(), badgeText.height());
    // The name may run up to the trailing text, or to the right margin when that text is empty.
    int right = trailingLabel_->text().isEmpty() ? w - 14 : trailingLabel_->x();
    // isVisibleTo is used because the row itself may not be shown yet.
    if (badge_->isVisibleTo(this)) right = std::min(right, badge_->x());
    // The name starts after a 14 px margin, the 16 px box and a 12 px gap, at 42.
    const int left = 14 + 16 + 12;
    const int nameHeight = nameLabel_->sizeHint().height();
    // The name width is its natural width, capped at 8 px before right and never negative. With w
    // = 300 and a 60 px trailing text, right is 226 and the cap is 226 − 8 − 42 = 176.
    nameLabel_->setGeometry(left, (h - nameHeight) / 2,
                            std::max(0, std::min(nameLabel_->sizeHint().width(), right - 8 - left)), nameHeight);
}

void LanguageRowCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 13, 13);
    // Clipping to the rounded shape trims the edge bar at the corners.
    p.setClipPath(shape);
    p.fillPath(shape, fillColor());
    if (isChecked) {
        QPainterPath edge;
        // The bar is 2 × 20 px at the left edge, centred vertically.
        edge.addRoundedRect(QRectF(0, (height() - 20) / 2.0, 2, 20), 1, 1);
        p.fillPath(edge, color(accentHex));
    }
}

void LanguageRowCard::setHover(bool hovering) {
    // Repeated enter or leave events do not trigger a redundant apply().
    if (isHovering == hovering) return;
    isHovering = hovering;
    apply();
}

void LanguageRowCard::enterEvent(QEnterEvent* event) {
    setHover(true);
    QWidget::enterEvent(event);
}

void LanguageRowCard::leaveEvent(QEvent* event) {
    setHover(false);
    QWidget::leaveEvent(event);
}

void LanguageRowCard::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Only a left press arms the click.
    pressed_ = event->button() == Qt::LeftButton;
}

void LanguageRowCard::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A click needs an armed press and a left release inside the row. Releasing outside cancels
    // it, and pressed_ is cleared either way.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (!click) return;
    if (auto callback = onClick) callback();
}

}  // namespace zeduv
