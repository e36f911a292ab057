/*
 * Paints one row of the language picker popover: a glyph column, the elided name and, for the
 * all-languages row, a count at the right, with hover and current-row fills. A language row shows
 * a bold checkmark only when it is current and reports itself as a radio button. The all-languages
 * row always shows a magnifying glass and reports itself as a button. sizeHint and nameRect use
 * the same fixed insets. A left click inside the row, or an accessibility press, calls the click
 * callback. dividerView builds the separator placed between rows.
 */
#include "Zeduv/Languages/LanguagePickerRowView.h"

#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/PlainText.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zeduv {

namespace {

constexpr double pickerGlyphLeading = 9;
constexpr double pickerGlyphWidth = 17;
constexpr double pickerGlyphSize = 11;

// Translucent accent for the current row, drawn only while the row is not hovered.
QColor currentRowFill() {
    QColor c = hexColor("#a76cff");
    c.setAlphaF(0.16);
    return c;
}

class PickerDivider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor line = hexColor("#e9e4ff");
        line.setAlphaF(0.1);
        // A 1-px line centred in the 11-pt divider, inset 9 pt on each side.
        p.fillRect(QRectF(9, (height() - 1) / 2.0, width() - 18, 1), line);
    }
};

}  // namespace

LanguagePickerRowView::LanguagePickerRowView(const QString& name, bool isCurrent, Kind kind, std::function<void()> onClick,
                                             QWidget* parent)
    : QWidget(parent), kind_(kind), isCurrent_(isCurrent), onClick_(std::move(onClick)), name_(name) {
    installLanguageAccessibility();
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The glyph is chosen once here. Whether it is drawn is decided at paint time by showsGlyph.
    if (kind_.kind == Kind::Case::language)
        glyph_ = SymbolImage::image("checkmark", pickerGlyphSize, SymbolImage::Weight::bold);
    else
        glyph_ = SymbolImage::image("magnifyingglass", pickerGlyphSize, SymbolImage::Weight::medium);
    PlainText::setToolTip(this, name_);
    setAccessibleName(name_);
}

QWidget* LanguagePickerRowView::dividerView(QWidget* parent) {
    auto* divider = new PickerDivider(parent);
    divider->setFixedHeight(11);
    divider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return divider;
}

QAccessible::Role LanguagePickerRowView::accessibleRole() const {
    return kind_.kind == Kind::Case::language ? QAccessible::RadioButton : QAccessible::Button;
}

// Empty for language rows, so they reserve no width for a count.
QString LanguagePickerRowView::countText() const {
    return kind_.kind == Kind::Case::allLanguages ? QString::number(kind_.count) : QString();
}

bool LanguagePickerRowView::showsGlyph() const {
    return kind_.kind == Kind::Case::allLanguages || isCurrent_;
}

// The hover fill takes precedence over the current-row fill.
QColor LanguagePickerRowView::backgroundColor() const {
    if (isHovered_) return hexColor("#332c66");
    return isCurrent_ ? currentRowFill() : QColor(Qt::transparent);
}

QColor LanguagePickerRowView::nameColor() const {
    return hexColor(kind_.kind == Kind::Case::language ? "#f2eeff" : "#c9a6ff");
}

QColor LanguagePickerRowView::glyphColor() const {
    return hexColor(kind_.kind == Kind::Case::language ? "#ffd257" : "#c9a6ff");
}

QSize LanguagePickerRowView::sizeHint() const {
    const double count = QFontMetricsF(VLFont::system(10)).horizontalAdvance(countText());
    const double name = QFontMetricsF(VLFont::system(13)).horizontalAdvance(name_);
    // The insets summed from left to right: 9 leading, 17 glyph column, 9 gap, the name, 6 gap,
    // the count, 9 trailing. A 100-pt name with no count gives 150.
    return {static_cast<int>(pickerGlyphLeading + pickerGlyphWidth + 9 + name + 6 + count + 9), rowHeight};
}

QRectF LanguagePickerRowView::nameRect() const {
    const double count = QFontMetricsF(VLFont::system(10)).horizontalAdvance(countText());
    const double left = pickerGlyphLeading + pickerGlyphWidth + 9;
    // Mirrors sizeHint: the name ends 6 pt before the count, and the count ends 9 pt from the
    // right edge.
    const double right = width() - 9 - count - 6;
    return {left, 0, std::max(0.0, right - left), double(height())};
}

QString LanguagePickerRowView::displayedName() const {
    return QFontMetricsF(VLFont::system(13)).elidedText(name_, Qt::ElideRight, nameRect().width());
}

void LanguagePickerRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor background = backgroundColor();
    // A transparent fill skips drawing the rounded rectangle.
    if (background.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, background);
    }
    if (showsGlyph() && glyph_ && !glyph_->isNull()) {
        // Scaled proportionally into the 17-pt column, centred.
        const QRectF column(pickerGlyphLeading, 0, pickerGlyphWidth, height());
        const QRectF target(column.center().x() - pickerGlyphSize / 2, column.center().y() - pickerGlyphSize / 2, pickerGlyphSize, pickerGlyphSize);
        GlyphMask::paint(p, target, *glyph_, glyphColor());
    }
    p.setFont(VLFont::system(13));
    p.setPen(nameColor());
    p.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter, displayedName());
    if (kind_.kind == Kind::Case::allLanguages) {
        p.setFont(VLFont::system(10));
        p.setPen(hexColor("#5a538c"));
        // The count is right-aligned into the same 9-pt trailing inset that nameRect leaves.
        p.drawText(QRectF(0, 0, width() - 9, height()), Qt::AlignRight | Qt::AlignVCenter, countText());
    }
}

void LanguagePickerRowView::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void LanguagePickerRowView::leaveEvent(QEvent* event) {
    isHovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void LanguagePickerRowView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Only a left press arms the click, and the release must land inside the row for it to count.
    pressed_ = event->button() == Qt::LeftButton;
}

void LanguagePickerRowView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool inside = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (!inside) return;
    // Copied first: the popover may rebuild its rows from here.
    if (auto callback = onClick_) callback();
}

void LanguagePickerRowView::accessiblePress() {
    if (auto callback = onClick_) callback();
}

}  // namespace zeduv
