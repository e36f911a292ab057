/*
 * Draws and lays out one row of the language list and turns pointer and accessibility presses into
 * the owner's callbacks. The owner writes position, nextStop, stopCount and isOnlyLanguage, then
 * calls apply(), which derives the check box state, fonts, badge, hover buttons and trailing text,
 * then relays out and repaints. Hover enter and leave feed back into apply() through setHover, so
 * a picked stop's ordinal gives way to the two buttons while the pointer is over it. The row never
 * changes its own position: a click on the row and the remove button both go to onToggle.
 */
#include "Zeduv/Languages/LanguageOrderRowView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Languages/BorderlessTextButton.h"
#include "Zeduv/Languages/LanguageCheckBox.h"
#include "Zeduv/Languages/LanguageRowMetrics.h"
#include "kit/LanguageOrdinal.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace zeduv {

namespace {

// The active language's badge: an accent capsule around its label.
class Badge : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        // Height 16 with radius 8 gives the capsule fully round ends.
        p.fillPath(shape, LanguageRowMetrics::accent().resolve(this));
    }
};

}  // namespace

LanguageOrderRowView::LanguageOrderRowView(std::string code, const QString& name, QWidget* parent)
    : QWidget(parent), code_(std::move(code)), box_(new LanguageCheckBox(this)), nameLabel_(new KitLabel(name, this)),
      trailingLabel_(new KitLabel({}, this)),
      activateButton_(new BorderlessTextButton(Lq("settings.language.dictateInThis"), VLFont::system(11),
                                               LanguageRowMetrics::action(), this)),
      removeButton_(new BorderlessTextButton(Lq("settings.language.remove"), VLFont::system(11),
                                             LanguageRowMetrics::quiet(), this)),
      badge_(new Badge(this)), badgeLabel_(new KitLabel(Lq("settings.language.activeNow"), badge_)) {
    installLanguageAccessibility();
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    nameLabel_->setFont(VLFont::system(12.5, QFont::Medium));
    nameLabel_->setColor(LanguageRowMetrics::nameIdle());
    nameLabel_->setElideMode(Qt::ElideRight);
    nameLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    trailingLabel_->setFont(VLFont::system(11));
    trailingLabel_->setColor(LanguageRowMetrics::hint());
    trailingLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trailingLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badgeLabel_->setFont(VLFont::system(9.5, QFont::DemiBold));
    badgeLabel_->setColor(LanguageRowMetrics::checkInk());
    badgeLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();
    activateButton_->hide();
    removeButton_->hide();
    // The button handlers hold a guarded pointer, so a click arriving after the row is gone does
    // nothing. Each handler copies the callback before calling it, so the owner may replace or
    // drop it during the call.
    QPointer<LanguageOrderRowView> self(this);
    activateButton_->onClick = [self] {
        if (!self) return;
        if (auto callback = self->onActivate) callback();
    };
    removeButton_->onClick = [self] {
        if (!self) return;
        if (auto callback = self->onToggle) callback();
    };
    apply();
}

// Active rows never show the buttons, and neither does the only language, so the sole language
// gets no remove button.
bool LanguageOrderRowView::showsButtons() const {
    return position.kind == Position::Kind::stop && isHovering && !isOnlyLanguage;
}

// Hover takes precedence over the checked fill.
QColor LanguageOrderRowView::fillColor() const {
    if (isHovering) return LanguageRowMetrics::fillHover().resolve(this);
    return (position.inCycle() ? LanguageRowMetrics::fillChecked() : LanguageRowMetrics::fillIdle()).resolve(this);
}

QColor LanguageOrderRowView::nameColor() const {
    return (position.inCycle() || isHovering ? LanguageRowMetrics::nameOn() : LanguageRowMetrics::nameIdle()).resolve(this);
}

void LanguageOrderRowView::apply() {
    const bool inCycle = position.inCycle();
    box_->checked = inCycle;
    // The box is highlighted only while the pointer is over a language that is not in the cycle.
    box_->highlighted = isHovering && position.kind == Position::Kind::outside;
    // Half opacity marks the only language.
    box_->opacity = isOnlyLanguage ? 0.5 : 1;
    nameLabel_->setColor(position.inCycle() || isHovering ? LanguageRowMetrics::nameOn() : LanguageRowMetrics::nameIdle());
    nameLabel_->setFont(VLFont::system(12.5, inCycle ? QFont::DemiBold : QFont::Medium));
    badge_->setVisible(position.kind == Position::Kind::active);
    const bool buttons = showsButtons();
    activateButton_->setVisible(buttons);
    removeButton_->setVisible(buttons);
    QString trailing;
    QFont trailingFont = VLFont::system(11);
    // Trailing slot: empty for the active row, whose badge fills it; the ordinal for a stop unless
    // the buttons take its place; for an outside row, while hovered, the ordinal it would get from
    // nextStop (e.g. nextStop 3 gives the third ordinal).
    switch (position.kind) {
    case Position::Kind::active: break;
    case Position::Kind::stop:
        if (!buttons) {
            trailing = qs(kit::LanguageOrdinal::string(position.n));
            trailingFont = VLFont::tabular(trailingFont);
        }
        break;
    case Position::Kind::outside:
        if (isHovering)
            trailing = Lq("settings.language.addsAs", {kit::LanguageOrdinal::string(nextStop)});
        break;
    }
    trailingLabel_->setFont(trailingFont);
    trailingLabel_->setText(trailing);
    // Hidden when empty, so layoutParts does not stop the name at it.
    trailingLabel_->setVisible(!trailing.isEmpty());
    setAccessibleName(accessibilityText());
    box_->update();
    layoutParts();
    update();
}

