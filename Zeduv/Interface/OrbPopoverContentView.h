#pragma once
// The content of an orb popover's panel: only the card and its tail take the mouse; the
// transparent margin around them lets clicks through (with the X SHAPE input region set by
// the popover, to the windows below).
#include <QWidget>

#include <functional>

namespace zeduv {

class OrbPopoverContentView : public QWidget {
public:
    explicit OrbPopoverContentView(QWidget* parent = nullptr);
    // Whether a point (in this view) belongs to the popover; by default every point does.
    std::function<bool(const QPoint&)> hitRegion;
    bool hits(const QPoint& point) const { return !hitRegion || hitRegion(point); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace zeduv
