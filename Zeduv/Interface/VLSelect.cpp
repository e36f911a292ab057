/*
 * Draws a rounded select showing the chosen title and an up-down chevron, and opens a QMenu of the
 * items on a left press. The menu is rebuilt on each opening, with one action per item. Each
 * action reaches menuItemPicked, which sets the index and then emits activated. setSelectedIndex
 * calls onChange whether the change comes from code or from the menu, while activated comes only
 * from the menu. Colours come from the optional overrides, or otherwise from the kit palette,
 * varied by size, hover and enabled state. Size fixes the height and decides whether the width
 * stretches.
 */
#include "Zeduv/Interface/VLSelect.h"

#include "Zeduv/Interface/ControlAccessibility.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ControlPaint.h"
#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/VLColor.h"

#include <QAction>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zeduv {

namespace {
// The up-and-down chevron, in the width the control reserves for it.
std::shared_ptr<const QImage> chevronMask() {
    // This is called once per control, in the constructor's initializer list. paintEvent skips the
    // chevron when the image is null.
    return SymbolImage::image("chevron.up.chevron.down", kit::selectChevronWidth, SymbolImage::Weight::semibold);
}
}  // namespace

VLSelect::VLSelect(const QStringList& items, Size size, QWidget* parent)
    : QWidget(parent), size_(size), items_(items), chevron_(chevronMask()) {
    installControlAccessibility();
    // A field takes spare width while the other sizes keep their hint; the height is fixed from
    // the size's metrics in every case.
    setSizePolicy(size_ == Size::field ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(kit::selectMetrics(size_).height));
}

void VLSelect::setItems(const QStringList& items) {
    items_ = items;
    // The hint depends on the shown title. The index is not adjusted, so if it falls outside the
    // new list, no title shows.
    updateGeometry();
    update();
}

// Entries are stored by position, so they survive setItems. A repeated call replaces the reason.
// The change takes effect the next time the menu is built.
void VLSelect::setItemDisabled(int index, const QString& reason) { disabledItems_[index] = reason; }

std::optional<QString> VLSelect::selectedTitle() const {
    // An index of -1, or one past the end, shows as no title rather than failing.
    if (selectedIndex_ < 0 || selectedIndex_ >= items_.size()) return std::nullopt;
    return items_[selectedIndex_];
}

QString VLSelect::shownTitle() const { return selectedTitle().value_or(QString()); }

void VLSelect::setSelectedIndex(int index) {
    // Setting the same index does nothing, so onChange fires only on a real change.
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    // The title width feeds sizeHint, so layouts are asked to query it again.
    updateGeometry();
    update();
    // The copy keeps the callable alive if the callback replaces onChange or destroys this select.
    if (auto callback = onChange) callback(index);
}

void VLSelect::setFillOverride(std::optional<DynamicColor> color) {
    fillOverride_ = std::move(color);
    update();
}

void VLSelect::setBorderOverride(std::optional<BorderOverride> border) {
    borderOverride_ = std::move(border);
    update();
}

void VLSelect::setChevronTintOverride(std::optional<DynamicColor> color) {
    chevronTintOverride_ = std::move(color);
    update();
}

QFont VLSelect::titleFont() const { return VLFont::system(kit::selectMetrics(size_).titleFontSize, QFont::DemiBold); }

QColor VLSelect::fillColor() const {
    if (fillOverride_) return fillOverride_->resolve(this);
    const QColor base = (size_ == Size::field ? VLColor::surface3() : VLColor::surfaceRaised()).resolve(this);
    // Disabled takes precedence over hover and gives the base at alpha 0.6. Hover blends the
    // accent into the base at 0.1.
    if (!isEnabled()) return ControlPaint::withAlpha(base, 0.6);
    if (hovering_) return ControlPaint::blended(base, 0.1, VLColor::accent().resolve(this));
    return base;
}

QColor VLSelect::titleColor() const {
    return (isEnabled() ? VLColor::textPrimary() : VLColor::textTertiary()).resolve(this);
}

QColor VLSelect::chevronTint() const {
    if (chevronTintOverride_) return chevronTintOverride_->resolve(this);
    const QColor tertiary = VLColor::textTertiary().resolve(this);
    return isEnabled() ? tertiary : ControlPaint::withAlpha(tertiary, 0.5);
}

QSize VLSelect::sizeHint() const {
    const auto m = kit::selectMetrics(size_);
    const double titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(shownTitle());
    const auto width = kit::selectIntrinsicWidth(size_, titleWidth);
    // A field stretches; its hint is only a starting width.
    const double w = width ? *width : std::ceil(titleWidth) + 2 + 2 * m.sideInset + kit::selectChevronGap + kit::selectChevronWidth;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(m.height)};
}

QSize VLSelect::minimumSizeHint() const {
    // An inline select never shrinks below its full hint. The other sizes can shrink to the
    // insets, gap and chevron alone, leaving no room for the title.
    if (size_ == Size::inlined) return sizeHint();
    const auto m = kit::selectMetrics(size_);
    return {static_cast<int>(2 * m.sideInset + kit::selectChevronGap + kit::selectChevronWidth), static_cast<int>(m.height)};
}

