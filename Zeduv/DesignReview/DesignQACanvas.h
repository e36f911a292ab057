#pragma once
// The plain view a design-review target arranges its pieces on: a fixed size in points, an
// opaque fill, and placement in the design's coordinates (origin at the bottom left, y up),
// converted to Qt's once, here.
#include <QColor>
#include <QWidget>

#include <functional>

namespace zeduv {

class DesignQACanvas : public QWidget {
public:
    // `fill` none: the canvas paints nothing of its own (its children cover it).
    DesignQACanvas(double width, double height, std::function<QColor(const QWidget*)> fill, QWidget* parent = nullptr);
    DesignQACanvas(double width, double height, QColor fill, QWidget* parent = nullptr);

    // Makes `view` a child placed at (x, y) with the size (width, height), y up.
    void place(QWidget* view, double x, double y, double width, double height);
    // The same, keeping the view's current size.
    void place(QWidget* view, double x, double y);

    // A frame given y up, as Qt's geometry inside a parent of the given height.
    static QRect toQt(double x, double y, double width, double height, double parentHeight);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<QColor(const QWidget*)> fill_;
};

}  // namespace zeduv
