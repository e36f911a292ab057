#pragma once
// The palette of the whole interface: 31 dynamic tokens (dark, light) and the four tooltip
// colours, which are the very colour objects of VLOrbSurface. Each token is made once, on
// first read (thread-safely), and every read gives the same object.
#include "Zeduv/Interface/DynamicColor.h"

#include <QColor>
#include <vector>

namespace zeduv::VLColor {

const DynamicColor& bgBase();
const DynamicColor& surface1();
const DynamicColor& surface2();
const DynamicColor& surface3();
const DynamicColor& surfaceRaised();
const DynamicColor& listRowHover();
const DynamicColor& listRowSelectedHover();
const DynamicColor& textPrimary();
const DynamicColor& textSecondary();
const DynamicColor& textTertiary();
const DynamicColor& accent();
const DynamicColor& accentSoft();
const DynamicColor& onAccent();
const DynamicColor& success();
const DynamicColor& destructive();
const DynamicColor& destructiveInk();
const DynamicColor& warning();
const DynamicColor& info();
const DynamicColor& premium();
const DynamicColor& pin();
const DynamicColor& separator();
const DynamicColor& hairline();
const DynamicColor& cardSurface();
const DynamicColor& cardControl();
const DynamicColor& cardControlActive();
const DynamicColor& cardIconHover();
const DynamicColor& cardMetaText();
const DynamicColor& cardChipText();
const DynamicColor& cardChipArrowIdle();
const DynamicColor& cardCountText();
const DynamicColor& waveformTrack();

// Fixed, the same in every appearance.
const QColor& tooltipSurface();     // VLOrbSurface::background
const QColor& tooltipBorder();      // VLOrbSurface::border
const QColor& tooltipTitleText();   // VLOrbSurface::titleColor
const QColor& tooltipDetailText();  // VLOrbSurface::detailColor

// Every dynamic token with its name, in the order above (renders and reviews).
struct NamedToken {
    const char* name;
    const DynamicColor& color;
};
std::vector<NamedToken> allTokens();

}  // namespace zeduv::VLColor
