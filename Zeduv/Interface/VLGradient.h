#pragma once
// The comet gradient: yellow, pink, violet, a set for dark and one for light drawing. The
// colours are fixed per appearance, so an owner applies them again when its appearance
// changes (AppearanceNotifier).
#include "Zeduv/Interface/Appearance.h"

#include <QColor>
#include <QGradient>

#include <array>
#include <optional>

namespace zeduv::VLGradient {

// Without an appearance: the application's (dark when there is no application).
std::array<QColor, 3> cometColors(std::optional<Appearance> appearance = std::nullopt);
// Sets the gradient's stops to the three colours at 0, 0.5 and 1; its start and end stay.
void applyComet(QGradient& gradient, std::optional<Appearance> appearance = std::nullopt);

}  // namespace zeduv::VLGradient
