#pragma once
// The quick-access overlay's geometry: the orb's and the capsule's sizes, the capsule's
// width and the frames of its disc, divider and buttons, the side the capsule extends to,
// the hover zone that keeps the capsule open, and an arc ("fan") of labelled buttons around
// the orb. Pure functions over points (origin bottom-left, y up).
#include "kit/ScreenGeometry.h"

#include <optional>
#include <vector>

namespace kit::QuickAccessFanLayout {

inline constexpr double buttonHeight = 32;
inline constexpr double iconDiameter = 44;
inline constexpr double orbDiameter = 38;
inline constexpr double iconArtworkScale = 14.0 / 11.0;
inline constexpr double capsuleDiskDiameter = 38;
inline constexpr double capsuleButtonDiameter = 30;
inline constexpr double capsuleHeight = 48;

enum class FanDirection { up, down };
// The end of the capsule that carries the disc; with diskLeft the buttons extend rightward.
enum class CapsuleOrientation { diskLeft, diskRight };

struct CapsuleFrames {
    ScreenRect disk;
    ScreenRect divider;
    std::vector<ScreenRect> buttons;  // the first is the one next to the divider
};

double capsuleWidth(int buttonCount);
double diskCenterX(CapsuleOrientation orientation, int buttonCount);
CapsuleFrames capsuleElementFrames(CapsuleOrientation orientation, int buttonCount);
CapsuleOrientation capsuleOrientation(std::optional<CapsuleOrientation> current, ScreenPoint orbCenter,
                                      const ScreenRect& screenFrame, int buttonCount, double margin);

// The strip joining the orb to a fan lying wholly above or below it; the zero rectangle
// when they do not overlap horizontally, overlap vertically or touch.
ScreenRect hoverBridgeRect(const ScreenRect& iconFrame, const ScreenRect& fanFrame);
bool isPointInHoverZone(ScreenPoint point, const ScreenRect& iconFrame, const ScreenRect& fanFrame);

// The fan arrangement (kept with the layout; the capsule replaced it in the interface).
double buttonWidth(double textWidth);
double arcRadius(double maxButtonWidth);
FanDirection fanDirection(ScreenPoint iconCenter, const ScreenRect& screenFrame, double arcRadius);
std::vector<ScreenRect> buttonFrames(ScreenPoint iconCenter, const std::vector<double>& buttonWidths, double arcRadius,
                                     FanDirection direction);
// The shift that brings the frames, grown by `padding`, inside `bounds` (the low edge wins).
ScreenPoint clampOffset(const std::vector<ScreenRect>& frames, const ScreenRect& bounds, double padding);

}  // namespace kit::QuickAccessFanLayout
