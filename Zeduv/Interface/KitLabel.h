#pragma once
// The kit's label: plain text only, painted in a dynamic colour, one line elided or wrapped
// lines of a fixed height (the design's line heights, which QLabel cannot set).
#include "Zeduv/Interface/DynamicColor.h"

#include <QWidget>

namespace zeduv {

class KitLabel : public QWidget {
public:
    explicit KitLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const DynamicColor& color);
    const DynamicColor& color() const { return color_; }
    // Wrapped lines instead of one elided line.
    void setWordWrap(bool wrap);
    bool wordWrap() const { return wrap_; }
    // Pixels per line; 0 uses the font's line spacing.
    void setLineHeight(qreal pixels);
    qreal lineHeight() const { return lineHeight_; }
    void setMaximumLines(int lines);  // 0: no limit
    void setAlignment(Qt::Alignment alignment);
    void setElideMode(Qt::TextElideMode mode);

    // The text as painted on one line at the current width (with "…" when cut).
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    qreal lineStep() const;

    QString text_;
    DynamicColor color_;
    bool wrap_ = false;
    qreal lineHeight_ = 0;
    int maxLines_ = 0;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::TextElideMode elide_ = Qt::ElideRight;
};

}  // namespace zeduv
