/*
 * Paints plain text either as one line elided to the width or as word-wrapped lines, each line box
 * lineStep() high. Setters that change the size call updateGeometry, so layouts ask sizeHint and
 * heightForWidth again; colour, alignment and elide mode only repaint. The size hint is the whole
 * text on one line, while the wrapped height comes from PlainText::wrappedSize at the given width.
 */
#include "Zeduv/Interface/KitLabel.h"

#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/VLColor.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zeduv {

KitLabel::KitLabel(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), color_(VLColor::textPrimary()) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KitLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void KitLabel::setColor(const DynamicColor& color) {
    color_ = color;
    update();
}

void KitLabel::setWordWrap(bool wrap) {
    wrap_ = wrap;
    updateGeometry();
    update();
}

void KitLabel::setLineHeight(qreal pixels) {
    lineHeight_ = std::max<qreal>(0, pixels);
    updateGeometry();
    update();
}

void KitLabel::setMaximumLines(int lines) {
    maxLines_ = std::max(0, lines);
    updateGeometry();
    update();
}

void KitLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void KitLabel::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    update();
}

// A set line height wins; 0 falls back to the font's line spacing.
qreal KitLabel::lineStep() const { return lineHeight_ > 0 ? lineHeight_ : QFontMetricsF(font()).lineSpacing(); }

QString KitLabel::displayedText() const { return PlainText::elided(text_, font(), width(), elide_); }

QSize KitLabel::sizeHint() const {
    const qreal w = QFontMetricsF(font()).horizontalAdvance(text_);
    // Rounded up so that a text 18.3 px wide gets 19 px and is not elided by rounding.
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(lineStep())));
}

// A width of 0 lets layouts squeeze the label, whose text is then elided.
QSize KitLabel::minimumSizeHint() const { return QSize(0, static_cast<int>(std::ceil(lineStep()))); }

int KitLabel::heightForWidth(int width) const {
    // Without wrapping the label is one line step high at any width.
    if (!wrap_) return static_cast<int>(std::ceil(lineStep()));
    return static_cast<int>(PlainText::wrappedSize(text_, font(), width, lineStep(), maxLines_).height());
}

void KitLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void KitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color_.resolve(this));
    p.setFont(font());
    const QFontMetricsF fm(font());
    const qreal step = lineStep();
    // Each line's text sits centred in its line box, as with a fixed line height.
    const qreal baselineInLine = (step - fm.height()) / 2 + fm.ascent();
    if (!wrap_) {
        const QString shown = displayedText();
        const qreal w = fm.horizontalAdvance(shown);
        qreal x = 0;
        // AlignHCenter is tested first and wins over AlignRight; with neither flag, x stays 0.
        if (alignment_ & Qt::AlignHCenter) x = (width() - w) / 2;
        else if (alignment_ & Qt::AlignRight) x = width() - w;
        // A label taller than one step keeps its line vertically centred unless top or bottom is
        // asked for.
        qreal top = (height() - step) / 2;
        if (alignment_ & Qt::AlignTop) top = 0;
        else if (alignment_ & Qt::AlignBottom) top = height() - step;
        p.drawText(QPointF(x, top + baselineInLine), shown);
        return;
    }
    QTextLayout layout(text_, font());
    QTextOption option;
    // A word wider than the line is broken inside the word.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width());
        lines.push_back(line);
    }
    layout.endLayout();
    // maxLines_ 0 keeps every line; 5 laid-out lines with a limit of 3 draw 3.
    const std::size_t count = maxLines_ > 0 ? std::min<std::size_t>(lines.size(), maxLines_) : lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        QString lineText = text_.mid(lines[i].textStart(), lines[i].textLength());
        // The last shown line of a cut text ends with "…".
        if (i + 1 == count && count < lines.size()) lineText = PlainText::elided(text_.mid(lines[i].textStart()), font(), width(), Qt::ElideRight);
        // Trimmed so that a space left at a break does not shift centred or right-aligned lines.
        lineText = lineText.trimmed();
        const qreal w = fm.horizontalAdvance(lineText);
        qreal x = 0;
        if (alignment_ & Qt::AlignHCenter) x = (width() - w) / 2;
        else if (alignment_ & Qt::AlignRight) x = width() - w;
        // Lines are placed by step, not by the layout's own line positions, so the set line height
        // applies.
        p.drawText(QPointF(x, step * static_cast<qreal>(i) + baselineInLine), lineText);
    }
}

}  // namespace zeduv
