#pragma once
// The screens as the overlay sees them: frames and visible frames in points (origin at the
// bottom left of the primary screen, y up), in the platform's order, and the main screen.
// Windows of the overlay place themselves through it, converting to Qt's coordinates once.
// Tests install screens of their own.
#include "kit/ScreenGeometry.h"

#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

class QWidget;

namespace zeduv {

struct OverlayScreen {
    kit::ScreenRect frame;
    kit::ScreenRect visibleFrame;  // without panels and docks
    friend bool operator==(const OverlayScreen&, const OverlayScreen&) = default;
};

class OverlayScreens {
public:
    virtual ~OverlayScreens() = default;
    virtual std::vector<OverlayScreen> screens() const = 0;
    // The screen new windows go to (Qt's primary screen); none without screens.
    virtual std::optional<OverlayScreen> mainScreen() const = 0;
    // The primary screen's geometry in Qt's coordinates (where points are converted).
    virtual QRect primaryGeometry() const = 0;

    // The first screen whose frame contains the point.
    std::optional<OverlayScreen> containing(kit::ScreenPoint point) const;
    // The screen that contains the point, else the main screen.
    std::optional<OverlayScreen> containingOrMain(kit::ScreenPoint point) const;
    // The top-left position in Qt's coordinates of a window whose frame in points is `frame`.
    QPoint windowPosition(const kit::ScreenRect& frame) const;
    // A point in Qt's global coordinates, in points.
    kit::ScreenPoint fromQt(const QPointF& global) const;

    // The screens in use: Qt's unless a test installed others.
    static const OverlayScreens& current();
    // Installs `screens` (not owned); nullptr restores Qt's.
    static void install(const OverlayScreens* screens);
};

// A fixed set of screens (tests, and anything that knows its screens).
class FixedOverlayScreens : public OverlayScreens {
public:
    // The first screen is the main and primary screen; primaryGeometry is its frame.
    explicit FixedOverlayScreens(std::vector<OverlayScreen> screens) : screens_(std::move(screens)) {}
    std::vector<OverlayScreen> screens() const override { return screens_; }
    std::optional<OverlayScreen> mainScreen() const override;
    QRect primaryGeometry() const override;

private:
    std::vector<OverlayScreen> screens_;
};

}  // namespace zeduv