void VLSelect::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto m = kit::selectMetrics(size_);
    const QRectF bounds = rect();
    painter.fillPath(ControlPaint::roundedRect(bounds, m.cornerRadius), fillColor());
    // A zero or negative width draws no border.
    if (borderOverride_ && borderOverride_->width > 0) {
        // The stroke is inset by half its width so it lies wholly on the fill. The radius shrinks
        // by the same amount so it stays concentric.
        const double half = borderOverride_->width / 2;
        painter.setPen(QPen(borderOverride_->color.resolve(this), borderOverride_->width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ControlPaint::roundedRect(bounds.adjusted(half, half, -half, -half), m.cornerRadius - half));
    }
    // The chevron at the trailing inset, the title from the leading inset up to the gap.
    const double side = kit::selectChevronWidth;
    const QRectF chevronRect(bounds.width() - m.sideInset - side, (bounds.height() - side) / 2, side, side);
    if (!chevron_->isNull()) GlyphMask::paint(painter, chevronRect, *chevron_, chevronTint());
    // The width is clamped at 0, so a very narrow control gives an empty title area rather than a
    // negative width.
    const QRectF titleRect(m.sideInset, 0, std::max(0.0, chevronRect.left() - kit::selectChevronGap - m.sideInset),
                           bounds.height());
    painter.setFont(titleFont());
    painter.setPen(titleColor());
    // The title is elided on the right to fit, so long titles never run under the chevron.
    const QString title = QFontMetricsF(titleFont()).elidedText(shownTitle(), Qt::ElideRight, titleRect.width());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

void VLSelect::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // A disabled select ignores hover; changeEvent clears any hover left over when the select
    // becomes disabled.
    if (!isEnabled()) return;
    hovering_ = true;
    update();
}

void VLSelect::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    update();
}

void VLSelect::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Re-enabling while the pointer is already over the select does not restore hover until
        // the next enter.
        if (!isEnabled()) hovering_ = false;
        update();
    }
}

QMenu* VLSelect::buildMenu() {
    // The menu is created without a parent; openTheMenu arranges its deletion when it hides.
    auto* menu = new QMenu();
    for (int i = 0; i < items_.size(); ++i) {
        QAction* action = menu->addAction(PlainText::menuTitle(items_[i]));
        action->setData(i);
        // Only the selected item is made checkable, so it alone carries a check.
        action->setCheckable(i == selectedIndex_);
        action->setChecked(i == selectedIndex_);
        if (auto it = disabledItems_.find(i); it != disabledItems_.end()) {
            action->setEnabled(false);
            PlainText::setToolTip(action, it->second);
            // Tooltips are switched on only when some item is disabled, to show its reason.
            menu->setToolTipsVisible(true);
        }
        QPointer<VLSelect> self(this);
        // The connection's context is this, and the QPointer is checked as well, so a pick after
        // the select is gone does nothing.
        connect(action, &QAction::triggered, this, [self, i] {
            if (self) self->menuItemPicked(i);
        });
    }
    // The menu is at least as wide as the control so it lines up beneath it.
    menu->setMinimumWidth(width());
    menu->setFont(VLFont::system(13));
    menu->setStyleSheet(menuStyleSheet());
    return menu;
}

// The menu in the kit's colours of the select's appearance, as the app's own popovers are:
// a raised surface with a hairline, the accent under the pointer, disabled items in the
// tertiary text colour.
QString VLSelect::menuStyleSheet() const {
    // Each colour is resolved against this widget and written as #AARRGGBB, so alpha carries into
    // the style sheet.
    const auto hex = [this](const DynamicColor& c) { return c.resolve(this).name(QColor::HexArgb); };
    // %2 appears twice, once for the border and once for the separator.
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px; }"
                          "QMenu::item { color: %3; background: transparent; padding: 5px 14px 5px 26px; }"
                          "QMenu::item:selected { color: %4; background: %5; }"
                          "QMenu::item:disabled { color: %6; background: transparent; }"
                          "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }")
        .arg(hex(VLColor::surfaceRaised()), hex(VLColor::hairline()), hex(VLColor::textPrimary()), hex(VLColor::onAccent()),
             hex(VLColor::accent()), hex(VLColor::textTertiary()));
}

void VLSelect::openTheMenu() {
    // A disabled or empty select opens nothing.
    if (!isEnabled() || items_.isEmpty()) return;
    // The menu already open is closed first, which leads to its deletion through the aboutToHide
    // connection made when it opened.
    if (menu_) menu_->close();
    QMenu* menu = buildMenu();
    // deleteLater waits for the event loop, so a triggered action still reaches its handler while
    // the menu hides.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu_ = menu;
    // popup shows the menu without blocking, just below the control's left edge, lowered by
    // kit::selectMenuOffset.
    menu->popup(mapToGlobal(QPoint(0, height() + static_cast<int>(kit::selectMenuOffset))));
}

void VLSelect::menuItemPicked(int index) {
    // The owner may rebuild its pane (and delete this select) in the callback.
    QPointer<VLSelect> self(this);
    // Picking the current item leaves the index and onChange alone but still emits activated.
    setSelectedIndex(index);
    if (self) Q_EMIT activated(index);
}

void VLSelect::mousePressEvent(QMouseEvent* event) {
    // The press is accepted for every button, so it never reaches the parent.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    openTheMenu();
}

}  // namespace zeduv
