/*
 * Checks the kit's icon, symbol, gradient and shadow helpers under an offscreen Qt application.
 * The tests prove caching by comparing returned pointers or pixel buffers for identity. They find
 * drawn content by counting pixels with any alpha, so a blank image fails, and a bold weight can
 * be shown to cover more pixels than a light one.
 */
#include "KitResourceSupport.h"
#include "Zeduv/Interface/GlyphMask.h"
#include "Zeduv/Interface/ShadowPainter.h"
#include "Zeduv/Interface/SymbolImage.h"
#include "Zeduv/Interface/VLGradient.h"
#include "Zeduv/Interface/VLIcon.h"
#include "support/QtApp.h"

#include <QLinearGradient>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zeduv;

namespace {

// Counts pixels whose alpha is above zero, at most width times height, for example 400 for a 20x20
// image.
int inkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

}  // namespace

TEST(VLIcon, GlyphsAreCachedPerNameAndSize) {
    testsupport::offscreenApp();
    const auto a = VLIcon::glyph(VLIcon::Name::capsuleAdd, 19);
    ASSERT_NE(a, nullptr);
    // The same name and size give back the same object, while another size gives a new one.
    EXPECT_EQ(VLIcon::glyph(VLIcon::Name::capsuleAdd, 19), a);
    const auto b = VLIcon::glyph(VLIcon::Name::capsuleAdd, 16);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_NEAR(a->deviceIndependentSize().width(), 19, 0.01);
    // Keys carry the size with one decimal, so 19 becomes "19.0" and 13.5 stays "13.5".
    EXPECT_EQ(VLIcon::cacheKey(VLIcon::Name::capsuleAdd, 19), "vl.capsule-add@19.0");
    EXPECT_EQ(VLIcon::cacheKey(VLIcon::Name::restyle, 13.5), "vl.restyle@13.5");
    // Every name must render some ink at 24.
    for (VLIcon::Name n : VLIcon::allNames()) {
        auto g = VLIcon::glyph(n, 24);
        ASSERT_NE(g, nullptr) << VLIcon::rawValue(n);
        EXPECT_GT(inkPixels(*g), 0) << VLIcon::rawValue(n);
    }
}

TEST(VLIcon, AMissingGlyphLogsOnEveryRequestAndIsNeverCached) {
    testsupport::offscreenApp();
    // The bundle holds only the capsule-add file, so restyle is missing. Two failed requests with
    // two log lines show that a failure is not cached.
    kittest::TestBundle bundle({"Icons/vl.capsule-add.svg"});
    kittest::LogCapture log;
    EXPECT_EQ(VLIcon::glyph(VLIcon::Name::restyle, 18), nullptr);
    EXPECT_EQ(VLIcon::glyph(VLIcon::Name::restyle, 18), nullptr);
    EXPECT_EQ(log.count("⚠️ VLIcon: missing glyph vl.restyle.svg"), 2);
    EXPECT_NE(VLIcon::glyph(VLIcon::Name::capsuleAdd, 18), nullptr);
}

TEST(VLIcon, RawValuesMatchExactly) {
    EXPECT_EQ(VLIcon::fromRawValue("vl.capsule-add"), VLIcon::Name::capsuleAdd);
    EXPECT_EQ(VLIcon::fromRawValue("vl.Capsule-add"), std::nullopt);
    EXPECT_EQ(VLIcon::fromRawValue("vl.capsule-ad"), std::nullopt);
    // Lookup is case-sensitive and never matches a prefix, and there are exactly eight names.
    EXPECT_EQ(VLIcon::allNames().size(), 8u);
}

TEST(SymbolImage, EverySymbolLoadsAndUnknownNamesGiveAnEmptyImage) {
    testsupport::offscreenApp();
    ASSERT_GE(SymbolImage::registry().size(), 25u);
    for (const auto& s : SymbolImage::registry()) {
        auto image = SymbolImage::image(s.name, 20);
        ASSERT_NE(image, nullptr);
        EXPECT_GT(inkPixels(*image), 0) << s.name;
    }
    auto unknown = SymbolImage::image("no.such.symbol", 20);
    ASSERT_NE(unknown, nullptr);
    // An unknown name gives a non-null pointer to a null image, so callers can dereference it
    // without a check.
    EXPECT_TRUE(unknown->isNull());
    EXPECT_EQ(SymbolImage::image("plus", 20), SymbolImage::image("plus", 20));
    EXPECT_GT(inkPixels(*SymbolImage::image("plus", 20, SymbolImage::Weight::bold)),
              inkPixels(*SymbolImage::image("plus", 20, SymbolImage::Weight::light)));
    // White drawn over a fill cuts it: the disc's centre, under the arrow, is partly empty.
    auto disc = SymbolImage::image("arrow.uturn.backward.circle.fill", 24);
    int cut = 0;
    for (int y = 0; y < disc->height(); ++y)
        for (int x = 0; x < disc->width(); ++x) {
            const double dx = x - disc->width() / 2.0, dy = y - disc->height() / 2.0;
            if (dx * dx + dy * dy < std::pow(disc->width() * 0.3, 2) && qAlpha(disc->pixel(x, y)) < 64) ++cut;
        }
    EXPECT_GT(cut, 10);
}

