/*
 * Paints one style-picker row and handles its input: the background comes from hover, keyboard
 * highlight or the active state; then the glyph (emoji text, a symbol mask, or a plus symbol on
 * the new-style row), the elided name and, on the active style, a check mark. A mouse click and
 * the accessibility press action both end in press(), which runs the stored callback. The first
 * row built installs an accessibility factory that shows style rows as radio buttons with a 0/1
 * value and the new-style row as a plain button. File-local header and divider widgets are handed
 * out through the static builders.
 */
#include "Zeduv/Overlay/StylePickerRowView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/PlainText.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>

namespace zeduv {

namespace {

using StyleRowKind = kit::StylePickerRow::Kind;

// Each colour is parsed once into a function-local static and returned by reference.
const QColor& hoverFill() {
    static const QColor c = hexColor("#332c66");
    return c;
}
// Returned by value because the alpha of 0.16 is applied to a fresh copy on every call.
QColor activeRowFill() {
    QColor c = hexColor("#a76cff");
    c.setAlphaF(0.16f);
    return c;
}
const QColor& glyphTint() {
    static const QColor c = hexColor("#cfc7f2");
    return c;
}
const QColor& nameColor() {
    static const QColor c = hexColor("#f2eeff");
    return c;
}
const QColor& newColor() {
    static const QColor c = hexColor("#c9a6ff");
    return c;
}
const QColor& checkColor() {
    static const QColor c = hexColor("#ffd257");
    return c;
}

// Horizontal layout: the glyph column spans x 9 to 26, and the name starts at 9+17+9 = 35. The
// check is a 12-point square 9 from the right, so on a 200-wide row checkX = 200-9-12 = 179 and
// the name ends at 173.
constexpr double glyphLeading = 9;
constexpr double glyphWidth = 17;
constexpr double nameGap = 9;
constexpr double checkSize = 12;
constexpr double checkTrailing = 9;

// The role is fixed when the interface is built: RadioButton for style rows and Button for the
// new-style row.
class RowAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit RowAccessible(StylePickerRowView* row)
        : QAccessibleWidget(row, row->row().kind == StyleRowKind::style ? QAccessible::RadioButton : QAccessible::Button) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only style rows hand out the value interface, so the new-style row reports no value.
        if (type == QAccessible::ValueInterface && view()->row().kind == StyleRowKind::style) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return view()->accessibleLabel();
        if (t == QAccessible::Value && view()->row().kind == StyleRowKind::style)
            return view()->row().isActive ? QStringLiteral("1") : QStringLiteral("0");
        return QAccessibleWidget::text(t);
    }
    // Style rows are reported as checkable and as checked when active, which matches the painted
    // check mark.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (view()->row().kind == StyleRowKind::style) {
            s.checkable = true;
            s.checked = view()->row().isActive;
        }
        return s;
    }
    QVariant currentValue() const override { return view()->row().isActive ? 1 : 0; }
    // Writes are ignored; a row can only be selected through the press action.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
    QStringList actionNames() const override { return {pressAction()}; }
    // Runs the same press() as a left click, so assistive tools trigger the row's callback.
    void doAction(const QString& name) override {
        if (name == pressAction()) view()->press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The factory builds this interface only for objects whose class name is
    // zeduv::StylePickerRowView, and the cast relies on that.
    StylePickerRowView* view() const { return static_cast<StylePickerRowView*>(widget()); }
};

QAccessibleInterface* rowFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("zeduv::StylePickerRowView") && object && object->isWidgetType())
        return new RowAccessible(static_cast<StylePickerRowView*>(object));
    return nullptr;
}

// The factory is installed once per process on the first row's construction; std::call_once keeps
// later rows from registering it again.
void installAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(rowFactory); });
}

// A badge takes the layout slot to the right of a stretch. A hint is not a child widget: it is
// painted, and only when there is no badge.
class HeaderView : public QWidget {
public:
    HeaderView(const QString& title, const std::optional<QString>& hint, QWidget* badge) : title_(title) {
        setFixedHeight(16);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 9, 0);
        layout->addStretch(1);
        if (badge) {
            layout->addWidget(badge, 0, Qt::AlignVCenter);
        } else if (hint) {
            hint_ = *hint;
        }
    }
    // Upper-cases with the current locale's rules rather than a plain ASCII mapping.
    QString shownTitle() const { return QLocale().toUpper(title_); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont titleFont = VLFont::system(10, QFont::DemiBold);
        titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        double hintWidth = 0;
        if (!hint_.isEmpty()) {
            const QFont hintFont = VLFont::system(10);
            hintWidth = QFontMetricsF(hintFont).horizontalAdvance(hint_);
            p.setFont(hintFont);
            p.setPen(hexColor("#5a538c"));
            p.drawText(QRectF(width() - 9 - hintWidth, 0, hintWidth, height()), Qt::AlignRight | Qt::AlignVCenter, hint_);
        }
        double accessory = hintWidth;
        // Layout item 0 is the stretch, so item 1 is the badge whenever one was added.
        if (auto* l = layout(); l && l->count() > 1)
            if (QWidget* badge = l->itemAt(1)->widget()) accessory = badge->width();
        // Title room = width minus 9 on the left minus (accessory + 6 gap + 9 right inset), or
        // minus 9 alone when there is no accessory. Example: width 200 with a 40-wide hint gives
        // 200-9-55 = 136. The result is clamped at 0.
        const double room = std::max(0.0, width() - 9 - (accessory > 0 ? accessory + 6 + 9 : 9));
        p.setFont(titleFont);
        p.setPen(hexColor("#8f87bd"));
        p.drawText(QRectF(9, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(shownTitle(), Qt::ElideRight, room));
    }

private:
    QString title_;
    QString hint_;
};

