#pragma once
// A line of text in runs of their own font and colour (the captions of the language strip),
// and the painted one-line label that shows it, cut with "…" at its tail.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

namespace zeduv {

struct StyledRun {
    QString text;
    QFont font;
    QColor color;
};

using StyledText = std::vector<StyledRun>;

QString plainText(const StyledText& text);
// `text` in one font and colour, with the first occurrence of each needle (in order, plain
// case-sensitive search) recoloured; a needle that is missing, empty or overlaps an earlier
// one stays uncoloured.
StyledText highlighted(const QString& text, const QFont& font, const QColor& color, const std::vector<QString>& needles,
                       const QColor& accent);
// The colour of the character at `index` (an invalid colour past the end).
QColor colorAt(const StyledText& text, int index);

class StyledTextLabel : public QWidget {
public:
    explicit StyledTextLabel(QWidget* parent = nullptr);
    void setText(StyledText text);
    const StyledText& text() const { return text_; }
    QString plain() const { return plainText(text_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StyledText text_;
};

}  // namespace zeduv
