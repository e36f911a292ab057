/*
 * Checks hexColor's parsing of colour texts and the VLColor tokens: their resolved values and
 * alphas per appearance, their count, and that each accessor returns one lasting object, with the
 * tooltip tokens being the same objects as VLOrbSurface's. expectColor compares each channel as a
 * fraction within 1/1000, which absorbs the rounding of stored channels.
 */
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLOrbSurface.h"

#include <gtest/gtest.h>

#include <string>

using namespace zeduv;

namespace {

struct Rgba {
    double r, g, b, a;
};

void expectColor(const QColor& c, Rgba want, const std::string& what) {
    constexpr double eps = 1.0 / 1000;
    EXPECT_NEAR(c.redF(), want.r, eps) << what;
    EXPECT_NEAR(c.greenF(), want.g, eps) << what;
    EXPECT_NEAR(c.blueF(), want.b, eps) << what;
    EXPECT_NEAR(c.alphaF(), want.a, eps) << what;
}

// What hexColor returns for any text it cannot use.
constexpr Rgba magenta{1, 0, 1, 1};
constexpr Rgba ink{18 / 255.0, 16 / 255.0, 42 / 255.0, 1};

}  // namespace

TEST(HexColor, ParsesTheDesignsTextsAndTurnsEveryUnusableOneMagenta) {
    const struct {
        const char* text;
        Rgba want;
    } cases[] = {
        {"#12102a", ink},
        {"12102a", ink},
        {" #12102a\n", ink},
        {"#12102a80", {18 / 255.0, 16 / 255.0, 42 / 255.0, 128 / 255.0}},
        {"##12102a", magenta},  // 7 characters after one "#"
        {"", magenta},
        {"#", magenta},
        {"fff", magenta},  // no short form
        {"#12102", magenta},
        {"#gggggg", magenta},  // six characters, not one digit
        {"12zz56", {0, 0, 18 / 255.0, 1}},  // the scan stops at "z": 0x12
        {"0x1234", {0, 18 / 255.0, 52 / 255.0, 1}},
    };
    // Whitespace around the text and a single leading '#' are ignored; eight digits put alpha
    // last.
    for (const auto& c : cases) expectColor(hexColor(c.text), c.want, std::string("\"") + c.text + "\"");
    // Hex digits are read regardless of case.
    EXPECT_EQ(hexColor("#1C183C"), hexColor("#1c183c"));
}

TEST(VLColorTokens, ResolvePerAppearanceWithTheirAlphas) {
    expectColor(VLColor::listRowHover().resolve(Appearance::dark()), {0x33 / 255.0, 0x2e / 255.0, 0x5e / 255.0, 0.55}, "listRowHover dark");
    expectColor(VLColor::separator().resolve(Appearance::light()), {0x24 / 255.0, 0x1f / 255.0, 0x4a / 255.0, 0.08}, "separator light");
    EXPECT_EQ(VLColor::accent().resolve(Appearance::dark()), hexColor("#a76cff"));
    EXPECT_EQ(VLColor::accent().resolve(Appearance::light()), hexColor("#8a4fe8"));
    // The token list holds 31 entries; the accent is not counted among them.
    EXPECT_EQ(VLColor::allTokens().size(), 31u);
}

TEST(VLColorTokens, AreMadeOnceAndTooltipTokensAreTheOrbSurfaceObjects) {
    // Each accessor returns a reference to the same object on every call, so tokens can be
    // compared by address.
    EXPECT_EQ(&VLColor::accent(), &VLColor::accent());
    // Equal values, separate objects.
    EXPECT_NE(&VLColor::premium(), &VLColor::accentSoft());
    EXPECT_EQ(&VLColor::tooltipSurface(), &VLOrbSurface::background());
    EXPECT_EQ(&VLColor::tooltipBorder(), &VLOrbSurface::border());
    EXPECT_EQ(&VLColor::tooltipTitleText(), &VLOrbSurface::titleColor());
    EXPECT_EQ(&VLColor::tooltipDetailText(), &VLOrbSurface::detailColor());
    expectColor(VLOrbSurface::border(), {0xE9 / 255.0, 0xE4 / 255.0, 1, 0.13}, "orb border");
}
