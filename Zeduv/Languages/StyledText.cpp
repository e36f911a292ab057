/*
 * Builds and paints text made of runs, each with its own font and colour. highlighted splits a
 * string into alternating plain and accent runs, and plainText and colorAt read the runs back.
 * StyledTextLabel lays the runs side by side on one baseline; it elides the first run that no
 * longer fits and drops every run after it.
 */
#include "Zeduv/Languages/StyledText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace zeduv {

QString plainText(const StyledText& text) {
    QString out;
    for (const auto& run : text) out += run.text;
    return out;
}

StyledText highlighted(const QString& text, const QFont& font, const QColor& color, const std::vector<QString>& needles,
                       const QColor& accent) {
    // One flag per UTF-16 unit of the text; a flag marks that unit for the accent colour.
    std::vector<bool> marked(static_cast<std::size_t>(text.size()), false);
    for (const auto& needle : needles) {
        if (needle.isEmpty()) continue;
        const auto at = text.indexOf(needle, 0, Qt::CaseSensitive);
        if (at < 0) continue;
        const auto begin = marked.begin() + at;
        // A needle whose first occurrence overlaps an already marked span is skipped whole. For
        // example, needles {"de", "e"} over "de" mark only "de".
        if (std::any_of(begin, begin + needle.size(), [](bool m) { return m; })) continue;
        std::fill(begin, begin + needle.size(), true);
    }
    StyledText out;
    // Consecutive units with the same flag become one run. For example, "A de B" with needle "de"
    // gives three runs: "A ", "de" and " B".
    for (qsizetype i = 0; i < text.size();) {
        const bool m = marked[static_cast<std::size_t>(i)];
        qsizetype j = i;
        while (j < text.size() && marked[static_cast<std::size_t>(j)] == m) ++j;
        out.push_back({text.mid(i, j - i), font, m ? accent : color});
        i = j;
    }
    return out;
}

// Subtracts each run's length until the index falls inside a run. An index past the total length,
// or any index on empty text, yields an invalid QColor.
QColor colorAt(const StyledText& text, int index) {
    for (const auto& run : text) {
        if (index < run.text.size()) return run.color;
        index -= static_cast<int>(run.text.size());
    }
    return {};
}

StyledTextLabel::StyledTextLabel(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to the widget beneath. The ignored horizontal policy lets the
    // layout give the label any width, and painting elides the text to fit that width.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StyledTextLabel::setText(StyledText text) {
    text_ = std::move(text);
    setAccessibleName(plain());
    updateGeometry();
    update();
}

// Width is the sum of the runs' advances. Height is that of the tallest run, but never less than
// the widget font's line height.
QSize StyledTextLabel::sizeHint() const {
    qreal width = 0;
    qreal height = QFontMetricsF(font()).height();
    for (const auto& run : text_) {
        const QFontMetricsF m(run.font);
        width += m.horizontalAdvance(run.text);
        height = std::max(height, m.height());
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// A minimum width of 0 lets the label shrink to nothing, because paint elides instead.
QSize StyledTextLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void StyledTextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    qreal ascent = 0;
    for (const auto& run : text_) ascent = std::max(ascent, QFontMetricsF(run.font).ascent());
    // Centres the measured line box vertically and draws every run on the baseline set by the
    // largest ascent.
    const qreal baseline = (height() - sizeHint().height()) / 2.0 + ascent;
    qreal x = 0;
    const qreal limit = width();
    for (const auto& run : text_) {
        const QFontMetricsF m(run.font);
        const qreal w = m.horizontalAdvance(run.text);
        p.setFont(run.font);
        p.setPen(run.color);
        // A run that fits is drawn whole. The first run that does not fit is elided to the
        // remaining width, and the loop stops there.
        if (x + w <= limit) {
            p.drawText(QPointF(x, baseline), run.text);
            x += w;
            continue;
        }
        // The tail is cut here.
        p.drawText(QPointF(x, baseline), m.elidedText(run.text, Qt::ElideRight, std::max<qreal>(0, limit - x)));
        break;
    }
}

}  // namespace zeduv
