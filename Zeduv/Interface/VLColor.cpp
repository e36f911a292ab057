/*
 * Defines the app's colour tokens. Most are a DynamicColor pairing a dark-appearance value (first)
 * with a light one (second), which is how VLButton reads the accent back through dark() and
 * light(). Each token is built once, on first call, in a function-local static and handed out by
 * reference, so callers share one object. The tooltip colours are plain QColor values passed
 * through from VLOrbSurface. allTokens lists the dynamic tokens by name for code that needs to
 * walk all of them.
 */
#include "Zeduv/Interface/VLColor.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLOrbSurface.h"

namespace zeduv::VLColor {
namespace {

// Works on the copy it is given, with alpha on the 0 to 1 scale that setAlphaF uses.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

}  // namespace

// The reference stays valid for the rest of the program, because the static is never rebuilt.
const DynamicColor& bgBase() {
    static const DynamicColor c = vlDynamic(hexColor("#12102a"), hexColor("#eeebfa"));
    return c;
}
const DynamicColor& surface1() {
    static const DynamicColor c = vlDynamic(hexColor("#171432"), hexColor("#f7f5ff"));
    return c;
}
const DynamicColor& surface2() {
    static const DynamicColor c = vlDynamic(hexColor("#1e1a3f"), hexColor("#ffffff"));
    return c;
}
const DynamicColor& surface3() {
    static const DynamicColor c = vlDynamic(hexColor("#26214c"), hexColor("#f1edfc"));
    return c;
}
const DynamicColor& surfaceRaised() {
    static const DynamicColor c = vlDynamic(hexColor("#332e5e"), hexColor("#e6e0f8"));
    return c;
}
const DynamicColor& listRowHover() {
    // The same values as surfaceRaised at 55% alpha, so a hovered row lets the surface beneath
    // show through.
    static const DynamicColor c = vlDynamic(withAlpha(hexColor("#332e5e"), 0.55), withAlpha(hexColor("#e6e0f8"), 0.55));
    return c;
}
const DynamicColor& listRowSelectedHover() {
    // Unlike plain hover, the selected hover is opaque.
    static const DynamicColor c = vlDynamic(hexColor("#3a3564"), hexColor("#efeafc"));
    return c;
}
const DynamicColor& textPrimary() {
    static const DynamicColor c = vlDynamic(hexColor("#f4f1ff"), hexColor("#241f4a"));
    return c;
}
const DynamicColor& textSecondary() {
    static const DynamicColor c = vlDynamic(hexColor("#a99ee0"), hexColor("#5f5890"));
    return c;
}
const DynamicColor& textTertiary() {
    static const DynamicColor c = vlDynamic(hexColor("#7d76a8"), hexColor("#8b84b5"));
    return c;
}
const DynamicColor& accent() {
    static const DynamicColor c = vlDynamic(hexColor("#a76cff"), hexColor("#8a4fe8"));
    return c;
}
const DynamicColor& accentSoft() {
    // VLButton uses this for the link style's title.
    static const DynamicColor c = vlDynamic(hexColor("#c9a6ff"), hexColor("#6a3bd0"));
    return c;
}
const DynamicColor& onAccent() {
    // The ink for text on accent fills: VLButton uses it for the primary, upgrade and comet titles
    // and for the spinner default.
    static const DynamicColor c = vlDynamic(hexColor("#1b0d33"), hexColor("#ffffff"));
    return c;
}
const DynamicColor& success() {
    static const DynamicColor c = vlDynamic(hexColor("#58d68d"), hexColor("#1e9e58"));
    return c;
}
const DynamicColor& destructive() {
    static const DynamicColor c = vlDynamic(hexColor("#ff5f78"), hexColor("#e0315a"));
    return c;
}
const DynamicColor& destructiveInk() {
    // The title ink for destructive buttons, whose fill is the destructive colour at low alpha.
    static const DynamicColor c = vlDynamic(hexColor("#ff8899"), hexColor("#c22b4e"));
    return c;
}
const DynamicColor& warning() {
    static const DynamicColor c = vlDynamic(hexColor("#ff8c5e"), hexColor("#e06a2b"));
    return c;
}
const DynamicColor& info() {
    static const DynamicColor c = vlDynamic(hexColor("#5ea8ff"), hexColor("#2f6fe0"));
    return c;
}
const DynamicColor& premium() {
    // The dark value equals accentSoft's dark value, and the light value equals accent's light
    // value.
    static const DynamicColor c = vlDynamic(hexColor("#c9a6ff"), hexColor("#8a4fe8"));
    return c;
}
const DynamicColor& pin() {
    static const DynamicColor c = vlDynamic(hexColor("#ffd257"), hexColor("#eda617"));
    return c;
}
const DynamicColor& separator() {
    // Mostly transparent: alpha 0.06 for dark and 0.08 for light, against 0.10 for both in
    // hairline.
    static const DynamicColor c = vlDynamic(withAlpha(hexColor("#e9e4ff"), 0.06), withAlpha(hexColor("#241f4a"), 0.08));
    return c;
}
const DynamicColor& hairline() {
    static const DynamicColor c = vlDynamic(withAlpha(hexColor("#e9e4ff"), 0.10), withAlpha(hexColor("#241f4a"), 0.10));
    return c;
}
const DynamicColor& cardSurface() {
    static const DynamicColor c = vlDynamic(hexColor("#211d45"), hexColor("#ffffff"));
    return c;
}
const DynamicColor& cardControl() {
    static const DynamicColor c = vlDynamic(hexColor("#2a2454"), hexColor("#ece7fb"));
    return c;
}
const DynamicColor& cardControlActive() {
    static const DynamicColor c = vlDynamic(hexColor("#3a2d6b"), hexColor("#ded4f7"));
    return c;
}
const DynamicColor& cardIconHover() {
    static const DynamicColor c = vlDynamic(hexColor("#332c66"), hexColor("#e6e0f8"));
    return c;
}
const DynamicColor& cardMetaText() {
    static const DynamicColor c = vlDynamic(hexColor("#8f87bd"), hexColor("#6f688f"));
    return c;
}
const DynamicColor& cardChipText() {
    static const DynamicColor c = vlDynamic(hexColor("#cfc7f2"), hexColor("#3b3468"));
    return c;
}
const DynamicColor& cardChipArrowIdle() {
    static const DynamicColor c = vlDynamic(hexColor("#5f588c"), hexColor("#a49bd0"));
    return c;
}
const DynamicColor& cardCountText() {
    static const DynamicColor c = vlDynamic(hexColor("#5a538c"), hexColor("#8b84b5"));
    return c;
}
const DynamicColor& waveformTrack() {
    static const DynamicColor c = vlDynamic(hexColor("#4a4380"), hexColor("#c3bce8"));
    return c;
}

// These return a single QColor from VLOrbSurface with no appearance pair here, and are left out of
// allTokens.
const QColor& tooltipSurface() { return VLOrbSurface::background(); }
const QColor& tooltipBorder() { return VLOrbSurface::border(); }
const QColor& tooltipTitleText() { return VLOrbSurface::titleColor(); }
const QColor& tooltipDetailText() { return VLOrbSurface::detailColor(); }

// The names match the function names. A new DynamicColor token must be added here too, or it will
// not be listed. Each call builds a new vector.
std::vector<NamedToken> allTokens() {
    return {
        {"bgBase", bgBase()},
        {"surface1", surface1()},
        {"surface2", surface2()},
        {"surface3", surface3()},
        {"surfaceRaised", surfaceRaised()},
        {"listRowHover", listRowHover()},
        {"listRowSelectedHover", listRowSelectedHover()},
        {"textPrimary", textPrimary()},
        {"textSecondary", textSecondary()},
        {"textTertiary", textTertiary()},
        {"accent", accent()},
        {"accentSoft", accentSoft()},
        {"onAccent", onAccent()},
        {"success", success()},
        {"destructive", destructive()},
        {"destructiveInk", destructiveInk()},
        {"warning", warning()},
        {"info", info()},
        {"premium", premium()},
        {"pin", pin()},
        {"separator", separator()},
        {"hairline", hairline()},
        {"cardSurface", cardSurface()},
        {"cardControl", cardControl()},
        {"cardControlActive", cardControlActive()},
        {"cardIconHover", cardIconHover()},
        {"cardMetaText", cardMetaText()},
        {"cardChipText", cardChipText()},
        {"cardChipArrowIdle", cardChipArrowIdle()},
        {"cardCountText", cardCountText()},
        {"waveformTrack", waveformTrack()},
    };
}

}  // namespace zeduv::VLColor