// The player's Pause at its small size and bold weight still shows two bars, not a Stop square.
TEST(SymbolImage, PauseKeepsItsGapAtSmallBoldSizes) {
    testsupport::offscreenApp();
    // Each size's middle row is drawn as '#' where alpha is above 128 and '.' elsewhere.
    for (const double size : {11.0, 14.0}) {
        auto pause = SymbolImage::image("pause.fill", size, SymbolImage::Weight::bold);
        ASSERT_FALSE(pause->isNull());
        const int y = pause->height() / 2;
        QString row;
        for (int x = 0; x < pause->width(); ++x) row += qAlpha(pause->pixel(x, y)) > 128 ? QChar('#') : QChar('.');
        // Ink, a clear gap of at least one pixel, ink.
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("^\\.*#+\\.+#+\\.*$")))) << size << " " << row.toStdString();
        // The centre column, between the bars, must be nearly clear.
        EXPECT_LT(qAlpha(pause->pixel(pause->width() / 2, y)), 64) << size;
    }
}

TEST(VLGradient, CometColorsPerAppearanceAndTheirStops) {
    // With no appearance given, the dark colours are used.
    auto dark = VLGradient::cometColors(std::nullopt);  // no application here, or the default dark one
    EXPECT_EQ(dark[0], QColor("#ffd257"));
    EXPECT_EQ(dark[1], QColor("#ff5ea8"));
    EXPECT_EQ(dark[2], QColor("#a76cff"));
    auto light = VLGradient::cometColors(Appearance::light());
    EXPECT_EQ(light[0], QColor("#eda617"));
    EXPECT_EQ(light[1], QColor("#f03d8b"));
    EXPECT_EQ(light[2], QColor("#8a4fe8"));
    QLinearGradient g(QPointF(0, 0), QPointF(100, 0));
    VLGradient::applyComet(g, Appearance::light());
    ASSERT_EQ(g.stops().size(), 3);
    EXPECT_EQ(g.stops()[0], QGradientStop(0.0, QColor("#eda617")));
    // Only the middle stop's position is checked here, not its colour.
    EXPECT_EQ(g.stops()[1].first, 0.5);
    EXPECT_EQ(g.stops()[2], QGradientStop(1.0, QColor("#8a4fe8")));
    // applyComet sets stops only and leaves the gradient's end points as they were.
    EXPECT_EQ(g.finalStop(), QPointF(100, 0));
}

TEST(ShadowPainter, TheBlurredShapeFadesOutBeyondItsEdgeAndIsCached) {
    testsupport::offscreenApp();
    const QImage s = ShadowPainter::blurredShape(QSize(60, 40), 8, 12);
    // The image grows by 12 on each side: 60 + 24 = 84 and 40 + 24 = 64.
    ASSERT_EQ(s.size(), QSize(84, 64));
    // At y = 32, x 42 is the centre, x 12 is the shape's left edge and x 0 is the outer margin.
    const int centre = qAlpha(s.pixel(42, 32)), edge = qAlpha(s.pixel(12, 32)), outside = qAlpha(s.pixel(0, 32));
    EXPECT_GT(centre, 240);
    EXPECT_GT(edge, 60);
    EXPECT_LT(edge, 200);
    EXPECT_LT(outside, edge);
    // Column 71 is 84 - 1 - 12, the mirror of column 12.
    EXPECT_EQ(qAlpha(s.pixel(12, 32)), qAlpha(s.pixel(71, 32)));  // symmetric
    // The same bits pointer shows that the cached image is shared, not drawn again.
    EXPECT_EQ(ShadowPainter::blurredShape(QSize(60, 40), 8, 12).constBits(), s.constBits());
}
