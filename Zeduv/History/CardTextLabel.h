#pragma once
// The wrapping text of a history card: plain text in one colour, or plain text with
// character-format ranges (the word diff's highlight and strike). Never markup. Inside a
// TextScrollView it fades its text out at the area's top and bottom edges.
#include "Zeduv/History/WordDiff.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace zeduv {

class CardTextLabel : public QWidget {
public:
    explicit CardTextLabel(QWidget* parent = nullptr);

    void setPlainText(const QString& text, const QColor& color);
    void setStyledText(const FormattedText& styled, const QColor& color);

    const QString& text() const { return text_; }
    const QList<QTextLayout::FormatRange>& formats() const { return formats_; }
    const QColor& textColor() const { return color_; }
    bool isStyled() const { return !formats_.isEmpty(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Lays the text out at `width`; returns the height.
    qreal layOut(QTextLayout& layout, qreal width) const;

    QString text_;
    QList<QTextLayout::FormatRange> formats_;
    QColor color_;
};

}  // namespace zeduv
