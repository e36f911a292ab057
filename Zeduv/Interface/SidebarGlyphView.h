#pragma once
// A 16 x 16 glyph of a settings sidebar row, drawn in a settable tint: plain paths (mic,
// waveform, clock, the ring of the question mark), the "gearshape" symbol, or one or two
// characters of text whose cap height sits in the vertical middle of the square. Whoever
// changes the tint calls update(); every paint reads the current tint.
#include "Zeduv/Interface/SidebarGlyph.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>

namespace zeduv {

class SidebarGlyphView : public QWidget {
public:
    SidebarGlyphView(SidebarGlyph glyph, QColor tint, QWidget* parent = nullptr);
    SidebarGlyph glyph() const { return glyph_; }
    QColor tint;

    // The font a text glyph is drawn in (translate, spark, textformat, questionMark).
    static QFont textFont(SidebarGlyph glyph);
    static QString text(SidebarGlyph glyph);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void drawText(QPainter& painter, const QString& text, const QFont& font) const;

    SidebarGlyph glyph_;
    std::shared_ptr<const QImage> gear_;
};

}  // namespace zeduv
