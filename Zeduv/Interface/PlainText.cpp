#include "Zeduv/Interface/PlainText.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zeduv::PlainText {

void makePlain(QLabel* label) {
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
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

QString elided(const QString& text, const QFont& font, qreal width, Qt::TextElideMode mode) {
    return QFontMetricsF(font).elidedText(text, mode, std::max<qreal>(0, width));
}

QSizeF wrappedSize(const QString& text, const QFont& font, qreal width, qreal lineHeight, int maxLines) {
    const QFontMetricsF fm(font);
    const qreal step = lineHeight > 0 ? lineHeight : fm.lineSpacing();
    QTextLayout layout(text, font);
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
        if (maxLines > 0 && lines >= maxLines) break;
    }
    layout.endLayout();
    if (text.isEmpty()) lines = 1;
    return QSizeF(std::ceil(widest), std::ceil(step * lines));
}

}  // namespace zeduv::PlainText