class DividerView : public QWidget {
public:
    DividerView() { setFixedHeight(11); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor c = hexColor("#e9e4ff");
        c.setAlphaF(0.1f);
        // A 1-point line at y 5, the middle of the 11-point height, inset 9 on each side. Its
        // width is clamped at 0 on very narrow widgets.
        p.fillRect(QRectF(9, 5, std::max(0, width() - 18), 1), c);
    }
};

}  // namespace

StylePickerRowView::StylePickerRowView(kit::StylePickerRow row, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), onClick_(std::move(onClick)) {
    installAccessibility();
    setFixedHeight(29);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    // Only style rows get a tooltip, which carries the full title that may be elided when painted.
    if (row_.kind == StyleRowKind::style) PlainText::setToolTip(this, QString::fromStdString(row_.title));
}

void StylePickerRowView::setHovered(bool hovered) {
    // The early return avoids a repaint when the state has not changed.
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    update();
}

void StylePickerRowView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    update();
}

QColor StylePickerRowView::backgroundColor() const {
    // Hover or keyboard highlight wins over the active tint; any other row stays transparent.
    if (hovered_ || highlighted_) return hoverFill();
    if (row_.kind == StyleRowKind::style && row_.isActive) return activeRowFill();
    return Qt::transparent;
}

bool StylePickerRowView::showsCheck() const { return row_.kind == StyleRowKind::style && row_.isActive; }

QString StylePickerRowView::accessibleLabel() const {
    if (row_.kind == StyleRowKind::newStyle) return Lq("quickAccess.style.new");
    QString label = QString::fromStdString(row_.title);
    if (row_.isDimmed) label += QStringLiteral(", ") + Lq("engine.badge.noKey");
    return label;
}

void StylePickerRowView::press() {
    if (onClick_) onClick_();
}

void StylePickerRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor bg = backgroundColor();
    // A transparent background skips the fill altogether.
    if (bg.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const double h = height();
    const QRectF glyphBox(glyphLeading, 0, glyphWidth, h);
    const bool isNew = row_.kind == StyleRowKind::newStyle;
    // An emoji glyph is drawn as text. Any other glyph, and always the new-style row, is drawn as
    // a symbol mask; that row uses plus whatever its glyph holds.
    if (!isNew && row_.glyph.kind == kit::StylePickerGlyph::Kind::emoji) {
        p.setFont(VLFont::system(13));
        p.setPen(glyphTint());
        p.drawText(glyphBox, Qt::AlignCenter, QString::fromStdString(row_.glyph.value));
    } else {
        const std::string symbol = isNew ? std::string("plus") : row_.glyph.value;
        const auto mask = SymbolImage::image(symbol, 14, SymbolImage::Weight::medium);
        // Centres the 14-point mask in the glyph column: x = 9 + 8.5 - 7 = 10.5, and y = h/2 - 7.
        const QRectF target(glyphBox.center().x() - 7, h / 2 - 7, 14, 14);
        // A null mask is skipped, which leaves the glyph column empty.
        if (!mask->isNull()) GlyphMask::paint(p, target, *mask, isNew ? newColor() : glyphTint());
    }
    const double nameX = glyphLeading + glyphWidth + nameGap;
    const double checkX = width() - checkTrailing - checkSize;
    const double nameRight = showsCheck() ? checkX - 6 : width() - checkTrailing;
    const QFont font = VLFont::system(13);
    const QString name = isNew ? Lq("quickAccess.style.new") : QString::fromStdString(row_.title);
    p.setFont(font);
    p.setPen(isNew ? newColor() : nameColor());
    // The width is clamped at 0, so a row narrower than the name's start elides to nothing instead
    // of getting a negative rect.
    p.drawText(QRectF(nameX, 0, std::max(0.0, nameRight - nameX), h), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(name, Qt::ElideRight, std::max(0.0, nameRight - nameX)));
    if (showsCheck()) {
        const auto check = SymbolImage::image("checkmark", checkSize, SymbolImage::Weight::bold);
        if (!check->isNull()) GlyphMask::paint(p, QRectF(checkX, h / 2 - checkSize / 2, checkSize, checkSize), *check, checkColor());
    }
}

void StylePickerRowView::enterEvent(QEnterEvent*) { setHovered(true); }
void StylePickerRowView::leaveEvent(QEvent*) { setHovered(false); }
// Accepting the press keeps it from reaching the parent and ties the matching release to this row.
void StylePickerRowView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void StylePickerRowView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Fires only for a left-button release inside the row, so pressing and dragging off the row
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

QWidget* StylePickerRowView::headerView(const QString& title, const std::optional<QString>& hint, QWidget* badge) {
    return new HeaderView(title, hint, badge);
}

QWidget* StylePickerRowView::dividerView() { return new DividerView(); }

}  // namespace zeduv
