/*
 * Turns Qt's screens into overlay points (y up, origin at the primary screen) through
 * ScreenPoints, converting relative to the primary screen's Qt geometry. A pointer in a
 * function-local static lets tests install another OverlayScreens; current() falls back to one
 * static Qt-backed instance. The shared lookups (containing, windowPosition, fromQt) work on
 * whichever is current.
 */
#include "Zeduv/Overlay/OverlayScreens.h"

#include "Zeduv/Interface/ScreenPoints.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace zeduv {
namespace {

kit::ScreenRect toRect(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

class QtOverlayScreens : public OverlayScreens {
public:
    std::vector<OverlayScreen> screens() const override {
        std::vector<OverlayScreen> out;
        // Without a QGuiApplication there are no screens, and the list is empty.
        if (!qGuiApp) return out;
        const QRect primary = primaryGeometry();
        for (QScreen* s : QGuiApplication::screens()) out.push_back(describe(s, primary));
        return out;
    }
    std::optional<OverlayScreen> mainScreen() const override {
        QScreen* s = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        if (!s) return std::nullopt;
        // The primary screen is converted against its own geometry, the same reference screens()
        // uses for it.
        return describe(s, s->geometry());
    }
    QRect primaryGeometry() const override {
        QScreen* s = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        return s ? s->geometry() : QRect();
    }

private:
    static OverlayScreen describe(QScreen* s, const QRect& primary) {
        return {toRect(ScreenPoints::fromQt(QRectF(s->geometry()), primary)),
                toRect(ScreenPoints::fromQt(QRectF(s->availableGeometry()), primary))};
    }
};

// A plain pointer, not owned; it stays null until install is called with a non-null argument.
const OverlayScreens*& installedScreens() {
    static const OverlayScreens* screens = nullptr;
    return screens;
}

}  // namespace

std::optional<OverlayScreen> OverlayScreens::containing(kit::ScreenPoint point) const {
    // Screens are checked in platform order and the first frame containing the point wins, so with
    // overlapping frames the earlier screen is returned.
    for (const auto& s : screens())
        if (s.frame.contains(point)) return s;
    return std::nullopt;
}

std::optional<OverlayScreen> OverlayScreens::containingOrMain(kit::ScreenPoint point) const {
    if (auto s = containing(point)) return s;
    return mainScreen();
}

// Converts the frame from points to Qt's coordinates and rounds its corner to the nearest whole
// pixel, so 100.5 becomes 101.
QPoint OverlayScreens::windowPosition(const kit::ScreenRect& frame) const {
    const QRectF qt = ScreenPoints::toQt(QRectF(frame.x, frame.y, frame.width, frame.height), primaryGeometry());
    return QPoint(static_cast<int>(std::lround(qt.x())), static_cast<int>(std::lround(qt.y())));
}

kit::ScreenPoint OverlayScreens::fromQt(const QPointF& global) const {
    const QPointF p = ScreenPoints::fromQt(global, primaryGeometry());
    return {p.x(), p.y()};
}

const OverlayScreens& OverlayScreens::current() {
    static const QtOverlayScreens qtScreens;
    const OverlayScreens* s = installedScreens();
    return s ? *s : qtScreens;
}

void OverlayScreens::install(const OverlayScreens* screens) { installedScreens() = screens; }

std::optional<OverlayScreen> FixedOverlayScreens::mainScreen() const {
    if (screens_.empty()) return std::nullopt;
    return screens_.front();
}

QRect FixedOverlayScreens::primaryGeometry() const {
    if (screens_.empty()) return QRect();
    const auto& f = screens_.front().frame;
    // Built from the first screen's x, width and height, with its top fixed at 0.
    return QRect(static_cast<int>(f.x), 0, static_cast<int>(f.width), static_cast<int>(f.height));
}

}  // namespace zeduv
