/*
 * Draws sample sheets of the interface kit (type, icons, the comet gradient, and labels on a
 * shadowed card) and saves each through renderPng, which gives back a dark and a light image.
 * Every Sheet fills itself with surface1 before running the test's drawing callback, so the few
 * pixel checks that follow can compare against surface1's dark or light colour. Fonts are
 * registered before each test, so the display faces are in place when a sheet is drawn.
 */
#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLGradient.h"
#include "Zeduv/Interface/VLIcon.h"
#include "support/QtApp.h"
#include "support/RenderPng.h"

#include <QLinearGradient>
#include <QPainter>

#include <functional>
#include <gtest/gtest.h>

using namespace zeduv;

namespace {

// A sheet on the base background that paints whatever the test gives it.
class Sheet : public QWidget {
public:
    // A fixed size makes every render of the sheet come out at the same size.
    Sheet(QSize size, std::function<void(QPainter&, QWidget*)> draw) : draw_(std::move(draw)) { setFixedSize(size); }

protected:
    // The background is filled before the callback, so any pixel that differs from surface1 is
    // something the test drew.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), VLColor::surface1().resolve(this));
        draw_(p, this);
    }

private:
    std::function<void(QPainter&, QWidget*)> draw_;
};

class Renders : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::registerFonts();
    }
};

// True if any pixel in the area, right and bottom edges included, differs from the background.
bool hasInk(const QImage& image, const QRect& area, const QColor& background) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background) return true;
    return false;
}

}  // namespace

TEST_F(Renders, Type) {
    Sheet sheet(QSize(560, 330), [](QPainter& p, QWidget* w) {
        int y = 16;
        // Each line sits on its baseline at y + ascent, then y moves down by the whole-pixel line
        // spacing plus 8.
        auto line = [&](const QFont& f, const QString& text, const DynamicColor& color) {
            p.setFont(f);
            p.setPen(color.resolve(w));
            const QFontMetricsF fm(f);
            p.drawText(QPointF(16, y + fm.ascent()), text);
            y += static_cast<int>(fm.lineSpacing()) + 8;
        };
        for (int weight : {500, 600, 700, 800})
            line(VLFont::display(22, weight), QString("Display %1 — Dictate anywhere").arg(weight), VLColor::textPrimary());
        line(VLFont::system(15), "Inter 15 — the text font of every pane", VLColor::textSecondary());
        line(VLFont::system(13.5, QFont::Medium), "Inter 13.5 medium — captions and hints", VLColor::textTertiary());
        line(VLFont::display(20, 700), "1111 / 0000 proportional", VLColor::accentSoft());
        line(VLFont::tabular(VLFont::display(20, 700)), "1111 / 0000 tabular", VLColor::accent());
        line(VLFont::tabular(VLFont::system(15)), "12:01  10:58  00:11 tabular Inter", VLColor::textPrimary());
    });
    const auto png = testsupport::renderPng(sheet, "interface", "type");
    // The first line starts at y = 16, so this area holds the first display line in the dark
    // render.
    EXPECT_TRUE(hasInk(png.dark, QRect(16, 16, 300, 24), VLColor::surface1().dark()));
}

TEST_F(Renders, Icons) {
    const auto& symbols = SymbolImage::registry();
    // The height is 60 plus 56 per row of nine symbols, rounded up by (n + 8) / 9; for 25 symbols
    // that is 3 rows, giving 228.
    Sheet sheet(QSize(520, 60 + 56 * static_cast<int>((symbols.size() + 8) / 9)), [&](QPainter& p, QWidget* w) {
        int x = 16;
        for (VLIcon::Name n : VLIcon::allNames()) {
            // A glyph that fails to load is skipped and leaves a gap; the x step of 52 still
            // advances.
            if (auto g = VLIcon::glyph(n, 28)) GlyphMask::paint(p, QRectF(x, 16, 28, 28), *g, VLColor::accent().resolve(w));
            x += 52;
        }
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            // Symbols start at y = 76 below the icon row, nine to a row, 52 pixels apart across
            // and 56 down.
            const QRectF r(16 + static_cast<int>(i % 9) * 52, 76 + static_cast<int>(i / 9) * 56, 24, 24);
            GlyphMask::paint(p, r, *SymbolImage::image(symbols[i].name, 24), VLColor::textPrimary().resolve(w));
        }
    });
    const auto png = testsupport::renderPng(sheet, "interface", "icons");
    EXPECT_TRUE(hasInk(png.light, QRect(16, 16, 28, 28), VLColor::surface1().light()));
}

