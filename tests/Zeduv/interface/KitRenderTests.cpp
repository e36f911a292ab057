#include "Zeduv/Interface/GlyphMask.h"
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
    Sheet(QSize size, std::function<void(QPainter&, QWidget*)> draw) : draw_(std::move(draw)) { setFixedSize(size); }

protected:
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
    EXPECT_TRUE(hasInk(png.dark, QRect(16, 16, 300, 24), VLColor::surface1().dark()));
}

TEST_F(Renders, Icons) {
    const auto& symbols = SymbolImage::registry();
    Sheet sheet(QSize(520, 60 + 56 * static_cast<int>((symbols.size() + 8) / 9)), [&](QPainter& p, QWidget* w) {
        int x = 16;
        for (VLIcon::Name n : VLIcon::allNames()) {
            if (auto g = VLIcon::glyph(n, 28)) GlyphMask::paint(p, QRectF(x, 16, 28, 28), *g, VLColor::accent().resolve(w));
            x += 52;
        }
        for (std::size_t i = 0; i < symbols.size(); ++i) {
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
        ShadowPainter::paint(p, shape, {QColor(5, 3, 20, 120), 22, 14, QPointF(0, 6)});
        QLinearGradient g(shape.topLeft(), shape.topRight());
        VLGradient::applyComet(g, Appearance::of(w));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(shape, 22, 22);
        QLinearGradient bar(QPointF(24, 0), QPointF(396, 0));
        VLGradient::applyComet(bar, Appearance::of(w));
        p.setBrush(VLColor::surfaceRaised().resolve(w));
        p.drawRoundedRect(QRectF(24, 104, 372, 8), 4, 4);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(24, 104, 250, 8), 4, 4);
    });
    const auto png = testsupport::renderPng(sheet, "interface", "comet");
    const QColor darkEnd = png.dark.pixelColor(390, 46), lightEnd = png.light.pixelColor(390, 46);
    EXPECT_NEAR(darkEnd.red(), 0xa7, 12);
    EXPECT_NEAR(lightEnd.red(), 0x8a, 12);
}
