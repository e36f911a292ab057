/*
 * Draws one sidebar glyph inside a fixed 16 x 16 square in the colour held in `tint`. The
 * constructor loads the gear symbol once, and only for the gear glyph. paintEvent chooses by
 * glyph: it strokes or fills small shapes given in y-up coordinates and flips them through up(),
 * tints the gear mask with GlyphMask, or centres a short text that comes from text() and
 * textFont(). A palette or style change only asks for a repaint, because the tint is a stored
 * colour that the owner sets.
 */
#include "Zeduv/Interface/SidebarGlyphView.h"

#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLFont.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace zeduv {

namespace {

// The drawings are given with y growing upwards; this turns such a rectangle into the
// view's y-down coordinates.
QRectF up(double x, double y, double w, double h, double viewHeight) { return {x, viewHeight - y - h, w, h}; }

}  // namespace

SidebarGlyphView::SidebarGlyphView(SidebarGlyph glyph, QColor tintColor, QWidget* parent)
    : QWidget(parent), tint(tintColor), glyph_(glyph) {
    // The drawings are laid out around the centre (8, 8) of this fixed square.
    setFixedSize(16, 16);
    // Presses pass through to the widget underneath, such as the row that holds the glyph.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Other glyphs leave gear_ null, and paintEvent never reads it for them; SymbolImage caches by
    // name, size and weight, so every gear view shares one image.
    if (glyph_ == SidebarGlyph::gear) gear_ = SymbolImage::image("gearshape", 13, SymbolImage::Weight::regular);
}

// Translate pulls its two characters 0.5 px closer per gap; glyphs that are drawn as shapes fall
// to the default 12 pt system font, which paintEvent never uses.
QFont SidebarGlyphView::textFont(SidebarGlyph glyph) {
    switch (glyph) {
    case SidebarGlyph::translate: {
        QFont f = VLFont::display(8.5, 800);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
        return f;
    }
    case SidebarGlyph::textformat: return VLFont::display(10, 800);
    case SidebarGlyph::spark: return VLFont::system(12, QFont::Normal);
    case SidebarGlyph::questionMark: return VLFont::system(8, QFont::Black);
    default: return VLFont::system(12);
    }
}

// Glyphs drawn as shapes get an empty string.
QString SidebarGlyphView::text(SidebarGlyph glyph) {
    switch (glyph) {
    case SidebarGlyph::translate: return QStringLiteral("A文");
    case SidebarGlyph::textformat: return QStringLiteral("Aa");
    case SidebarGlyph::spark: return QStringLiteral("✦");
    case SidebarGlyph::questionMark: return QStringLiteral("?");
    default: return {};
    }
}

void SidebarGlyphView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only a repaint; the tint itself is not chosen again here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

// The text centred horizontally, its cap height centred vertically.
void SidebarGlyphView::drawText(QPainter& painter, const QString& text, const QFont& font) const {
    const QFontMetricsF metrics(font);
    const double cx = width() / 2.0;
    const double cy = height() / 2.0;
    const double x = cx - metrics.horizontalAdvance(text) / 2;
    // For example, a text advance of 10 in the 16-wide square gives x = 3, and a cap height of 8
    // puts the baseline at 12.
    const double baseline = cy + metrics.capHeight() / 2;
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(QPointF(x, baseline), text);
}

void SidebarGlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The height is passed to up() so each drawing can be flipped into y-down coordinates.
    const double h = height();
    const double cx = width() / 2.0;
    const double cy = h / 2.0;
    // One round-capped pen serves every stroked case; each case sets its own width.
    QPen stroke(tint);
    stroke.setCapStyle(Qt::RoundCap);
    switch (glyph_) {
    case SidebarGlyph::mic: {
        stroke.setWidthF(1.5);
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        // With cx = cy = 8 this is the rect (4, 1.25, 8, 10); an inset of half the 1.5 stroke
        // keeps the stroke inside that box.
        const QRectF capsule = up(cx - 4, cy - 3.25, 8, 10, h).adjusted(0.75, 0.75, -0.75, -0.75);
        p.drawRoundedRect(capsule, 3.25, 3.25);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        const double minY = cy - 3.25;
        // minY is 4.75, so the base bar spans y 12.75 to 14.25, below the capsule's bottom at
        // 11.25.
        p.drawRoundedRect(up(cx - 4, minY - 3, 8, 1.5, h), 0.75, 0.75);
        break;
    }
    case SidebarGlyph::gear: {
        // A null or empty image draws nothing.
        if (!gear_ || gear_->isNull()) break;
        // The size is in logical pixels: for example, 26 x 26 at ratio 2 gives 13 x 13, placed at
        // (1.5, 1.5).
        const QSizeF size = QSizeF(gear_->size()) / gear_->devicePixelRatio();
        const QRectF target(cx - size.width() / 2, cy - size.height() / 2, size.width(), size.height());
        GlyphMask::paint(p, target, *gear_, tint);
        break;
    }
    case SidebarGlyph::waveform:
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(up(cx - 5, cy - 3, 2, 6, h), 1, 1);
        // The middle bar is 11 tall (top at 2.5) and the side bars are 6 tall, all 2 wide.
        p.drawRoundedRect(up(cx - 1, cy - 5.5, 2, 11, h), 1, 1);
        p.drawRoundedRect(up(cx + 3, cy - 3, 2, 6, h), 1, 1);
        break;
    case SidebarGlyph::clock: {
        stroke.setWidthF(2);
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        // Inset by 1, half the 2-wide stroke, so the ring stays inside the 13-wide box.
        p.drawEllipse(up(cx - 6.5, cy - 6.5, 13, 13, h).adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        // In y-down terms the vertical hand runs from 8.9 up to 4.4, and the next rect runs right
        // from 7.1 to 11.1; both overlap at the centre.
        p.drawRoundedRect(up(cx - 0.9, cy - 0.9, 1.8, 4.5, h), 0.9, 0.9);
        p.drawRoundedRect(up(cx - 0.9, cy - 0.9, 4, 1.8, h), 0.9, 0.9);
        break;
    }
    case SidebarGlyph::questionMark:
        stroke.setWidthF(1.5);
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(up(cx - 6, cy - 6, 12, 12, h).adjusted(0.75, 0.75, -0.75, -0.75));
        // The "?" is drawn inside the ring, centred by drawText.
        drawText(p, text(glyph_), textFont(glyph_));
        break;
    case SidebarGlyph::translate:
    case SidebarGlyph::spark:
    case SidebarGlyph::textformat: drawText(p, text(glyph_), textFont(glyph_)); break;
    }
}

}  // namespace zeduv