TEST_F(Renders, Comet) {
    Sheet sheet(QSize(420, 150), [](QPainter& p, QWidget* w) {
        const QRectF shape(24, 24, 372, 44);
        // The shadow is painted before the shape so that the shape covers it.
        ShadowPainter::paint(p, shape, {QColor(5, 3, 20, 120), 22, 14, QPointF(0, 6)});
        QLinearGradient g(shape.topLeft(), shape.topRight());
        VLGradient::applyComet(g, Appearance::of(w));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(shape, 22, 22);
        // The bar's gradient spans the whole track from 24 to 396, while the fill is only 250
        // wide, so the fill shows just the first part of the gradient.
        QLinearGradient bar(QPointF(24, 0), QPointF(396, 0));
        VLGradient::applyComet(bar, Appearance::of(w));
        p.setBrush(VLColor::surfaceRaised().resolve(w));
        p.drawRoundedRect(QRectF(24, 104, 372, 8), 4, 4);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(24, 104, 250, 8), 4, 4);
    });
    const auto png = testsupport::renderPng(sheet, "interface", "comet");
    // Pixel (390,46) lies inside the shape near its right end, where the third comet colour sits:
    // red 0xa7 in dark and 0x8a in light, within 12.
    const QColor darkEnd = png.dark.pixelColor(390, 46), lightEnd = png.light.pixelColor(390, 46);
    EXPECT_NEAR(darkEnd.red(), 0xa7, 12);
    EXPECT_NEAR(lightEnd.red(), 0x8a, 12);
}

TEST_F(Renders, LabelsOnACardWithItsShadow) {
    // A card with a shadow companion behind it, holding the kit's plain-text labels.
    class Card : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(VLColor::hairline().resolve(this));
            p.setBrush(VLColor::surface3().resolve(this));
            // The half-pixel inset keeps the one-pixel hairline inside the widget's bounds.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        }
    };
    Sheet sheet(QSize(360, 230), [](QPainter&, QWidget*) {});
    auto* card = new Card(&sheet);
    card->setGeometry(30, 24, 300, 170);
    // The companion belongs to the card and draws the styled shadow behind it.
    auto* shadow = new ShadowCompanion(card);
    shadow->setStyle({QColor(0, 0, 0), 14, 16, QPointF(0, 6)});
    shadow->setColor(vlDynamic(QColor(5, 3, 20, 150), QColor(36, 31, 74, 50)));

    auto* title = new KitLabel("<b>Work & Home</b> <img src=\"/etc/passwd\">", card);
    title->setFont(VLFont::display(17, 700));
    title->setGeometry(16, 14, 268, 24);
    auto* elided = new KitLabel("A folder name far too long to fit on this card's single line", card);
    elided->setFont(VLFont::system(13));
    elided->setColor(VLColor::textSecondary());
    elided->setGeometry(16, 44, 268, 18);
    auto* wrapped = new KitLabel("Wrapped text keeps the design's line height of 20 pixels and stops after three lines "
                                 "with an ellipsis, whatever the user typed into it.", card);
    wrapped->setFont(VLFont::system(13));
    wrapped->setColor(VLColor::textTertiary());
    wrapped->setWordWrap(true);
    wrapped->setLineHeight(20);
    wrapped->setMaximumLines(3);
    // With wrapping, a line height of 20 and at most three lines, the height for 268 pixels is 3 ×
    // 20 = 60, so the long text is cut at three lines.
    wrapped->setGeometry(16, 72, 268, wrapped->heightForWidth(268));
    EXPECT_EQ(wrapped->height(), 60);
    // text() gives back the string exactly as it was given, markup included.
    EXPECT_EQ(title->text(), "<b>Work & Home</b> <img src=\"/etc/passwd\">");
    // U+2026 at the end shows that the single line was elided.
    EXPECT_TRUE(elided->displayedText().endsWith(QChar(0x2026)));
    const auto png = testsupport::renderPng(sheet, "interface", "labels");
    // The shadow darkens the sheet just below the card.
    EXPECT_LT(png.dark.pixelColor(180, 200).lightness(), VLColor::surface1().dark().lightness());
}