QString LanguageOrderRowView::accessibilityText() const {
    const QString name = nameLabel_->text();
    // Rows outside the cycle are read by name alone. Others add "stop n of stopCount", for example
    // 2 of 3, and the active row also gets the active marker.
    if (position.kind == Position::Kind::outside) return name;
    QString text = name + ", " +
                   Lq("onboarding.language.a11y.stopOf",
                                 {std::to_string(position.n), std::to_string(stopCount)});
    if (position.kind == Position::Kind::active) text += ", " + Lq("settings.language.a11y.active");
    return text;
}

void LanguageOrderRowView::shakeCheckbox() {
    // With reduced motion the refusal gives no shake.
    if (MotionPreference::reduceMotion()) return;
    const double x = box_->x();
    // Moves the box 1 px left, then 1 px right, over 120 ms, and ends where it started.
    auto* shake = new QVariantAnimation;
    shake->setDuration(120);
    shake->setKeyValueAt(0, x);
    shake->setKeyValueAt(0.33, x - 1);
    shake->setKeyValueAt(0.66, x + 1);
    shake->setKeyValueAt(1, x);
    QPointer<LanguageCheckBox> box(box_);
    QObject::connect(shake, &QVariantAnimation::valueChanged, box_, [box](const QVariant& v) {
        if (box) box->move(qRound(v.toDouble()), box->y());
    });
    // Runs under the "refusal" key, which layoutParts checks so that a relayout during the shake
    // keeps the current x.
    animations_.start(QStringLiteral("refusal"), shake);
}

void LanguageOrderRowView::accessiblePress() {
    // An accessibility press does the same as a row click.
    if (auto callback = onToggle) callback();
}

void LanguageOrderRowView::resizeEvent(QResizeEvent*) { layoutParts(); }

void LanguageOrderRowView::layoutParts() {
    const int w = width();
    const int h = QWidget::height();
    // The 16-pt box is vertically centred, so in the 40-pt row it sits at y = 12, and at x = 14
    // when it is not shaking.
    if (!animations_.isAnimating(QStringLiteral("refusal"))) box_->move(14, (h - 16) / 2);
    else box_->move(box_->x(), (h - 16) / 2);
    const QSize remove = removeButton_->sizeHint();
    const QSize activate = activateButton_->sizeHint();
    // Remove is right-aligned 14 pt from the edge, and activate sits 10 pt to its left. Both are
    // placed even while hidden.
    removeButton_->setGeometry(w - 14 - remove.width(), (h - remove.height()) / 2, remove.width(), remove.height());
    activateButton_->setGeometry(removeButton_->x() - 10 - activate.width(), (h - activate.height()) / 2,
                                 activate.width(), activate.height());
    const QSize badgeText = badgeLabel_->sizeHint();
    const int badgeWidth = badgeText.width() + 16;
    // The badge has 8 pt of padding on each side of its label and uses the same 14-pt right inset.
    badge_->setGeometry(w - 14 - badgeWidth, (h - 16) / 2, badgeWidth, 16);
    badgeLabel_->setGeometry(8, (16 - badgeText.height()) / 2, badgeText.width(), badgeText.height());
    const QSize trailing = trailingLabel_->sizeHint();
    trailingLabel_->setGeometry(w - 14 - trailing.width(), (h - trailing.height()) / 2, trailing.width(),
                                trailing.height());
    // The name stops 8 pt before whatever fills the trailing slot.
    int right = w - 14;
    // Later visible parts override earlier ones. In the states apply() produces, at most one of
    // the three is visible, so the order only picks which left edge the name stops at.
    if (trailingLabel_->isVisibleTo(this)) right = trailingLabel_->x();
    if (badge_->isVisibleTo(this)) right = badge_->x();
    if (activateButton_->isVisibleTo(this)) right = activateButton_->x();
    // The name starts after the 14-pt inset, the 16-pt box and a 12-pt gap, at x = 42.
    const int left = 14 + 16 + 12;
    const int nameHeight = nameLabel_->sizeHint().height();
    // The width is the name's natural width clamped to the space left and never below zero. The
    // label elides the text when it is cut.
    nameLabel_->setGeometry(left, (h - nameHeight) / 2, std::max(0, std::min(nameLabel_->sizeHint().width(), right - 8 - left)),
                            nameHeight);
}

void LanguageOrderRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Corner radius 13, and the clip keeps both the fill and the edge bar inside the rounded
    // shape.
    shape.addRoundedRect(QRectF(rect()), 13, 13);
    p.setClipPath(shape);
    p.fillPath(shape, fillColor());
    if (position.inCycle()) {
        QPainterPath edge;
        // A 2 × 20 accent bar on the left edge, vertically centred (y = 10 in a 40-pt row), marks
        // languages in the cycle.
        edge.addRoundedRect(QRectF(0, (QWidget::height() - 20) / 2.0, 2, 20), 1, 1);
        p.fillPath(edge, LanguageRowMetrics::accent().resolve(this));
    }
}

void LanguageOrderRowView::setHover(bool hovering) {
    // Skips the full apply() when the hover state is unchanged.
    if (isHovering == hovering) return;
    isHovering = hovering;
    apply();
}

void LanguageOrderRowView::enterEvent(QEnterEvent* event) {
    setHover(true);
    QWidget::enterEvent(event);
}

void LanguageOrderRowView::leaveEvent(QEvent* event) {
    setHover(false);
    QWidget::leaveEvent(event);
}

void LanguageOrderRowView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Only a left press arms the click. Accepting the press makes the release come back to this
    // row.
    pressed_ = event->button() == Qt::LeftButton;
}

void LanguageOrderRowView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A click needs a left press and a left release inside the row. Moving out before releasing
    // cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    // Copied first: the pane rebuilds its list, and so drops this row, from here.
    if (click) {
        if (auto callback = onToggle) callback();
    }
}

}  // namespace zeduv
