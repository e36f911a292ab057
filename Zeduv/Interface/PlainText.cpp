/*
 * Helpers that keep user text literal wherever Qt widgets might read it as markup or mnemonics,
 * plus a pair of wrapping routines built on QTextLayout. drawWrapped and wrappedSize share the
 * wrap mode, the minimum line width and the newline conversion of forLayout, so a caller can size
 * text with one and paint it with the other.
 */
#include "Zeduv/Interface/PlainText.h"

#include <QFontMetricsF>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zeduv::PlainText {

void makePlain(QLabel* label) {
    // A null label is ignored.
    if (!label) return;
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setOpenExternalLinks(false);
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    makePlain(l);
    l->setText(text);
    return l;
}

QString menuTitle(const QString& text) {
    QString escaped = text;
    // Each "&" doubles, so "A&B" shows its ampersand instead of underlining B.
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

QString toolTip(const QString& text) {
    if (text.isEmpty()) return {};
    // Escaping first and only then turning newlines into <br> keeps user text from opening tags:
    // "a<b\nc" becomes a&lt;b<br>c inside the paragraph, and pre-wrap keeps runs of spaces.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + escaped + QStringLiteral("</p>");
}

void setToolTip(QWidget* widget, const QString& text) {
    if (widget) widget->setToolTip(toolTip(text));
}

void setToolTip(QAction* action, const QString& text) {
    if (action) action->setToolTip(toolTip(text));
}

void setAlertTexts(QMessageBox& box, const QString& title, const QString& message) {
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(message);
    // The informative label is found by Qt's internal object name; if no child has that name, only
    // the box-level format is set.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
    }
}

QString elided(const QString& text, const QFont& font, qreal width, Qt::TextElideMode mode) {
    // A negative width is clamped to 0.
    return QFontMetricsF(font).elidedText(text, mode, std::max<qreal>(0, width));
}

QString forLayout(const QString& text) {
    QString laid = text;
    // U+2028 replaces each newline one for one, so "a\nb" keeps its three units and starts b on a
    // new line.
    laid.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return laid;
}

void drawWrapped(QPainter& painter, const QRectF& frame, const QString& text, const QFont& font) {
    const qreal step = QFontMetricsF(font).lineSpacing();
    QTextLayout layout(forLayout(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0;; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // A width of at least 1 lets the layout place characters even in a zero-width frame.
        line.setLineWidth(std::max<qreal>(1, frame.width()));
        // Lines stack at the font's line spacing from the frame's top left.
        line.setPosition(QPointF(0, i * step));
    }
    layout.endLayout();
    painter.save();
    painter.setFont(font);
    layout.draw(&painter, frame.topLeft());
    painter.restore();
}

QSizeF wrappedSize(const QString& text, const QFont& font, qreal width, qreal lineHeight, int maxLines) {
    const QFontMetricsF fm(font);
    const qreal step = lineHeight > 0 ? lineHeight : fm.lineSpacing();
    QTextLayout layout(forLayout(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qreal widest = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(1, width));
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
        // Breaking here leaves the rest of the text unlaid, so only the first maxLines lines count
        // toward the width.
        if (maxLines > 0 && lines >= maxLines) break;
    }
    layout.endLayout();
    // Empty text still takes one line of height.
    if (text.isEmpty()) lines = 1;
    // Both sides round up: two lines at a spacing of 17.3 give a height of 35.
    return QSizeF(std::ceil(widest), std::ceil(step * lines));
}

}  // namespace zeduv::PlainText
